#pragma once
// The answers an assistant asks for before it changes code: may this
// import be added (check_import), does a rule allow this dependency
// (check_dependency), would this edge close a loop (would_create_cycle),
// what stands behind a dependency (explain_dependency), where does a node
// sit in the layers (placement), and the recording of a dependency that no
// import shows (declare_dependency).
//
// Every operation loads what it needs afresh and returns its value with the
// Markdown answer, or the WorkspaceLoadError the tool shows as an error. A
// DENIED verdict, a loop and "# Already declared" are answers, not errors.
// check_dependency and placement read only the configuration file; the
// others scan the workspace. Only declare_dependency writes, and only the
// configuration file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "core/cycles/snarvel.h"
#include "model/language.h"
#include "model/result.h"
#include "model/workspace_load_error.h"
#include "core/validation/block_context.h"
#include "core/validation/evidence.h"
#include "core/validation/validator.h"
#include "operations/workspace_query.h"

namespace velkor::operations {

struct ImportVerdict {
  cycles::CycleVerdict cycle;
  std::string from;  // resolved module paths
  std::string to;
  std::string text;
  std::optional<validation::DependencyVerdict> rule_verdict;  // absent when no rules apply to `from`
  bool allowed = false;
};

struct DeclarationOutcome {
  std::filesystem::path config_path;  // the file written, or the one that already held it
  std::string text;
  bool written = false;
};

// Shown wherever rules were asked for but none are configured.
inline constexpr std::string_view kNoRulesNote =
    "No dependency rules are configured in `velkor.json`, so rule enforcement is off and only the structural "
    "cycle check ran. Define layers and rules in `velkor.json` to enable enforcement — `suggest-layers` proposes "
    "a ready-made, violation-free layering derived from the actual dependency graph, and the `architecture` tool "
    "shows the current structure.";

// `from` and `to` may be module paths or file paths of scanned blocks.
Result<ImportVerdict, WorkspaceLoadError> run_check_import(const WorkspaceQuery& query, std::string_view from,
                                                           std::string_view to);

// `from` and `to` are layer names or workspace paths ("apps::web").
Result<Answer<validation::DependencyVerdict>, WorkspaceLoadError> run_check_dependency(
    const std::filesystem::path& path, std::string_view from, std::string_view to);

// `from` and `to` are module paths, taken as written.
Result<Answer<cycles::CycleVerdict>, WorkspaceLoadError> run_would_create_cycle(const WorkspaceQuery& query,
                                                                                std::string_view from,
                                                                                std::string_view to);

Result<Answer<validation::DependencyEvidence>, WorkspaceLoadError> run_explain_dependency(const WorkspaceQuery& query,
                                                                                          std::string_view from,
                                                                                          std::string_view to);

// `node` is a layer name or a workspace path.
Result<Answer<validation::LayerPlacement>, WorkspaceLoadError> run_placement(const std::filesystem::path& path,
                                                                             std::string_view node);

// The context of `node` (a module path or a file path of a scanned block);
// a node that names no block is an error.
Result<validation::BlockContext, WorkspaceLoadError> run_block_context(const WorkspaceQuery& query,
                                                                       std::string_view node);

// run_block_context with its answer for the direction asked for.
Result<Answer<validation::BlockContext>, WorkspaceLoadError> run_context(const WorkspaceQuery& query,
                                                                         std::string_view node,
                                                                         validation::ContextDirection direction);

// Records from -> to (optionally via a channel) under `dependencies` of the
// workspace's configuration file, creating velkor.yaml when there is none.
// Declarations of one workspace are serialised within the process: each
// rereads the file, checks for an equal declaration (same from, to and
// via) and rewrites it atomically, so concurrent calls lose nothing.
Result<DeclarationOutcome, WorkspaceLoadError> run_declare_dependency(const WorkspaceQuery& query,
                                                                      std::string_view from, std::string_view to,
                                                                      const std::optional<std::string>& via,
                                                                      const std::optional<std::string>& description);

// The top-level layers and rules followed by every `workspaces` entry's;
// empty without a configuration file.
Result<EffectiveConfig, WorkspaceLoadError> load_merged_config(const std::filesystem::path& path);

// A layer name (exact) stands for its first workspace path; any other text
// is split at "::".
Result<ModulePath, WorkspaceLoadError> resolve_rule_endpoint(const std::vector<Layer>& layers, std::string_view text);

// The file name of `path` ("velkor.yaml"), invalid UTF-8 replaced; the
// whole path when it has no file name.
std::string config_file_display_name(const std::filesystem::path& path);

// WorkspaceLoadError::config_load("saving: " + text).
WorkspaceLoadError config_save_error(std::string_view text);

}  // namespace velkor::operations
