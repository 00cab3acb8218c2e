/*
 * Checks and converts the arguments that tools share, giving either a usable value or a finished
 * "# Error" result that the caller returns as it is. Letter case is removed before parsing, so
 * error messages quote the lower-cased word.
 */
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

std::optional<ToolResult> path_argument_error(const std::string& path) {
  // The system would end the name at the NUL and read another directory.
  if (path.find('\0') == std::string::npos) return std::nullopt;
  return tool_error_result(kNulInPathMessage);
}

OrToolError<WorkspaceArgs> tool_prelude(const std::string& path, const std::optional<std::string>& language,
                                        const std::optional<std::vector<std::string>>& ignore_paths) {
  // Comes first, so a path with a NUL byte is reported even when the language is wrong too.
  if (std::optional<ToolResult> error = path_argument_error(path)) return std::move(*error);
  WorkspaceArgs args;
  args.path = std::filesystem::path(path);
  args.ignore_paths = ignore_paths;
  // Without a language the field keeps kDetectLanguage from its initializer.
  if (language) {
    Result<Language> parsed = parse_language(unicode_lower(*language));
    if (!parsed.ok()) return tool_error_result(parsed.error());
    args.language = static_cast<std::uint8_t>(parsed.value());
  }
  return args;
}

OrToolError<ContextDirection> context_direction_arg(const std::optional<std::string>& direction) {
  if (!direction) return ContextDirection::Both;
  // "OUTGOING" is parsed as "outgoing"; an empty text still goes to the parser and does not count
  // as absent.
  Result<ContextDirection> parsed = validation::parse_context_direction(unicode_lower(*direction));
  if (!parsed.ok()) return tool_error_result(parsed.error());
  return parsed.value();
}

}  // namespace velkor::mcp
