#pragma once
// How a tool's body becomes what the tool table runs: the arguments are read
// into the tool's parameter type (an argument error is the -32602 error
// object), then the body runs to its end on the calling thread and gives the
// result. A body of the form
//   ToolResult body(const P& params, const WorkspaceArgs& args)
// runs after the common prelude (path, language, ignore paths; a prelude
// failure is the answer); one of the form
//   ToolResult body(const P& params)
// checks what it takes itself.
//
// The bodies stand with their parameter types in tools_validation,
// tools_architecture and tools_preflight; each defines its tool's
// ToolMethod, which the table (tool_table.cc) names.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "apps/mcp/params.h"
#include "apps/mcp/tool_prelude.h"
#include "apps/mcp/tool_result.h"
#include "operations/workspace_query.h"

namespace velkor::mcp {

using RouteOutcome = Result<ToolResult, ErrorObject>;

struct ToolMethod {
  // The advertised input schema of the parameter type (cached).
  Result<SchemaRef> (*input_schema)();
  // arguments: nullptr when the call carried none.
  RouteOutcome (*run)(const nlohmann::json* arguments);
};

template <typename P, ToolResult (*Body)(const P&, const WorkspaceArgs&)>
constexpr ToolMethod tool_method() {
  return ToolMethod{&cached_input_schema<P>, [](const nlohmann::json* arguments) -> RouteOutcome {
                      Result<P, ErrorObject> params = extract_tool_parameters<P>(arguments);
                      if (!params.ok()) return Err(std::move(params).error());
                      const P& p = params.value();
                      return with_workspace_args(p, [&](const WorkspaceArgs& args) { return Body(p, args); });
                    }};
}

template <typename P, ToolResult (*Body)(const P&)>
constexpr ToolMethod tool_method() {
  return ToolMethod{&cached_input_schema<P>, [](const nlohmann::json* arguments) -> RouteOutcome {
                      Result<P, ErrorObject> params = extract_tool_parameters<P>(arguments);
                      if (!params.ok()) return Err(std::move(params).error());
                      return Body(params.value());
                    }};
}

// The workspace arguments as the core takes them: 255 becomes "detect".
std::optional<Language> language_of(const WorkspaceArgs& args);
operations::WorkspaceQuery workspace_query(const WorkspaceArgs& args);

}  // namespace velkor::mcp
