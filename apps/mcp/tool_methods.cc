#include "apps/mcp/tool_methods.h"

namespace velkor::mcp {

std::optional<Language> language_of(const WorkspaceArgs& args) {
  if (args.language == kDetectLanguage) return std::nullopt;
  return static_cast<Language>(args.language);
}

validation::WorkspaceQuery workspace_query(const WorkspaceArgs& args) {
  return validation::WorkspaceQuery{args.path, language_of(args), args.ignore_paths};
}

// Runs the prelude and, when it succeeds, the body with the workspace
// arguments; a prelude failure is the method's answer.
template <typename P, typename Body>
static ToolResult with_prelude(const P& params, Body body) {
  OrToolError<WorkspaceArgs> args = tool_prelude(params.path, params.language, params.ignore_paths);
  if (ToolResult* error = std::get_if<ToolResult>(&args)) return std::move(*error);
  return body(std::get<WorkspaceArgs>(args));
}

ToolResult run_validate_tool(const ValidateParams& p) {
  return with_prelude(p, [&](const WorkspaceArgs& args) { return validate_tool_body(args, p.since); });
}

ToolResult run_validate_rules_tool(const ValidateRulesParams& p) {
  return with_prelude(p, [&](const WorkspaceArgs& args) { return validate_rules_tool_body(args); });
}

ToolResult run_find_circular_dependencies_tool(const FindCircularDepsParams& p) {
  return with_prelude(p, [&](const WorkspaceArgs& args) { return find_circular_dependencies_tool_body(args, p.evidence); });
}

ToolResult run_architecture_tool(const ArchitectureParams& p) {
  return with_prelude(p, [&](const WorkspaceArgs& args) { return architecture_tool_body(args, p.depth, p.view); });
}

ToolResult run_suggest_layers_tool(const SuggestLayersParams& p) {
  return with_prelude(p, [&](const WorkspaceArgs& args) { return suggest_layers_tool_body(args); });
}

ToolResult run_declare_dependency_tool(const DeclareDependencyParams& p) {
  return with_prelude(p, [&](const WorkspaceArgs& args) {
    return declare_dependency_tool_body(args, p.from, p.to, p.via, p.description);
  });
}

ToolResult run_context_tool(const ContextParams& p) {
  // The direction is read first, so a bad direction is the answer even when
  // the language is bad too.
  OrToolError<ContextDirection> direction = context_direction_arg(p.direction);
  if (ToolResult* error = std::get_if<ToolResult>(&direction)) return std::move(*error);
  const ContextDirection chosen = std::get<ContextDirection>(direction);
  return with_prelude(p, [&](const WorkspaceArgs& args) { return context_tool_body(args, p.node, chosen); });
}

ToolResult run_check_import_tool(const CheckImportParams& p) {
  return with_prelude(p, [&](const WorkspaceArgs& args) { return check_import_tool_body(args, p.from, p.to); });
}

ToolResult run_check_dependency_tool(const CheckDependencyParams& p) {
  if (std::optional<ToolResult> error = path_argument_error(p.path)) return std::move(*error);
  return check_dependency_tool_body(p.path, p.from, p.to);
}

ToolResult run_explain_dependency_tool(const ExplainDependencyParams& p) {
  return with_prelude(p, [&](const WorkspaceArgs& args) { return explain_dependency_tool_body(args, p.from, p.to); });
}

ToolResult run_would_create_cycle_tool(const WouldCreateCycleParams& p) {
  return with_prelude(p, [&](const WorkspaceArgs& args) { return would_create_cycle_tool_body(args, p.from, p.to); });
}

ToolResult run_placement_route(const PlacementParams& p) {
  if (std::optional<ToolResult> error = path_argument_error(p.path)) return std::move(*error);
  return placement_tool_body(p.path, p.node);
}

}  // namespace velkor::mcp
