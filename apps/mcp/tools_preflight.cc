// Bodies of the preflight tools: declare_dependency, context, check_import,
// check_dependency, placement, explain_dependency, would_create_cycle.

#include "apps/mcp/tool_methods.h"

namespace velkor::mcp {

ToolResult declare_dependency_tool_body(const WorkspaceArgs&, const std::string&, const std::string&,
                                        const std::optional<std::string>&, const std::optional<std::string>&) {
  return tool_error_result("declare_dependency is not available yet");
}

ToolResult context_tool_body(const WorkspaceArgs&, const std::string&, ContextDirection) {
  return tool_error_result("context is not available yet");
}

ToolResult check_import_tool_body(const WorkspaceArgs&, const std::string&, const std::string&) {
  return tool_error_result("check_import is not available yet");
}

ToolResult check_dependency_tool_body(const std::string&, const std::string&, const std::string&) {
  return tool_error_result("check_dependency is not available yet");
}

ToolResult explain_dependency_tool_body(const WorkspaceArgs&, const std::string&, const std::string&) {
  return tool_error_result("explain_dependency is not available yet");
}

ToolResult would_create_cycle_tool_body(const WorkspaceArgs&, const std::string&, const std::string&) {
  return tool_error_result("would_create_cycle is not available yet");
}

ToolResult placement_tool_body(const std::string&, const std::string&) {
  return tool_error_result("placement is not available yet");
}

}  // namespace velkor::mcp
