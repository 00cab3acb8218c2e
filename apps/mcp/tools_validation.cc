// Bodies of the validation tools: validate, validate_rules,
// find_circular_dependencies. Each calls one core operation and turns its
// answer into a tool result, or its WorkspaceLoadError into an error result.

#include <utility>

#include "apps/mcp/tool_methods.h"
#include "core/validation/report.h"
#include "model/escaping.h"
#include "operations/validation_run.h"

namespace velkor::mcp {

ToolResult validate_tool_body(const WorkspaceArgs& args, const std::optional<std::string>& since) {
  if (since) {
    Result<validation::ValidationDiff, WorkspaceLoadError> diff =
        validation::run_validate_since_ref(workspace_query(args), *since);
    if (!diff.ok()) return tool_error_result(diff.error());
    if (diff->new_violations.empty() && diff->new_snarvels.empty()) {
      return ToolResult::success("# No new architecture issues since `" + escape_control_characters(*since) + "`\n");
    }
    return ToolResult::success(validation::render_new_issues_since(diff.value(), *since));
  }
  Result<validation::ValidationReport, WorkspaceLoadError> report = validation::run_validate_rules(workspace_query(args));
  if (!report.ok()) return tool_error_result(report.error());
  if (report->configured) return ToolResult::success(std::move(report->text));
  return ToolResult::success("> No velkor.json found: rule check skipped, only cycles were checked.\n\n" +
                             report->text);
}

ToolResult validate_rules_tool_body(const WorkspaceArgs& args) {
  Result<validation::ValidationReport, WorkspaceLoadError> report = validation::run_validate_rules(workspace_query(args));
  if (!report.ok()) return tool_error_result(report.error());
  if (!report->configured) return tool_error_result("No velkor.json configuration found. Create one to define rules.");
  return ToolResult::success(validation::render_rule_validation_report(report->rule_check));
}

ToolResult find_circular_dependencies_tool_body(const WorkspaceArgs& args, bool evidence) {
  Result<validation::Answer<std::vector<cycles::CircularDependency>>, WorkspaceLoadError> found =
      validation::run_find_circular_dependencies(workspace_query(args));
  if (!found.ok()) return tool_error_result(found.error());
  std::string text = std::move(found->text);
  if (evidence) text += validation::render_snarvel_edge_evidence(found->value);
  return ToolResult::success(std::move(text));
}

}  // namespace velkor::mcp
