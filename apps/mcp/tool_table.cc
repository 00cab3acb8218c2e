/*
 * Holds the fixed table that ties each tool name to its advertised description and to the
 * ToolMethod that reads arguments and runs the body. Callers list the rows through tool_specs,
 * pick one with find_tool and call its method, or turn a row into a full definition with
 * tool_definition. The table is constant data, so the pointers and views handed out stay valid for
 * the whole run. Order and naming are verified while compiling, because the lookup depends on the
 * order.
 */
#include "apps/mcp/tool_table.h"

#include <algorithm>
#include <string>

#include "apps/mcp/tools_architecture.h"
#include "apps/mcp/tools_preflight.h"
#include "apps/mcp/tools_validation.h"
#include "model/internal_error.h"

namespace velkor::mcp {

// The descriptions, each exactly as advertised (the dashes are em dashes).
static constexpr std::string_view kFindCircularDependencies =
    "Find circular dependencies in a codebase. Returns a markdown summary of each cycle; snarvels include a ranked "
    "cut list \u2014 the fewest edges to remove to dissolve the snarvel, each with the exact import statements "
    "(file:line) behind it \u2014 and the symbols worth moving into a module below their importers, so the report is "
    "a complete refactoring plan.";
// Adjacent literals are joined with nothing between them, so each piece but the last ends in its
// own space. The backticked `validate` is a tool name inside plain text: renaming that tool means
// editing this by hand, as the compiler does not check it.
static constexpr std::string_view kValidateRules =
    "Rule check only: validate workspace dependencies against the architectural rules in velkor.json. Returns a "
    "markdown summary with file:line evidence for any violations. Prefer `validate` to check rules and cycles "
    "together.";
static constexpr std::string_view kValidate =
    "Validate the whole workspace: rule violations (velkor.json) and circular dependencies, with file:line evidence. "
    "Pass `since` (a git ref like `HEAD`) to report only the issues the working tree added on top of it \u2014 use "
    "after a change to see what it broke, ignoring pre-existing issues.";
// The tests compare the opening words and the quoted "Between packages" example, so rewording
// either one needs a matching change there.
static constexpr std::string_view kArchitecture =
    "Return a compact markdown summary of a workspace's architecture (layers, rules, packages, package-level edges), "
    "ending with the available views. Pass `depth` to drill into modules, or `view` to scope it to one view (e.g. a "
    "feature area, or \"Between packages\"). Use before making structural changes to understand where code belongs.";
static constexpr std::string_view kSuggestLayers =
    "Infer a layered architecture from the actual package dependency graph: proposed layers, rules for the observed "
    "dependencies only, and per-package evidence. Read-only. Use when a workspace has no velkor.json yet, and show "
    "the proposal to the user before writing it into velkor.json.";
// Unlike `suggest_layers`, which is advertised as read-only, this text announces a write to the
// config, and it spells out for the client what may be appended.
static constexpr std::string_view kDeclareDependency =
    "Record a dependency that has no import, so the scanners cannot see it, in the config's `dependencies` list: an "
    "HTTP or gRPC call to another service, a message queue or event bus, a handler looked up by name. Then the "
    "graph, cycle checks, rules, `context` and `architecture` include it. `from` is the module that depends, `to` "
    "the module it depends on: file paths relative to the workspace root or `pkg::module` names, both in the same "
    "language. Both ends are checked against the scan before anything is written; names that match no block are "
    "refused with the reason. Only appends to `dependencies`, never changes layers or rules. Declare only what you "
    "found in the code (the client call, the topic name, the event).";
// Names two values for `direction`; the parser also takes "both", which is what leaving it out
// means.
static constexpr std::string_view kContext =
    "One block's full context in a single call: its layer and allowed neighbourhood from the rules, its actual "
    "incoming/outgoing dependencies, its transitive dependents (blast radius), and whether it sits in a cycle. "
    "`node` is a `pkg::module` name or a file path relative to the workspace root. Pass `direction` (`incoming` or "
    "`outgoing`) to get only one side. Use before changing a module to see what it touches and what depends on it.";
// DENIED is a verdict and not a failure: such a result has its error flag clear, so a client has
// to read the text to notice it.
static constexpr std::string_view kCheckImport =
    "Preflight an import/dependency BEFORE writing it: one verdict combining the architectural rule check "
    "(velkor.json) and the circular-dependency check. `from`/`to` accept file paths relative to the workspace root "
    "or `pkg::module` names. Cheap \u2014 call it for every new or changed import; if it returns DENIED, choose a "
    "different design instead of adding the edge.";
// This text and those of `validate_rules` and `would_create_cycle` each describe half of a
// combined check and point to the tool that does both, so they should change together.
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
    "rules); use this when you only care about cycles.";// The table, in byte order of the names.
// A new row goes at its sorted place, comparing bytes: "check_dependency" precedes "check_import"
// because d is below i, and "validate" precedes "validate_rules" because a prefix sorts first. The
// first assertion below searches for neighbours where the left name is greater than or equal to
// the right one, which catches a wrong order and a duplicate alike.
static constexpr ToolSpec kTools[] = {
    {"architecture", kArchitecture, &kArchitectureTool},
    {"check_dependency", kCheckDependency, &kCheckDependencyTool},
    {"check_import", kCheckImport, &kCheckImportTool},
    {"context", kContext, &kContextTool},
    {"declare_dependency", kDeclareDependency, &kDeclareDependencyTool},
    {"explain_dependency", kExplainDependency, &kExplainDependencyTool},
    {"find_circular_dependencies", kFindCircularDependencies, &kFindCircularDependenciesTool},
    {"placement", kPlacement, &kPlacementTool},
    {"suggest_layers", kSuggestLayers, &kSuggestLayersTool},
    {"validate", kValidate, &kValidateTool},
    {"validate_rules", kValidateRules, &kValidateRulesTool},
    {"would_create_cycle", kWouldCreateCycle, &kWouldCreateCycleTool},
};

// Sorted with no name twice (the lookup is a binary search), and every name
// within the MCP naming rule.
static_assert(std::ranges::adjacent_find(kTools, std::ranges::greater_equal{}, &ToolSpec::name) == std::end(kTools),
              "kTools must be sorted by name, each name once");
// Calls the naming check at compile time, so a row named "bad name!" would stop the build.
static_assert(std::ranges::all_of(kTools, [](const ToolSpec& spec) { return is_valid_tool_name(spec.name); }),
              "a tool name breaks the MCP naming rule");

// The span refers to the table itself, not a copy, so its rows have the same addresses that
// find_tool returns.
std::span<const ToolSpec> tool_specs() { return kTools; }

// Returns the table's row, or nullptr when no name matches exactly. The search yields the first
// name not below the wanted one, which may be a different name: "validat" lands on "validate", and
// an empty name lands on "architecture".
const ToolSpec* find_tool(std::string_view name) {
  const ToolSpec* it = std::ranges::lower_bound(kTools, name, std::ranges::less{}, &ToolSpec::name);
  // The end check must stay in front: "zzz" is above all the names, and reading it->name there
  // would go past the table.
  return it != std::end(kTools) && it->name == name ? it : nullptr;
}

// Joins a row with the schema of its parameter type, which the method supplies from a cache.
Tool tool_definition(const ToolSpec& spec) {
  Result<SchemaRef> schema = spec.method->input_schema();
  if (!schema.ok()) {
    // A schema failure is independent of the call's arguments, so it is thrown as an internal
    // error naming the tool instead of being returned as a tool result.
    throw InternalError("Invalid input schema for tool `" + std::string(spec.name) + "`: " + schema.error());
  }
  return Tool{spec.name, spec.description, std::move(schema).value(), std::nullopt};
}

}  // namespace velkor::mcp
