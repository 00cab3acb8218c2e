// The preflight tools: declare_dependency, context, check_import,
// check_dependency, placement, explain_dependency, would_create_cycle. Each
// tool's fields, its body and its method.

#include "apps/mcp/tools_preflight.h"

#include <utility>

#include "operations/preflight.h"

namespace velkor::mcp {

// The text of a core answer, or its load error as an error result.
template <typename T>
static ToolResult answer_text(Result<T, WorkspaceLoadError> outcome) {
  // The outcome is taken by value, so this function owns it and can move the text out. The error
  // check has to come first, since the value exists only on success. T can be any answer type with
  // a `text` member; its other members are dropped here.
  if (!outcome.ok()) return tool_error_result(outcome.error());
  return ToolResult::success(std::move(outcome.value().text));
}

// `from` and `to` point along the dependency: `from` is the side that depends, `to` the side
// depended on. The same reading holds for the other field lists with this pair.
VELKOR_FIELDS(DeclareDependencyParams,
              {"path", kPathRootDescription, &DeclareDependencyParams::path},
              {"language", kLanguageDescription, &DeclareDependencyParams::language},
              {"from",
               "The module that depends on `to`, e.g. the one making the call (file path relative to the workspace "
               "root) or its `pkg::module` name",
               &DeclareDependencyParams::from},
              {"to",
               "The module `from` depends on (file path relative to the workspace root) or its `pkg::module` name. "
               "Same language as `from`.",
               &DeclareDependencyParams::to},
              {"via", "How the call happens: http, grpc, kafka, \u2026", &DeclareDependencyParams::via},
              {"description", "What the call does, e.g. `POST /invoices when an order completes`",
               &DeclareDependencyParams::description},
              {"ignore_paths", kIgnorePathsDescription, &DeclareDependencyParams::ignore_paths})

VELKOR_FIELDS(ContextParams,
              {"path", kPathWorkspaceDescription, &ContextParams::path},
              {"language", kLanguageDescription, &ContextParams::language},
              {"node", "The block: a `pkg::module` name or a source-file path relative to the workspace root",
               &ContextParams::node},
              {"direction",
               "Which side to show: `both` (default), `incoming` (what depends on the block, with blast radius) or "
               "`outgoing` (what the block depends on)",
               &ContextParams::direction},
              {"ignore_paths", kIgnorePathsDescription, &ContextParams::ignore_paths})

VELKOR_FIELDS(CheckImportParams,
              {"path", kPathRootDescription, &CheckImportParams::path},
              {"language", kLanguageDescription, &CheckImportParams::language},
              {"from",
               "The file gaining the import (path relative to the workspace root, e.g. `app/src/handler.rs`) or its "
               "`pkg::module` name",
               &CheckImportParams::from},
              {"to", "The file/module being imported (path relative to the workspace root) or its `pkg::module` name",
               &CheckImportParams::to},
              {"ignore_paths", kIgnorePathsDescription, &CheckImportParams::ignore_paths})

VELKOR_FIELDS(CheckDependencyParams,
              {"path", kPathConfigDescription, &CheckDependencyParams::path},
              {"from", "Source endpoint: a workspace path like `apps::web` or a layer name like `Apps`",
               &CheckDependencyParams::from},
              {"to", "Target endpoint: a workspace path like `adapters::postgres` or a layer name",
               &CheckDependencyParams::to})

VELKOR_FIELDS(PlacementParams,
              {"path", kPathConfigDescription, &PlacementParams::path},
              {"node", "The node to place: a workspace path like `apps::web` or a layer name like `Apps`",
               &PlacementParams::node})

VELKOR_FIELDS(ExplainDependencyParams,
              {"path", kPathWorkspaceDescription, &ExplainDependencyParams::path},
              {"language", kLanguageDescription, &ExplainDependencyParams::language},
              {"from",
               "Source: a `pkg::module` prefix (the package segment may be omitted) or a source-file path relative to "
               "the workspace root",
               &ExplainDependencyParams::from},
              {"to",
               "Target: a `pkg::module` prefix, a source-file path, or an external package name (e.g. `serde`) to "
               "list every usage of a third-party dependency",
               &ExplainDependencyParams::to},
              {"ignore_paths", kIgnorePathsDescription, &ExplainDependencyParams::ignore_paths})

VELKOR_FIELDS(WouldCreateCycleParams,
              {"path", kPathWorkspaceDescription, &WouldCreateCycleParams::path},
              {"language", kLanguageDescription, &WouldCreateCycleParams::language},
              {"from", "Source `pkg::module` path (or bare package name) that would gain a dependency",
               &WouldCreateCycleParams::from},
              {"to", "Target `pkg::module` path (or bare package name) being depended on", &WouldCreateCycleParams::to},
              {"ignore_paths", kIgnorePathsDescription, &WouldCreateCycleParams::ignore_paths})

static ToolResult declare_dependency_tool(const DeclareDependencyParams& p, const WorkspaceArgs& args) {
  // `via` and `description` are passed on as optionals, so the operation can tell an omitted one
  // from an empty string. The four trailing arguments are all strings or optional strings, so a
  // swapped pair could still compile; keep them in this order.
  return answer_text(operations::run_declare_dependency(workspace_query(args), p.from, p.to, p.via, p.description));
}
// The body is a template argument and constinit demands constant initialization, so the method is
// complete before any dynamic initializer runs. The parameter type named here has to be the one
// the body takes.
constinit const ToolMethod kDeclareDependencyTool = tool_method<DeclareDependencyParams, &declare_dependency_tool>();

// Takes the parameters alone, where most bodies here also receive WorkspaceArgs. It calls
// with_workspace_args itself, which is what lets the direction check run ahead of the workspace
// checks.
static ToolResult context_tool(const ContextParams& p) {
  // The direction is read first, so a bad direction is the answer even when
  // the language is bad too.
  OrToolError<ContextDirection> direction = context_direction_arg(p.direction);
  // The variant holds either an error result or a direction, and get_if gives null when it is a
  // direction. Without this early return, the std::get below would throw std::bad_variant_access
  // on a bad direction.
  if (ToolResult* error = std::get_if<ToolResult>(&direction)) return std::move(*error);
  const ContextDirection chosen = std::get<ContextDirection>(direction);
  // The lambda holds `p` and `chosen` by reference, so it must run before this function returns
  // and must not be stored for later. If the shared arguments are rejected, the result of
  // with_workspace_args is the tool's answer and the context operation is not run from here.
  return with_workspace_args(p, [&](const WorkspaceArgs& args) {
    // The already parsed direction is passed, not the text in `p.direction`, so the operation
    // never sees an unknown word.
    return answer_text(operations::run_context(workspace_query(args), p.node, chosen));
  });
}
constinit const ToolMethod kContextTool = tool_method<ContextParams, &context_tool>();

static ToolResult check_import_tool(const CheckImportParams& p, const WorkspaceArgs& args) {
  // `from` is the file gaining the import and `to` the one being imported. Both are plain strings,
  // so swapping them would compile and ask the opposite question.
  return answer_text(operations::run_check_import(workspace_query(args), p.from, p.to));
}
constinit const ToolMethod kCheckImportTool = tool_method<CheckImportParams, &check_import_tool>();

// Reads only the configuration: no prelude, only the path is checked.
static ToolResult check_dependency_tool(const CheckDependencyParams& p) {
  // An engaged optional is the finished error result and is returned as it stands; an empty one
  // means the path was accepted and the operation may run.
  if (std::optional<ToolResult> error = path_argument_error(p.path)) return std::move(*error);
  // The path goes down directly instead of through workspace_query, because this tool has no
  // language or ignore list to send with it. `from` and `to` may each be a workspace path or a
  // layer name, and are handed over as given for the operation to resolve.
  return answer_text(operations::run_check_dependency(p.path, p.from, p.to));
}
// tool_method takes this one-parameter body as well as the two-parameter ones. A body of this
// shape gets no WorkspaceArgs, so it has to check its own path.
constinit const ToolMethod kCheckDependencyTool = tool_method<CheckDependencyParams, &check_dependency_tool>();

// Reads only the configuration: no prelude, only the path is checked.
static ToolResult placement_tool(const PlacementParams& p) {
  // The same guard as in check_dependency_tool: a rejected path returns before the configuration
  // is consulted.
  if (std::optional<ToolResult> error = path_argument_error(p.path)) return std::move(*error);
  // One node is enough here, since the question is where it belongs and not how it relates to a
  // second one.
  return answer_text(operations::run_placement(p.path, p.node));
}
constinit const ToolMethod kPlacementTool = tool_method<PlacementParams, &placement_tool>();

static ToolResult explain_dependency_tool(const ExplainDependencyParams& p, const WorkspaceArgs& args) {
  // `to` may name an external package such as `serde`, so it must not be checked here as if it had
  // to be a workspace module. Both ends are passed on as typed.
  return answer_text(operations::run_explain_dependency(workspace_query(args), p.from, p.to));
}
constinit const ToolMethod kExplainDependencyTool = tool_method<ExplainDependencyParams, &explain_dependency_tool>();

static ToolResult would_create_cycle_tool(const WouldCreateCycleParams& p, const WorkspaceArgs& args) {
  // The edge asked about runs from `from` to `to`, so `from` is the module that would gain the
  // dependency. A bare package name is allowed on either side and is passed on unchanged.
  return answer_text(operations::run_would_create_cycle(workspace_query(args), p.from, p.to));
}
constinit const ToolMethod kWouldCreateCycleTool = tool_method<WouldCreateCycleParams, &would_create_cycle_tool>();

}  // namespace velkor::mcp
