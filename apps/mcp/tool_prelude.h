#pragma once
// The steps the tool methods share before their bodies run: turning `path`,
// `language` and `ignore_paths` into the workspace arguments of the core,
// reading `direction`, and the "# Error" result.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/mcp/tool_result.h"
#include "model/language.h"
#include "model/workspace_load_error.h"
#include "core/validation/block_context.h"

namespace velkor::mcp {

struct WorkspaceArgs {
  std::filesystem::path path;  // as given: neither made absolute nor checked
  std::optional<std::vector<std::string>> ignore_paths;
  std::uint8_t language = kDetectLanguage;  // a Language value, or 255 to detect
};

using validation::ContextDirection;

// Either the value the method goes on with, or the finished error result it
// returns at once.
template <typename T>
using OrToolError = std::variant<T, ToolResult>;

// "# Error\n\n<message>\n" with the error flag set. The message is the
// display text of the failure ("Failed to scan workspace: ...").
ToolResult tool_error_result(std::string_view message);
ToolResult tool_error_result(const WorkspaceLoadError& error);

inline constexpr std::string_view kNulInPathMessage =
    "The `path` argument holds a NUL byte, which no file name can contain. Pass the workspace directory "
    "without it.";

// The error result for a `path` argument that no file name can be (one
// holding a NUL byte), or none.
std::optional<ToolResult> path_argument_error(const std::string& path);

// A `path` holding a NUL byte is refused (path_argument_error).
// `language` is lower-cased (Unicode) before it is parsed, so "RUST" and
// "Rust" both name Rust; an empty text is an unknown language, not a request
// to detect one.
OrToolError<WorkspaceArgs> tool_prelude(const std::string& path, const std::optional<std::string>& language,
                                        const std::optional<std::vector<std::string>>& ignore_paths);

// Runs the prelude on the parameters' path, language and ignore paths and,
// when it succeeds, the body with the workspace arguments; a prelude
// failure is the answer.
template <typename P, typename Body>
ToolResult with_workspace_args(const P& params, Body body) {
  OrToolError<WorkspaceArgs> args = tool_prelude(params.path, params.language, params.ignore_paths);
  if (ToolResult* error = std::get_if<ToolResult>(&args)) return std::move(*error);
  return body(std::get<WorkspaceArgs>(args));
}

// Absent: both. Otherwise "both", "incoming" or "outgoing" in any letter case.
OrToolError<ContextDirection> context_direction_arg(const std::optional<std::string>& direction);

}  // namespace velkor::mcp
