// Bodies of the architecture tools: architecture, suggest_layers.

#include <utility>

#include "apps/mcp/tool_methods.h"
#include "operations/architecture_reports.h"
#include "operations/architecture_reports.h"

namespace velkor::mcp {

ToolResult architecture_tool_body(const WorkspaceArgs& args, std::optional<std::uint8_t> depth,
                                  const std::optional<std::string>& view) {
  auto summary = architecture::workspace_summary(args.path, language_of(args), args.ignore_paths, depth, view);
  if (!summary.ok()) return tool_error_result(summary.error());
  return ToolResult::success(std::move(summary->text));
}

ToolResult suggest_layers_tool_body(const WorkspaceArgs& args) {
  auto report = architecture::suggest_layers_report(args.path, language_of(args), args.ignore_paths);
  if (!report.ok()) return tool_error_result(report.error());
  return ToolResult::success(std::move(report->text));
}

}  // namespace velkor::mcp
