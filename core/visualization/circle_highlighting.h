#pragma once
// Which edges of a visual graph lie on a circular dependency.
//
// Snarvels speak of module paths, the graph of node ids that may stand for
// a whole package or module. An edge is circular when its source node's
// path contains the from end and its target node's path the to end of one
// pair taken from a snarvel, "contains" meaning equal to it or above it at
// a "::" boundary. With the pair app::a -> core::b:
//   node app  -> node core      circular
//   node app::a -> node core::b circular
//   node app::a::inner -> core  not circular (the node lies below the end)
//   node app::ab -> core        not circular (no "::" boundary)
// Every path is compared with '-' written as '_' on both sides.

#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cycles/snarvel.h"
#include "core/visualization/visual_graph.h"

namespace velkor::visualization {

struct CircleIndex {
  // From the snarvels in order: each one's edges inside it, or, when it
  // lists none, the consecutive steps of its representative loop.
  std::vector<std::pair<std::string, std::string>> circle_edge_pairs;
  // node id -> node path; nodes without a path are left out.
  std::unordered_map<std::string, std::string> node_path_index;
};

CircleIndex build_circle_index(std::span<const Node> nodes, std::span<const cycles::CircularDependency> snarvels);

bool is_circular_edge(const CircleIndex& index, const Edge& edge);

// Sets `circular` on every edge that is_circular_edge accepts; other edges
// keep their flag.
void mark_circular_edges(VisualGraph& graph, std::span<const cycles::CircularDependency> snarvels);

}  // namespace velkor::visualization
