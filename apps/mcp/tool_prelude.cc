#include "apps/mcp/tool_prelude.h"

#include "apps/mcp/text.h"

namespace velkor::mcp {

ToolResult tool_error_result(std::string_view message) {
  std::string text = "# Error\n\n";
  text += message;
  text += '\n';
  return ToolResult::error(std::move(text));
}

ToolResult tool_error_result(const WorkspaceLoadError& error) { return tool_error_result(error.display()); }

OrToolError<WorkspaceArgs> tool_prelude(const std::string& path, const std::optional<std::string>& language,
                                        const std::optional<std::vector<std::string>>& ignore_paths) {
  WorkspaceArgs args;
  args.path = std::filesystem::path(path);
  args.ignore_paths = ignore_paths;
  if (language) {
    Result<Language> parsed = parse_language(unicode_lower(*language));
    if (!parsed.ok()) return tool_error_result(parsed.error());
    args.language = static_cast<std::uint8_t>(parsed.value());
  }
  return args;
}

Result<ContextDirection> parse_context_direction(std::string_view text) {
  if (text == "both") return ContextDirection::kBoth;
  if (text == "incoming") return ContextDirection::kIncoming;
  if (text == "outgoing") return ContextDirection::kOutgoing;
  return Err("unknown direction `" + std::string(text) + "` (expected incoming, outgoing or both)");
}

OrToolError<ContextDirection> context_direction_arg(const std::optional<std::string>& direction) {
  if (!direction) return ContextDirection::kBoth;
  Result<ContextDirection> parsed = parse_context_direction(unicode_lower(*direction));
  if (!parsed.ok()) return tool_error_result(parsed.error());
  return parsed.value();
}

}  // namespace velkor::mcp
