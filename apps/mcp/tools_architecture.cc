// The architecture tools: architecture, suggest_layers. Each tool's fields,
// its body and its method.

#include "apps/mcp/tools_architecture.h"

#include <utility>

#include "operations/architecture_reports.h"

namespace velkor::mcp {

// Each row ties an argument name and its help text to the member that receives it. `depth` and
// `view` are this tool's own; the other three rows reuse the shared descriptions.
VELKOR_FIELDS(ArchitectureParams,
              {"path", kPathWorkspaceDescription, &ArchitectureParams::path},
              {"language", kLanguageDescription, &ArchitectureParams::language},
              {"ignore_paths", kIgnorePathsDescription, &ArchitectureParams::ignore_paths},
              {"depth",
               "Drill-down depth: 0 = packages only (default), 1 = top-level modules, 2+ = sub-modules. Capped at 4. "
               "With `view`, overrides the view's depth.",
               &ArchitectureParams::depth},
              {"view",
               "Name of a view to scope the summary to, as listed under \"Views\" at the end of an unscoped summary "
               "(case-insensitive). Applies the view's depth, expanded and hidden nodes, LOC bounds and "
               "cross-/within-package edge filter.",
               &ArchitectureParams::view})

VELKOR_FIELDS(SuggestLayersParams,
              {"path", kPathWorkspaceDescription, &SuggestLayersParams::path},
              {"language", kLanguageDescription, &SuggestLayersParams::language},
              {"ignore_paths", kIgnorePathsDescription, &SuggestLayersParams::ignore_paths})

static ToolResult architecture_tool(const ArchitectureParams& p, const WorkspaceArgs& args) {
  // `depth` and `view` go down still optional, so the operation can tell an omitted depth from an
  // explicit 0. That matters because the field text promises that a given depth overrides the
  // view's.
  auto summary = operations::workspace_summary(args.path, language_of(args), args.ignore_paths, p.depth, p.view);
  // A failed load ends the call here; the summary may be read only after this check.
  if (!summary.ok()) return tool_error_result(summary.error());
  return ToolResult::success(std::move(summary->text));
}
// constinit demands constant initialization, so the table can point at this object without
// depending on the order of dynamic initializers.
constinit const ToolMethod kArchitectureTool = tool_method<ArchitectureParams, &architecture_tool>();

// The parameters go unnamed because path, language and ignore list, the tool's whole input, are
// read from `args` instead.
static ToolResult suggest_layers_tool(const SuggestLayersParams&, const WorkspaceArgs& args) {
  auto report = operations::suggest_layers_report(args.path, language_of(args), args.ignore_paths);
  if (!report.ok()) return tool_error_result(report.error());
  return ToolResult::success(std::move(report->text));
}
constinit const ToolMethod kSuggestLayersTool = tool_method<SuggestLayersParams, &suggest_layers_tool>();

}  // namespace velkor::mcp
