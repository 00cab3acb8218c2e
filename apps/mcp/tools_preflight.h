/*
 * Holds the inputs of the preflight tools and declares the method objects that run them. A call's
 * arguments fill one of these structs, which is then handed to the matching body; the table
 * reaches that body through the ToolMethod constant declared at the end. Five of the structs carry
 * a language and an ignore list, because their tools work on a loaded workspace.
 * CheckDependencyParams and PlacementParams have neither, since their tools read only the
 * configuration.
 */
#pragma once
// The preflight tools: declare_dependency, context, check_import,
// check_dependency, placement, explain_dependency, would_create_cycle.
// Each tool's parameter type (its fields are listed beside its body in
// tools_preflight.cc) and the method the tool table runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/mcp/params.h"
#include "apps/mcp/tool_methods.h"

namespace velkor::mcp {

// `from` depends on `to`, and the field text asks for both to be in the same language. The
// optional members keep an omitted argument distinct from an empty one.
struct DeclareDependencyParams {
  std::string path;
  std::optional<std::string> language;
  std::string from;
  std::string to;
  // Free text such as `http` or `kafka`, not an enumeration, so the tool body accepts any word and
  // passes it on.
  std::optional<std::string> via;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "DeclareDependencyParams";
  static constexpr std::string_view kDescription = "Parameters for the declare_dependency tool";
  static std::span<const Field<DeclareDependencyParams>> fields();
};

// Asks about a single block, so it has one `node` where most of the other structs have a `from`
// and `to` pair.
struct ContextParams {
  std::string path;
  std::optional<std::string> language;
  std::string node;
  // Kept as raw text; the tool body parses it, so an unknown word comes back as a tool error.
  // Omitted, it means `both`.
  std::optional<std::string> direction;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "ContextParams";
  static constexpr std::string_view kDescription = "Parameters for the context tool";
  static std::span<const Field<ContextParams>> fields();
};

// The importing file is `from` and the imported one `to`; each can be a file path or a
// `pkg::module` name.
struct CheckImportParams {
  std::string path;
  std::optional<std::string> language;
  std::string from;
  std::string to;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "CheckImportParams";
  static constexpr std::string_view kDescription = "Parameters for the check_import combined preflight tool";
  static std::span<const Field<CheckImportParams>> fields();
};

// An endpoint here may also be a layer name such as `Apps`, which the workspace-based structs do
// not offer.
struct CheckDependencyParams {
  std::string path;
  std::string from;
  std::string to;
  static constexpr std::string_view kName = "CheckDependencyParams";
  static constexpr std::string_view kDescription = "Parameters for the check_dependency preflight tool";
  static std::span<const Field<CheckDependencyParams>> fields();
};

struct PlacementParams {
  std::string path;
  std::string node;
  static constexpr std::string_view kName = "PlacementParams";
  static constexpr std::string_view kDescription = "Parameters for the placement tool";
  static std::span<const Field<PlacementParams>> fields();
};

// `to` reaches further than `from`: it may also be an external package, which asks for every usage
// of that dependency.
struct ExplainDependencyParams {
  std::string path;
  std::optional<std::string> language;
  std::string from;
  std::string to;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "ExplainDependencyParams";
  static constexpr std::string_view kDescription = "Parameters for the explain_dependency tool";
  static std::span<const Field<ExplainDependencyParams>> fields();
};

// Describes an edge that is only proposed: `from` would gain a dependency on `to`.
struct WouldCreateCycleParams {
  std::string path;
  std::optional<std::string> language;
  std::string from;
  std::string to;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "WouldCreateCycleParams";
  static constexpr std::string_view kDescription = "Parameters for the would_create_cycle preflight tool";
  static std::span<const Field<WouldCreateCycleParams>> fields();
};

// These are declarations only; each constant is defined next to its body, and a table row stores
// its address. A new tool needs both, or the link fails.
extern const ToolMethod kDeclareDependencyTool;  // declare_dependency
extern const ToolMethod kContextTool;  // context
extern const ToolMethod kCheckImportTool;  // check_import
extern const ToolMethod kCheckDependencyTool;  // check_dependency
extern const ToolMethod kPlacementTool;  // placement
extern const ToolMethod kExplainDependencyTool;  // explain_dependency
extern const ToolMethod kWouldCreateCycleTool;  // would_create_cycle

}  // namespace velkor::mcp
