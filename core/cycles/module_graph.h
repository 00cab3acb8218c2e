#pragma once
// The graphs of the cycle analysis, built from the block tree, and their
// strongly connected components.
//
// A module's path is its parent's path + "::" + its name, starting at the
// package name. References that name the own package with a module path
// give module edges (p::a -> p::b); references to another package of the
// workspace give package edges. External references give nothing.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cycles/snarvel.h"
#include "model/building_block.h"

namespace velkor::cycles {

struct ModuleGraphEdge {
  std::string target;
  LocationList references;  // locations of the references behind the edge
  TextList texts;           // their statement texts, entry for entry (may be empty)

  bool operator==(const ModuleGraphEdge&) const = default;
};

// Source path -> outgoing edges. A source without an entry has none.
using ModuleGraph = std::unordered_map<std::string, std::vector<ModuleGraphEdge>>;
using NodeSet = std::unordered_set<std::string>;

// The package names of the roots, each also with '-' written as '_'.
NodeSet package_name_set(const std::vector<BuildingBlock>& roots);

// Every module path below the package, and the edges between them. Each
// module's edges are sorted by target; a later block with the same module
// path replaces the earlier one's edges.
std::pair<NodeSet, ModuleGraph> collect_package_modules(const BuildingBlock& package,
                                                        const NodeSet& package_set);

// The package's edges to other packages of the workspace, one per target as
// the references write it, sorted by target.
std::vector<ModuleGraphEdge> collect_cross_package_edges(const BuildingBlock& package,
                                                         const NodeSet& package_set);

// Every module-level (from, to) pair of the workspace, one per reference
// (repeats kept), in walk order: packages in tree order, blocks depth-first,
// references in stored order. A reference to another package without a
// module path points at the package itself.
std::vector<std::pair<std::string, std::string>> collect_module_edges(const std::vector<BuildingBlock>& roots);

// Components of the graph over `nodes`, Tarjan's algorithm with nodes and
// successors in byte order; each component sorted, components in the order
// their roots finish (a component comes after every one it has an edge
// into). Single nodes are components too. Edges to non-nodes are ignored.
std::vector<std::vector<std::string>> tarjan_scc(const ModuleGraph& graph, const NodeSet& nodes);

namespace detail {

struct Csr;  // graph_core.h

// The edges of `graph` among `names` (sorted, no repeats) in compressed
// form over their positions: each name's successors inside `names`, sorted,
// without repeats. Edges to other targets are left out.
Csr successor_lists(const ModuleGraph& graph, std::span<const std::string_view> names);

}  // namespace detail

}  // namespace velkor::cycles
