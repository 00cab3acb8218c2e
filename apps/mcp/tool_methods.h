#pragma once
// The tool methods: each takes the tool's parameters, runs the common
// prelude and hands the workspace arguments to its body. The bodies (the
// calls into the core) live in tools_validation.cc, tools_architecture.cc and
// tools_preflight.cc.

#include <cstdint>
#include <optional>
#include <string>

#include "apps/mcp/params.h"
#include "apps/mcp/tool_prelude.h"
#include "apps/mcp/tool_result.h"
#include "operations/preflight.h"

namespace velkor::mcp {

ToolResult run_validate_tool(const ValidateParams& params);
ToolResult run_validate_rules_tool(const ValidateRulesParams& params);
ToolResult run_find_circular_dependencies_tool(const FindCircularDepsParams& params);
ToolResult run_architecture_tool(const ArchitectureParams& params);
ToolResult run_suggest_layers_tool(const SuggestLayersParams& params);
ToolResult run_declare_dependency_tool(const DeclareDependencyParams& params);
ToolResult run_context_tool(const ContextParams& params);
ToolResult run_check_import_tool(const CheckImportParams& params);
ToolResult run_check_dependency_tool(const CheckDependencyParams& params);
ToolResult run_explain_dependency_tool(const ExplainDependencyParams& params);
ToolResult run_would_create_cycle_tool(const WouldCreateCycleParams& params);
// `placement` has no method of its own: its route calls the body directly.
ToolResult run_placement_route(const PlacementParams& params);

// The workspace arguments as the core takes them: 255 becomes "detect".
std::optional<Language> language_of(const WorkspaceArgs& args);
validation::WorkspaceQuery workspace_query(const WorkspaceArgs& args);

// Bodies. `since` absent runs the plain validation; `evidence` appends the
// edge evidence; `depth` and `view` go to the summary unchanged.
ToolResult validate_tool_body(const WorkspaceArgs& args, const std::optional<std::string>& since);
ToolResult validate_rules_tool_body(const WorkspaceArgs& args);
ToolResult find_circular_dependencies_tool_body(const WorkspaceArgs& args, bool evidence);
ToolResult architecture_tool_body(const WorkspaceArgs& args, std::optional<std::uint8_t> depth,
                                  const std::optional<std::string>& view);
ToolResult suggest_layers_tool_body(const WorkspaceArgs& args);
ToolResult declare_dependency_tool_body(const WorkspaceArgs& args, const std::string& from, const std::string& to,
                                        const std::optional<std::string>& via,
                                        const std::optional<std::string>& description);
ToolResult context_tool_body(const WorkspaceArgs& args, const std::string& node, ContextDirection direction);
ToolResult check_import_tool_body(const WorkspaceArgs& args, const std::string& from, const std::string& to);
ToolResult check_dependency_tool_body(const std::string& path, const std::string& from, const std::string& to);
ToolResult explain_dependency_tool_body(const WorkspaceArgs& args, const std::string& from, const std::string& to);
ToolResult would_create_cycle_tool_body(const WorkspaceArgs& args, const std::string& from, const std::string& to);
ToolResult placement_tool_body(const std::string& path, const std::string& node);

}  // namespace velkor::mcp
