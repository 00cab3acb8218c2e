#pragma once
// What a tool answers: one Markdown text and an error flag. Every failure of
// the work is a normal result whose text starts with "# Error"; a verdict
// that says no (DENIED, a loop, violations) is a result with the flag clear.

#include <string>
#include <string_view>

namespace velkor::mcp {

struct ToolResult {
  std::string text;
  bool is_error = false;

  static ToolResult success(std::string text) { return ToolResult{std::move(text), false}; }
  static ToolResult error(std::string text) { return ToolResult{std::move(text), true}; }
  bool operator==(const ToolResult&) const = default;
};

}  // namespace velkor::mcp
