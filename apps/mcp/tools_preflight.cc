// Bodies of the preflight tools: declare_dependency, context, check_import,
// check_dependency, placement, explain_dependency, would_create_cycle.

#include <utility>

#include "apps/mcp/tool_methods.h"
#include "core/validation/block_context.h"
#include "operations/preflight.h"

namespace velkor::mcp {

namespace {

// The text of a core answer, or its load error as an error result.
template <typename T>
ToolResult answer_text(Result<T, WorkspaceLoadError> outcome) {
  if (!outcome.ok()) return tool_error_result(outcome.error());
  return ToolResult::success(std::move(outcome.value().text));
}

}  // namespace

ToolResult declare_dependency_tool_body(const WorkspaceArgs& args, const std::string& from, const std::string& to,
                                        const std::optional<std::string>& via,
                                        const std::optional<std::string>& description) {
  return answer_text(validation::run_declare_dependency(workspace_query(args), from, to, via, description));
}

ToolResult context_tool_body(const WorkspaceArgs& args, const std::string& node, ContextDirection direction) {
  Result<validation::BlockContext, WorkspaceLoadError> context = validation::run_block_context(workspace_query(args), node);
  if (!context.ok()) return tool_error_result(context.error());
  return ToolResult::success(validation::render_block_context(context.value(), direction));
}

ToolResult check_import_tool_body(const WorkspaceArgs& args, const std::string& from, const std::string& to) {
  return answer_text(validation::run_check_import(workspace_query(args), from, to));
}

ToolResult check_dependency_tool_body(const std::string& path, const std::string& from, const std::string& to) {
  return answer_text(validation::run_check_dependency(path, from, to));
}

ToolResult explain_dependency_tool_body(const WorkspaceArgs& args, const std::string& from, const std::string& to) {
  return answer_text(validation::run_explain_dependency(workspace_query(args), from, to));
}

ToolResult would_create_cycle_tool_body(const WorkspaceArgs& args, const std::string& from, const std::string& to) {
  return answer_text(validation::run_would_create_cycle(workspace_query(args), from, to));
}

ToolResult placement_tool_body(const std::string& path, const std::string& node) {
  return answer_text(validation::run_placement(path, node));
}

}  // namespace velkor::mcp
