#pragma once
// Declared dependencies: edges that no import shows (a network call, a
// queue, a generated client), listed under `dependencies` in the
// configuration file and added to the scanned tree as ordinary references,
// so that cycles, rules and reports treat them like imports.
//
// A declaration from web to billing-api::client via events becomes, on the
// root module of web, the reference
//   target "billing_api" (the package as the tree names it), module_path
//   "client", symbol "events", location {file "velkor.yaml", line 1,
//   line_text "declared: web -> billing-api::client via events"}.
// A declaration that cannot be placed does not fail the load; it comes back
// as a RejectedDeclaration with its reason.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "model/building_block.h"
#include "model/result.h"

namespace velkor {

// A declaration that was not added, as written, with the reason.
struct RejectedDeclaration {
  DeclaredDependency declaration;
  std::string reason;

  bool operator==(const RejectedDeclaration&) const = default;
};

}  // namespace velkor

namespace velkor::config {

// The block an endpoint names and the names leading to it from its package,
// as the tree spells them. `block` points into the tree it was resolved in
// and is valid while that tree is unchanged.
struct ResolvedEndpoint {
  std::vector<std::string> names;
  const BuildingBlock* block = nullptr;
};

// Every statement of a declared reference begins with this.
inline constexpr std::string_view kDeclaredStatementPrefix = "declared: ";

// Applies the configuration's declarations to a freshly scanned tree; their
// references name the configuration file found at `workspace` (velkor.yaml
// when there is none). Nothing happens without a configuration or without
// declarations.
std::vector<RejectedDeclaration> apply_config_declared_dependencies(std::vector<BuildingBlock>& roots,
                                                                    const std::filesystem::path& workspace,
                                                                    const ConfigFile* config);

// Applies each declaration in order; refusals keep that order. A
// declaration equal to a reference the block already has (same target,
// symbol and module path) is skipped silently.
std::vector<RejectedDeclaration> apply_declared_dependencies(std::vector<BuildingBlock>& roots,
                                                             const std::vector<DeclaredDependency>& declarations,
                                                             std::string_view source_file);

// The package is matched with '-' and '_' alike and must be unique; the
// segments below it match child names exactly. A lone package segment
// resolves to its root module (a child named lib, else main, else named
// like the package) when it has one. Errors: "empty path", "no package `x`",
// "more than one package is named `x`", "`billing::handlers` has no module
// `api-client`".
Result<ResolvedEndpoint> resolve_declared_endpoint(const std::vector<BuildingBlock>& roots,
                                                   const ModulePath& segments);

// The block reached by following `names` exactly, searching through group
// blocks (kind 0) in order; null when there is none.
BuildingBlock* find_block_mut_by_segments(std::vector<BuildingBlock>& blocks, const std::vector<std::string>& names);

// "\n## Declared dependencies not added\n" and one line per refusal
//   - web → billing::api: `to`: no package `billing`
// or the empty text for none.
std::string render_declared_dependency_problems(const std::vector<RejectedDeclaration>& rejected);

// Whether the reference was added from a declaration.
bool is_declared_reference(const DependencyReference& reference);

}  // namespace velkor::config
