/*
 * Holds the inputs of the validation tools and declares their method objects. All three structs
 * share path, language and ignore list, which the tool bodies receive as WorkspaceArgs; only
 * `since` and `evidence` are read from the structs themselves.
 */
#pragma once
// The validation tools: validate, validate_rules, find_circular_dependencies.
// Each tool's parameter type (its fields are listed beside its body in
// tools_validation.cc) and the method the tool table runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/mcp/params.h"
#include "apps/mcp/tool_methods.h"

namespace velkor::mcp {

struct ValidateParams {
  std::string path;
  std::optional<std::string> language;
  std::optional<std::vector<std::string>> ignore_paths;
  // Its presence selects the mode: omitted, the whole workspace is validated; given, only issues
  // added since that Git ref are reported.
  std::optional<std::string> since;
  static constexpr std::string_view kName = "ValidateParams";
  static constexpr std::string_view kDescription = "Parameters for the combined validate tool";
  static std::span<const Field<ValidateParams>> fields();
};

struct ValidateRulesParams {
  std::string path;
  std::optional<std::string> language;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "ValidateRulesParams";
  static constexpr std::string_view kDescription = "Parameters for validating rules";
  static std::span<const Field<ValidateRulesParams>> fields();
};

struct FindCircularDepsParams {
  std::string path;
  std::optional<std::string> language;
  std::optional<std::vector<std::string>> ignore_paths;
  // A plain bool, not an optional, because leaving it out and passing false mean the same.
  bool evidence = false;
  static constexpr std::string_view kName = "FindCircularDepsParams";
  static constexpr std::string_view kDescription = "Parameters for finding circular dependencies";
  static std::span<const Field<FindCircularDepsParams>> fields();
};

// Defined beside the bodies in tools_validation.cc; the tool table keeps pointers to these
// objects, so they must last as long as the program.
extern const ToolMethod kValidateTool;  // validate
extern const ToolMethod kValidateRulesTool;  // validate_rules
extern const ToolMethod kFindCircularDependenciesTool;  // find_circular_dependencies

}  // namespace velkor::mcp
