#pragma once
// The whole-workspace checks behind `validate`, `validate_rules` and
// `find_circular_dependencies`, and the comparison with a git ref behind
// `validate` with `since`.
//
// A validation run loads the workspace, checks every internal reference
// against the layer rules, finds and ranks the snarvels, marks the snarvel
// edges that also break a rule, and renders the report. The comparison runs
// the same validation twice:
//
//   prefix   = where the workspace sits in its repository ("apps/web/")
//   worktree = the ref checked out, detached, into a temporary folder
//   base     = scan(worktree / prefix), working = scan(workspace)
//   both judged by the working tree's rules and declared dependencies
//   -> what the working tree adds (new_circular_dependencies_since)
//
// The base is judged by the working tree's configuration, never by the one
// the ref holds: the question is what the change adds under today's rules.
// The worktree goes as soon as the base is scanned: the process's cleaner
// removes it while the answer is made, and the removal at exit waits for it.
//
// Every failure is a WorkspaceLoadError; a git failure reads
// "Failed to scan workspace: not a git repository" and the like.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cycles/snarvel.h"
#include "model/building_block.h"
#include "model/language.h"
#include "model/result.h"
#include "model/workspace_load_error.h"
#include "operations/workspace_query.h"
#include "core/validation/snapshot_diff.h"
#include "core/validation/validator.h"

namespace velkor {
struct ConfigFile;  // config/config_file.h
}  // namespace velkor

namespace velkor::git {
struct GitError;  // analysis/git/git_error.h
}  // namespace velkor::git

namespace velkor::operations {

struct ValidationReport {
  validation::RuleCheckResult rule_check;
  // Ranked most urgent first, each with its rule-breaking edges.
  std::vector<cycles::CircularDependency> snarvels;
  // "# Validation" with its rules and circular dependencies sections.
  std::string text;
  // Whether the workspace has a configuration file.
  bool configured = false;
};

// The rule check of every language root against its own `workspaces`
// entry, added up in root order; of a single-language workspace against the
// configuration for `language`. Empty without a configuration.
validation::RuleCheckResult load_rule_snapshot(const std::vector<BuildingBlock>& roots, const ConfigFile* config,
                                               std::optional<Language> language);

// Rule check, ranked snarvels with their rule-breaking edges, and the
// report. `config` may be null (no configuration file).
ValidationReport validate_rules_core(const std::vector<BuildingBlock>& roots, const ConfigFile* config,
                                     std::optional<Language> language);

// Loads the workspace and validates it; the report text ends with the
// declared dependencies that could not be added, when there are any.
Result<ValidationReport, WorkspaceLoadError> run_validate_rules(const WorkspaceQuery& query);

// The rule check alone and "# Rule Validation" with its rules section;
// nothing without a configuration file.
Result<std::optional<Answer<validation::RuleCheckResult>>, WorkspaceLoadError> run_rule_validation(
    const WorkspaceQuery& query);

// The ranked snarvels with their rule-breaking edges, and the
// "# Circular Dependencies" report with its cuts and symbol moves; with
// `evidence` it ends with every edge inside each snarvel and its statements.
Result<Answer<std::vector<cycles::CircularDependency>>, WorkspaceLoadError> run_find_circular_dependencies(
    const WorkspaceQuery& query, bool evidence = false);

// What the working tree adds on top of `since` (any revision git accepts,
// passed to it unchanged). Two such runs may overlap.
Result<validation::ValidationDiff, WorkspaceLoadError> run_validate_since_ref(const WorkspaceQuery& query,
                                                                              std::string_view since);

// run_validate_since_ref with its answer: "# New architecture issues
// since `{since}`", or the one line that there are none.
Result<Answer<validation::ValidationDiff>, WorkspaceLoadError> run_validate_since(const WorkspaceQuery& query,
                                                                                  std::string_view since);

// Validates both trees, each with its configuration (either may be null),
// and compares their violations and snarvels.
validation::ValidationDiff validate_both_snapshots(const std::vector<BuildingBlock>& base_roots,
                                                   const ConfigFile* base_config,
                                                   const std::vector<BuildingBlock>& working_roots,
                                                   const ConfigFile* working_config, std::optional<Language> language);

// The folder of a worktree that corresponds to a workspace at `prefix`
// inside its repository (as git_show_prefix prints it, "apps/web/").
std::filesystem::path worktree_scan_directory(const std::filesystem::path& worktree, std::string_view prefix);

// WorkspaceLoadError::scan with the git error's text.
WorkspaceLoadError git_error_to_load_error(const git::GitError& error);

}  // namespace velkor::operations
