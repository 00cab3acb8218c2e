// Bodies of the architecture tools: architecture, suggest_layers.

#include "apps/mcp/tool_methods.h"

namespace velkor::mcp {

ToolResult architecture_tool_body(const WorkspaceArgs&, std::optional<std::uint8_t>, const std::optional<std::string>&) {
  return tool_error_result("architecture is not available yet");
}

ToolResult suggest_layers_tool_body(const WorkspaceArgs&) {
  return tool_error_result("suggest_layers is not available yet");
}

}  // namespace velkor::mcp
