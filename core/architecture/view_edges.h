#pragma once
// The parts of an architecture summary that come straight from the block
// tree and the configuration: a rule as two texts, the dependencies between
// packages, and, for one package, the modules a view shows with the
// dependencies between them.
//
// A view shows a package's modules down to a depth: with depth 1 only the
// modules right below the package (shop::cart), with depth 2 also their
// children (shop::cart::totals). A module edge whose end is hidden is lifted
// to the nearest shown ancestor, so with depth 1 the reference
// shop::cart::totals -> shop::tax::rates is drawn as cart -> tax.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "model/block_lookup.h"
#include "model/building_block.h"

namespace velkor::architecture {

// One allowed dependency as the summary prints it.
struct RuleView {
  std::string from;
  std::string to;
  std::optional<std::string> description;

  bool operator==(const RuleView&) const = default;
};

// `from` depends on `to`; both package names.
struct PackageEdge {
  std::string from;
  std::string to;

  bool operator==(const PackageEdge&) const = default;
  auto operator<=>(const PackageEdge&) const = default;
};

// One module line of a package: its path below the package ("cart::totals",
// the package name left out) and its own line count.
struct ModuleView {
  std::optional<std::uint64_t> lines_of_code;
  std::string path;

  bool operator==(const ModuleView&) const = default;
};

// A dependency between two modules of one package, paths as in ModuleView.
struct ModuleEdge {
  std::string from;
  std::string to;

  bool operator==(const ModuleEdge&) const = default;
};

// A node path: a package name (or "ws:" + a group's name) followed by the
// names of the blocks below it.
using NodePath = std::vector<std::string>;

// What decides the contents of a view once its top-level blocks are chosen.
struct ViewFilter {
  std::vector<NodePath> deselected_nodes;  // hides each node and everything below it
  std::set<NodePath> expanded_nodes;       // opens a node beyond the depth
  std::uint32_t depth = 0;                 // module levels shown below a package
  bool cross_packages = true;              // collect package edges
  bool local = true;                       // keep module edges
};

// Each side as its layer name, else its workspace path joined with "::",
// else "*"; the description copied.
RuleView rule_selector_text(const DependencyRule& rule);

// The package-to-package dependencies of the workspace, read from the blocks
// below each package (never the package block's own references). Package
// names match with '-' and '_' alike: a reference to my_lib counts for the
// package my-lib. Sorted by from, then to, each pair once, no self pairs.
std::vector<PackageEdge> collect_package_edges(const std::vector<BuildingBlock>& roots);

// The package's visible modules in segment order (a module directly before
// its subtree) and, unless `filter.local` is off at the caller, its module
// edges sorted by from, then to.
struct PackageModuleView {
  std::vector<ModuleView> modules;
  std::vector<ModuleEdge> module_edges;
};
PackageModuleView build_package_module_view(const BuildingBlock& package, const ViewFilter& filter,
                                            const ModulePathSet& packages);

// The first layer (configuration order) with a one-segment workspace path
// equal to `package`, bytes compared exactly; longer paths place nothing.
std::optional<std::string> layer_of_package(std::string_view package, const std::vector<Layer>& layers);

// Whether the module named by the package followed by `module_segments` is
// shown. A deselected node path that is a prefix hides it; otherwise every
// proper prefix must lie within the depth or be expanded. An expanded
// package also opens a module named like the package (pkg::pkg) one level
// further.
bool module_visible_at_depth(const ViewFilter& filter, std::string_view package,
                             const std::vector<std::string>& module_segments);

// The first `n` segments of `segments` when that prefix is in `set`.
std::optional<NodePath> path_prefix_in_set(const std::set<NodePath>& set, const NodePath& segments, std::size_t n);

}  // namespace velkor::architecture
