#include "apps/mcp/tool_table.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "apps/mcp/tool_methods.h"
#include "model/internal_error.h"
#include "model/log.h"

namespace velkor::mcp {

static constexpr const char kTarget[] = "velkor_mcp::tool_table";

// The descriptions, each exactly as advertised (the dashes are em dashes).
static constexpr std::string_view kFindCircularDependencies =
    "Find circular dependencies in a codebase. Returns a markdown summary of each cycle; snarvels include a ranked "
    "cut list \u2014 the fewest edges to remove to dissolve the snarvel, each with the exact import statements "
    "(file:line) behind it \u2014 and the symbols worth moving into a module below their importers, so the report is "
    "a complete refactoring plan.";
static constexpr std::string_view kValidateRules =
    "Rule check only: validate workspace dependencies against the architectural rules in velkor.json. Returns a "
    "markdown summary with file:line evidence for any violations. Prefer `validate` to check rules and cycles "
    "together.";
static constexpr std::string_view kValidate =
    "Validate the whole workspace: rule violations (velkor.json) and circular dependencies, with file:line evidence. "
    "Pass `since` (a git ref like `HEAD`) to report only the issues the working tree added on top of it \u2014 use "
    "after a change to see what it broke, ignoring pre-existing issues.";
static constexpr std::string_view kArchitecture =
    "Return a compact markdown summary of a workspace's architecture (layers, rules, packages, package-level edges), "
    "ending with the available views. Pass `depth` to drill into modules, or `view` to scope it to one view (e.g. a "
    "feature area, or \"Between packages\"). Use before making structural changes to understand where code belongs.";
static constexpr std::string_view kSuggestLayers =
    "Infer a layered architecture from the actual package dependency graph: proposed layers, rules for the observed "
    "dependencies only, and per-package evidence. Read-only. Use when a workspace has no velkor.json yet, and show "
    "the proposal to the user before writing it into velkor.json.";
static constexpr std::string_view kDeclareDependency =
    "Record a dependency that has no import, so the scanners cannot see it, in the config's `dependencies` list: an "
    "HTTP or gRPC call to another service, a message queue or event bus, a handler looked up by name. Then the "
    "graph, cycle checks, rules, `context` and `architecture` include it. `from` is the module that depends, `to` "
    "the module it depends on: file paths relative to the workspace root or `pkg::module` names, both in the same "
    "language. Both ends are checked against the scan before anything is written; names that match no block are "
    "refused with the reason. Only appends to `dependencies`, never changes layers or rules. Declare only what you "
    "found in the code (the client call, the topic name, the event).";
static constexpr std::string_view kContext =
    "One block's full context in a single call: its layer and allowed neighbourhood from the rules, its actual "
    "incoming/outgoing dependencies, its transitive dependents (blast radius), and whether it sits in a cycle. "
    "`node` is a `pkg::module` name or a file path relative to the workspace root. Pass `direction` (`incoming` or "
    "`outgoing`) to get only one side. Use before changing a module to see what it touches and what depends on it.";
static constexpr std::string_view kCheckImport =
    "Preflight an import/dependency BEFORE writing it: one verdict combining the architectural rule check "
    "(velkor.json) and the circular-dependency check. `from`/`to` accept file paths relative to the workspace root "
    "or `pkg::module` names. Cheap \u2014 call it for every new or changed import; if it returns DENIED, choose a "
    "different design instead of adding the edge.";
static constexpr std::string_view kCheckDependency =
    "Rule check only: is a dependency from one workspace path/layer to another allowed by velkor.json? Config-only, "
    "no scan \u2014 instant. Prefer `check_import` for vetting a concrete import (it also catches cycles); use this "
    "for what-if questions about layers and rules.";
static constexpr std::string_view kPlacement =
    "Show a node's layer and the full set of layers/paths it may depend on (and that may depend on it), from the "
    "rules in velkor.json. Config-only (no scan). Use to learn where code belongs and what it may wire to.";
static constexpr std::string_view kExplainDependency =
    "Explain WHY a dependency exists: list every reference behind it \u2014 imported items, source file:line, and "
    "the exact import statement. Use when deciding how to break an unwanted dependency or unsnarvel a cycle. "
    "`from`/`to` accept `pkg::module` prefixes (package segment may be omitted) or file paths; `to` also accepts an "
    "external package name to list all usages of a third-party dependency.";
static constexpr std::string_view kWouldCreateCycle =
    "Cycle check only: would adding a dependency from -> to close a loop in the dependency graph? Returns the "
    "existing path the new edge would close. Prefer `check_import` for vetting a concrete import (it also checks the "
    "rules); use this when you only care about cycles.";

bool is_valid_tool_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

void tool_router_add_route(ToolTable& table, ToolEntry entry) {
  if (!is_valid_tool_name(entry.tool.name)) {
    log::warn(kTarget, "tool name `" + std::string(entry.tool.name) +
                           "` breaks the MCP naming rule (1 to 128 characters of A-Z, a-z, 0-9, _, -, .)");
  }
  std::string name(entry.tool.name);
  table.insert_or_assign(std::move(name), std::move(entry));
}

ToolTable tool_router_merge(ToolTable first, ToolTable second) {
  for (auto& [name, entry] : second) tool_router_add_route(first, std::move(entry));
  return first;
}

const ToolEntry* tool_route_map_find(const ToolTable& table, std::string_view name) {
  auto it = table.find(std::string(name));
  return it == table.end() ? nullptr : &it->second;
}

std::vector<Tool> tool_router_list_all(const ToolTable& table) {
  std::vector<Tool> tools;
  tools.reserve(table.size());
  for (const auto& [name, entry] : table) tools.push_back(entry.tool);
  std::stable_sort(tools.begin(), tools.end(), [](const Tool& a, const Tool& b) { return a.name < b.name; });
  return tools;
}

template <typename P>
static ToolEntry make_entry(std::string_view name, std::string_view description, ToolResult (*method)(const P&)) {
  Result<SchemaRef> schema = cached_input_schema<P>();
  if (!schema.ok()) {
    throw InternalError("Invalid input schema for `velkor_mcp::" + std::string(P::kName) + "`: " + schema.error());
  }
  Route route = [method](const ToolCallInput& input) -> RouteOutcome {
    Result<P, ErrorObject> params = extract_tool_parameters<P>(input.arguments);
    if (!params.ok()) return Err(std::move(params).error());
    return method(params.value());
  };
  return ToolEntry{Tool{name, description, std::move(schema).value(), std::nullopt}, std::move(route)};
}

ToolTable build_tool_router() {
  ToolTable validation;
  tool_router_add_route(validation, make_entry("find_circular_dependencies", kFindCircularDependencies,
                                               &run_find_circular_dependencies_tool));
  tool_router_add_route(validation, make_entry("validate_rules", kValidateRules, &run_validate_rules_tool));
  tool_router_add_route(validation, make_entry("validate", kValidate, &run_validate_tool));

  ToolTable architecture;
  tool_router_add_route(architecture, make_entry("architecture", kArchitecture, &run_architecture_tool));
  tool_router_add_route(architecture, make_entry("suggest_layers", kSuggestLayers, &run_suggest_layers_tool));

  ToolTable table = tool_router_merge(std::move(validation), std::move(architecture));

  ToolTable preflight;
  tool_router_add_route(preflight,
                        make_entry("declare_dependency", kDeclareDependency, &run_declare_dependency_tool));
  tool_router_add_route(preflight, make_entry("context", kContext, &run_context_tool));
  tool_router_add_route(preflight, make_entry("check_import", kCheckImport, &run_check_import_tool));
  tool_router_add_route(preflight, make_entry("check_dependency", kCheckDependency, &run_check_dependency_tool));
  tool_router_add_route(preflight, make_entry("placement", kPlacement, &run_placement_route));
  tool_router_add_route(preflight,
                        make_entry("explain_dependency", kExplainDependency, &run_explain_dependency_tool));
  tool_router_add_route(preflight, make_entry("would_create_cycle", kWouldCreateCycle, &run_would_create_cycle_tool));

  return tool_router_merge(std::move(table), std::move(preflight));
}

}  // namespace velkor::mcp
