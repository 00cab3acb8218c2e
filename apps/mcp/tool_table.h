#pragma once
// The catalogue of the twelve tools. One list, built afresh for every
// `tools/list` and twice for every `tools/call` (cheap: names and
// descriptions are static texts, schemas come from the per-type cache).
// `tools/list`, `tools/call` and the tests all read the same table, so what
// is advertised and what runs cannot drift apart.
//
// Adding a tool: declare its parameter type in params.h, its method in
// tool_methods.h, its body in the tools_<group>.cc of its group, and one
// add_tool line in build_tool_router (tool_table.cc).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "apps/mcp/params.h"
#include "apps/mcp/tool_result.h"

namespace velkor::mcp {

struct RequestContext;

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

struct ToolCallInput {
  std::string_view name;
  const nlohmann::json* arguments = nullptr;  // nullptr: the call carried none
  const RequestContext* context = nullptr;
};

// A route reads the arguments into the tool's parameter type and runs the
// tool's method to its end on the calling thread. An argument error comes
// back as the -32602 error object; the method itself always gives a result.
using RouteOutcome = Result<ToolResult, ErrorObject>;
using Route = std::function<RouteOutcome(const ToolCallInput&)>;

struct ToolEntry {
  Tool tool;
  Route route;
};

using ToolTable = std::unordered_map<std::string, ToolEntry>;

ToolTable build_tool_router();

// Inserts under the entry's name, replacing an earlier entry of that name. A
// name outside the MCP naming rule (1 to 128 of A-Z a-z 0-9 _ - .) is only
// logged as a warning.
void tool_router_add_route(ToolTable& table, ToolEntry entry);
ToolTable tool_router_merge(ToolTable first, ToolTable second);
const ToolEntry* tool_route_map_find(const ToolTable& table, std::string_view name);
// The definitions sorted by name in byte order.
std::vector<Tool> tool_router_list_all(const ToolTable& table);

bool is_valid_tool_name(std::string_view name);

}  // namespace velkor::mcp
