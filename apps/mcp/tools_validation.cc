// Bodies of the validation tools: validate, validate_rules,
// find_circular_dependencies. Each calls one core operation and turns its
// answer into a tool result, or its WorkspaceLoadError into an error result.

#include "apps/mcp/tool_methods.h"

namespace velkor::mcp {

ToolResult validate_tool_body(const WorkspaceArgs&, const std::optional<std::string>&) {
  return tool_error_result("validate is not available yet");
}

ToolResult validate_rules_tool_body(const WorkspaceArgs&) {
  return tool_error_result("validate_rules is not available yet");
}

ToolResult find_circular_dependencies_tool_body(const WorkspaceArgs&, bool) {
  return tool_error_result("find_circular_dependencies is not available yet");
}

}  // namespace velkor::mcp
