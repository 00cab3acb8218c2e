#pragma once
// Tying a visual graph to the configured architecture: marking the edges
// that a dependency rule forbids, and grouping nodes under one node per
// layer.
//
// For the rule check every node stands for a (package, module) pair, its
// rule endpoint: a node with a path splits it at the first "::"
// (app::net::client -> app, net::client; app -> app, ""; a group's "ws:"
// key is its package part). A node without a path takes its label cut
// before " (" ("Core (3)" -> Core) and, below a top node, the pieces of its
// ancestors: the top's piece is the package, the pieces below it, top
// down, the module.

#include <span>
#include <vector>

#include "config/config_file.h"
#include "core/validation/violation.h"
#include "core/visualization/visual_graph.h"

namespace velkor::visualization {

// Sets `violation` on every edge between two nodes whose endpoints one of
// the violations names, and appends the class "violation" to it.
void highlight_violations(VisualGraph& graph, std::span<const validation::RuleViolation> violations);

// Adds one node per layer ("layer_0", "layer_1", ... in layer order, in
// front of all other nodes) and moves the member nodes that lie in a layer
// under its node. The members are the top nodes, or, when the graph has a
// single top package or module whose key lies above the layers' paths
// without being in a layer itself, that node's children; the layer nodes
// then sit inside it too. With two layers of one name, members move under
// the later one.
VisualGraph group_nodes_by_layers(VisualGraph graph, std::span<const Layer> layers);

}  // namespace velkor::visualization
