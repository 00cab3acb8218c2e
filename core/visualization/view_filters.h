#pragma once
// Thinning a visual graph for a view: only its circular part, or without
// the blocks that a view tree hides.
//
// A tree node's label is its node key: "ws:" and its name for a workspace
// node; otherwise its name, behind "<prefix>::" when it has a prefix. A node
// hands its label down as its children's prefix, except a workspace node,
// which hands down the prefix it got (package keys carry no group name):
//   ws (workspace) -> app -> net    labels "ws:ws", "app", "app::net"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cycles/snarvel.h"
#include "core/validation/shown_block.h"
#include "core/visualization/visual_graph.h"

namespace velkor::visualization {

using validation::ShownBuildingBlock;

// Keeps the edges on a circular dependency (is_circular_edge) and the nodes
// they need: their endpoints and all their ancestors. Order and ids stay.
void keep_only_circular(VisualGraph& graph, std::span<const cycles::CircularDependency> snarvels);

// The labels of the tree nodes whose `shown` is false, each node before its
// children.
std::vector<std::string> collect_hidden_labels(const std::vector<ShownBuildingBlock>& tree);

// Removes the nodes whose key is a hidden label, everything below them and
// every edge that touches any of them.
VisualGraph hide_view_blocks(VisualGraph graph, const std::vector<ShownBuildingBlock>& tree);

// The node reached by following `segments` from the top list, taking the
// first exact name match at each level; null when there is none.
const ShownBuildingBlock* find_shown_block(const std::vector<ShownBuildingBlock>& tree,
                                           std::span<const std::string_view> segments);

bool shown_block_exists(const std::vector<ShownBuildingBlock>& tree, std::string_view path);

// True for any path of an empty tree; otherwise the node's `shown`, false
// when the tree has no node at the path.
bool is_block_shown(const std::vector<ShownBuildingBlock>& tree, std::string_view path);

}  // namespace velkor::visualization
