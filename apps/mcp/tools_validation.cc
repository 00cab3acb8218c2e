// The validation tools: validate, validate_rules, find_circular_dependencies.
// Each tool's fields, its body and its method: the body calls one
// operation and turns its answer into a tool result, or its
// WorkspaceLoadError into an error result.

#include "apps/mcp/tools_validation.h"

#include <utility>

#include "operations/validation_run.h"

namespace velkor::mcp {

// `since` is the only row that sets this tool's input apart from that of validate_rules.
VELKOR_FIELDS(ValidateParams,
              {"path", kPathWorkspaceDescription, &ValidateParams::path},
              {"language", kLanguageDescription, &ValidateParams::language},
              {"ignore_paths", kIgnorePathsDescription, &ValidateParams::ignore_paths},
              {"since",
               "Git ref (e.g. `HEAD`) to compare against: report only the issues the working tree added on top of "
               "it, not pre-existing ones",
               &ValidateParams::since})

VELKOR_FIELDS(ValidateRulesParams,
              {"path", kPathWorkspaceDescription, &ValidateRulesParams::path},
              {"language", kLanguageDescription, &ValidateRulesParams::language},
              {"ignore_paths", kIgnorePathsDescription, &ValidateRulesParams::ignore_paths})

VELKOR_FIELDS(FindCircularDepsParams,
              {"path", kPathWorkspaceDescription, &FindCircularDepsParams::path},
              {"language", kLanguageDescription, &FindCircularDepsParams::language},
              {"ignore_paths", kIgnorePathsDescription, &FindCircularDepsParams::ignore_paths},
              {"evidence",
               "Also list every edge inside each snarvel with its import statements (file:line), grouped by member "
               "\u2192 member. Use it before unsnarveling instead of calling `explain_dependency` per edge.",
               &FindCircularDepsParams::evidence})

// `since` absent runs the plain validation.
static ToolResult validate_tool(const ValidateParams& p, const WorkspaceArgs& args) {
  // Tests presence, not content, so an empty `since` string also takes the comparison path.
  if (p.since) {
    Result<operations::Answer<validation::ValidationDiff>, WorkspaceLoadError> diff =
        operations::run_validate_since(workspace_query(args), *p.since);
    // Only a WorkspaceLoadError becomes an error result. Issues that the comparison finds are part
    // of the text of a successful one.
    if (!diff.ok()) return tool_error_result(diff.error());
    return ToolResult::success(std::move(diff->text));
  }
  // Not to be confused with run_rule_validation, which validate_rules uses. This one still yields
  // a report when there is no configuration, marked by `configured` being false.
  Result<operations::ValidationReport, WorkspaceLoadError> report =
      operations::run_validate_rules(workspace_query(args));
  if (!report.ok()) return tool_error_result(report.error());
  // With a configuration the text is returned unchanged. Without one the call still succeeds,
  // because cycles were checked, but the note below goes first so that a clean report is not read
  // as the rules having passed.
  if (report->configured) return ToolResult::success(std::move(report->text));
  return ToolResult::success("> No velkor.json found: rule check skipped, only cycles were checked.\n\n" +
                             report->text);
}
constinit const ToolMethod kValidateTool = tool_method<ValidateParams, &validate_tool>();

static ToolResult validate_rules_tool(const ValidateRulesParams&, const WorkspaceArgs& args) {
  // The answer has two layers: the outer Result fails when the workspace cannot be loaded, and the
  // value inside is empty when there is no configuration. They must be tested in that order, since
  // the inner value exists only if the load succeeded.
  auto report = operations::run_rule_validation(workspace_query(args));
  if (!report.ok()) return tool_error_result(report.error());
  // A missing configuration is an error here, unlike in validate, because this tool has no cycle
  // check to fall back on.
  if (!report.value()) return tool_error_result("No velkor.json configuration found. Create one to define rules.");
  return ToolResult::success(std::move(report.value()->text));
}
constinit const ToolMethod kValidateRulesTool = tool_method<ValidateRulesParams, &validate_rules_tool>();

static ToolResult find_circular_dependencies_tool(const FindCircularDepsParams& p, const WorkspaceArgs& args) {
  // `evidence` is passed to the operation, which writes the text with or without the import
  // statements. The list of cycles in the answer is not read here; only its text goes to the
  // client.
  Result<operations::Answer<std::vector<cycles::CircularDependency>>, WorkspaceLoadError> found =
      operations::run_find_circular_dependencies(workspace_query(args), p.evidence);
  if (!found.ok()) return tool_error_result(found.error());
  // Cycles that were found are a normal answer, so they arrive as a success and the client has to
  // read the text.
  return ToolResult::success(std::move(found->text));
}
constinit const ToolMethod kFindCircularDependenciesTool =
    tool_method<FindCircularDepsParams, &find_circular_dependencies_tool>();

}  // namespace velkor::mcp
