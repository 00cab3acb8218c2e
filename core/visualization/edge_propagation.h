#pragma once
// Edge propagation: dependencies between modules that a view does not show
// become edges between the nearest nodes that it does show.
//
// Every reference below every package is lifted at both ends: to the node
// of its module path, else of the nearest shown ancestor, else of the
// package's group. For example, with packages A and B collapsed, the
// reference A::x -> B::y::z gives one edge from A's node to B's node, of
// class "propagated-dependency". A lift is dropped when both ends land on
// one node, when one end lies inside the other, when the source module is
// shown itself and the target is nested (the direct module edges cover
// that), and when a direct edge from the same source node already carries
// the reference.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/visualization/visual_graph.h"
#include "model/block_lookup.h"
#include "model/building_block.h"

namespace velkor::visualization {

// Lookups of one propagation run.
struct PropagationIndex {
  // Node keys and labels (cut by strip_label_suffix) -> node id. Nested
  // nodes are entered after top nodes, so they win a shared key.
  std::unordered_map<std::string, std::string> node_by_key;
  std::unordered_map<std::string, std::string> parent_by_id;
  // A group's package names, as written and with '-'/'_' swapped -> its
  // "ws:" key.
  std::unordered_map<std::string, std::string> group_by_package;
};

PropagationIndex build_propagation_index(const std::vector<BuildingBlock>& roots, const VisualGraph& graph);

// What the walk below a package needs besides the index.
struct PropagationScope {
  const PropagationIndex* index = nullptr;
  const ModulePathSet* packages = nullptr;
  std::uint64_t depth = 0;
  const std::set<std::string>* expanded_nodes = nullptr;
  bool cross_packages = false;
  bool local = false;
};

// The propagated edges only; the caller appends them. Ids come from `ids`
// as edges are built, so dropped edges leave gaps. With `deduplicate`,
// edges of one (source, target) are merged into the first.
std::vector<Edge> propagate_edges(const std::vector<BuildingBlock>& roots, const VisualGraph& graph,
                                  std::uint64_t depth, const std::set<std::string>& expanded_nodes,
                                  bool cross_packages, bool local, bool deduplicate, IdCounter& ids);

// The edges of `block` and everything below it, in walk order: a block's
// references before its children's. `parent_path` is the path above it.
void collect_propagated_edges(const BuildingBlock& block, std::string_view package, std::string_view parent_path,
                              const PropagationScope& scope, std::vector<Edge>& out, IdCounter& ids);

std::optional<Edge> build_propagated_edge(std::string_view source_path, const DependencyReference& reference,
                                          ReferenceClass reference_class, const PropagationIndex& index,
                                          IdCounter& ids);

// The shown node that stands for `path`, or none.
std::optional<std::string> resolve_visible_node(std::string_view path, const PropagationIndex& index);

// Whether `candidate` is a parent, grandparent, ... of `node`.
bool is_proper_ancestor(std::string_view candidate, std::string_view node, const PropagationIndex& index);

// The package segment with '_' written as '-': my_pkg::io_util -> my-pkg::io_util.
std::string dash_package_segment(std::string_view text);

// The label before its last " (": "core (12 modules)" -> "core".
std::string_view strip_label_suffix(std::string_view label);

}  // namespace velkor::visualization
