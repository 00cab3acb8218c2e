#pragma once
// The one table of the tools: name, description, input schema and method of
// each, sorted by name in byte order (checked when compiling). `tools/list`
// walks it in order, `tools/call` looks names up in it, and the tests read
// it too, so what is advertised and what runs cannot drift apart. The table
// is constant; each schema is built once, on first use.
//
// Adding a tool: write its parameter type, its fields and its body, and
// define its ToolMethod, in the tools_<group>.h and .cc of its group
// (tool_methods.h says how a body becomes a method); then add its row, in
// name order, to kTools in tool_table.cc.

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "apps/mcp/params.h"
#include "apps/mcp/tool_methods.h"

namespace velkor::mcp {

enum class TaskSupport { kForbidden, kOptional, kRequired };

// The MCP tool definition. Every tool of this server sets only the name, the
// description and the input schema; an absent `execution` means task support
// "forbidden".
struct Tool {
  std::string_view name;
  std::string_view description;
  SchemaRef input_schema;
  std::optional<TaskSupport> execution_task_support;
};

// One row of the table.
struct ToolSpec {
  std::string_view name;
  std::string_view description;
  const ToolMethod* method;
};

// Every row, sorted by name.
std::span<const ToolSpec> tool_specs();

// The row of exactly this name, or nullptr.
const ToolSpec* find_tool(std::string_view name);

// The definition `tools/list` advertises for the row. An invalid input
// schema is an internal fault (InternalError).
Tool tool_definition(const ToolSpec& spec);

// The MCP naming rule: 1 to 128 of A-Z a-z 0-9 _ - .
constexpr bool is_valid_tool_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace velkor::mcp
