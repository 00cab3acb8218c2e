/*
 * Cuts a built graph down either to the part that lies on circular dependencies or by the shown
 * flags of a view tree. Both passes work out a set of node ids before they rebuild the node list,
 * so they drop no node that a kept edge needs, and what is kept stays in order. Hiding goes from
 * the tree to labels, from labels to nodes by path, and from there down the parent links. The
 * lookups at the end walk the tree by plain names instead of labels.
 */
#include "core/visualization/view_filters.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/visualization/circle_highlighting.h"
#include "model/text_split.h"

namespace velkor::visualization {

void keep_only_circular(VisualGraph& graph, std::span<const cycles::CircularDependency> snarvels) {
  const CircleIndex index = build_circle_index(graph.nodes, snarvels);
  std::vector<Edge> kept;
  for (Edge& edge : graph.edges) {
    if (is_circular_edge(index, edge)) kept.push_back(std::move(edge));
  }
  graph.edges = std::move(kept);

  // These views point into graph.nodes, so the nodes may not be moved until the last walk is done.
  // needed owns its strings and can still be used while they move.
  std::unordered_map<std::string_view, std::string_view> parent_of;
  for (const Node& node : graph.nodes) {
    if (node.data.parent) parent_of.emplace(node.data.id, *node.data.parent);
  }
  // Each endpoint and its ancestors; a walk stops at the first id already
  // needed, and never takes more steps than there are parents, so a parent
  // loop in a hand-made graph cannot keep it going.
  std::unordered_set<std::string> needed;
  // Stopping at a known id loses nothing, since the walk that added it went on to its ancestors.
  // With a and b both under app, the walk from b ends at app.
  auto need = [&](const std::string& start) {
    if (!needed.insert(start).second) return;
    std::string_view id = start;
    for (std::size_t steps = 0; steps < parent_of.size(); ++steps) {
      auto up = parent_of.find(id);
      if (up == parent_of.end()) return;
      if (!needed.emplace(up->second).second) return;
      id = up->second;
    }
  };
  for (const Edge& edge : graph.edges) {
    need(edge.data.source);
    need(edge.data.target);
  }
  // Nodes are taken in graph order, not in the order of the walks. Without a circular edge needed
  // is empty, and the graph ends up with no nodes either.
  std::vector<Node> nodes;
  for (Node& node : graph.nodes) {
    if (needed.contains(node.data.id)) nodes.push_back(std::move(node));
  }
  graph.nodes = std::move(nodes);
}

// Pre-order with an explicit stack: a view tree is as deep as the
// workspace, and that depth is the input's to decide.
std::vector<std::string> collect_hidden_labels(const std::vector<ShownBuildingBlock>& tree) {
  struct Visit {
    const ShownBuildingBlock* node;
    std::optional<std::string> prefix;
  };
  std::vector<std::string> labels;
  std::vector<Visit> stack;
  // Pushed in reverse because the last entry comes out first: of app and core, core goes in first
  // and app is visited first.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) stack.push_back({&*it, std::nullopt});
  while (!stack.empty()) {
    Visit visit = std::move(stack.back());
    stack.pop_back();
    const ShownBuildingBlock& node = *visit.node;
    std::string label;
    if (node.is_workspace) {
      label = "ws:" + node.name;
    } else if (visit.prefix) {
      label = *visit.prefix + "::" + node.name;
    } else {
      label = node.name;
    }
    // Only the node's own flag counts here. A shown child of a hidden parent is visited but not
    // listed; hide_view_blocks removes it through the graph's parent links.
    if (!node.shown) labels.push_back(label);
    const std::optional<std::string> child_prefix = node.is_workspace ? visit.prefix : std::optional(label);
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back({&*it, child_prefix});
  }
  return labels;
}

VisualGraph hide_view_blocks(VisualGraph graph, const std::vector<ShownBuildingBlock>& tree) {
  if (tree.empty()) return graph;
  const std::vector<std::string> labels = collect_hidden_labels(tree);
  if (labels.empty()) return graph;
  // The set holds views into labels, which has to stay alive and unchanged while the set is in
  // use.
  const std::unordered_set<std::string_view> hidden_labels(labels.begin(), labels.end());

  // The hidden nodes, then everything below them: the closure over the
  // children lists, one visit per node.
  std::unordered_map<std::string_view, std::vector<std::string_view>> children_of;
  for (const Node& node : graph.nodes) {
    if (node.data.parent) children_of[*node.data.parent].push_back(node.data.id);
  }
  std::unordered_set<std::string_view> hidden;
  std::vector<std::string_view> pending;
  for (const Node& node : graph.nodes) {
    // A node without a path cannot match a label and goes only as a descendant of a hidden one.
    // The insert check queues a repeated id once.
    if (node.data.path && hidden_labels.contains(*node.data.path) && hidden.insert(node.data.id).second) {
      pending.push_back(node.data.id);
    }
  }
  // An id is queued only when it is new to hidden, so a parent loop comes to an end as well.
  while (!pending.empty()) {
    const std::string_view id = pending.back();
    pending.pop_back();
    auto children = children_of.find(id);
    if (children == children_of.end()) continue;
    for (std::string_view child : children->second) {
      if (hidden.insert(child).second) pending.push_back(child);
    }
  }
  // A hidden label may belong to a block that has no node in this graph, for instance one below a
  // collapsed node.
  if (hidden.empty()) return graph;

  VisualGraph out;
  for (const Edge& edge : graph.edges) {
    if (!hidden.contains(edge.data.source) && !hidden.contains(edge.data.target)) out.edges.push_back(edge);
  }
  for (const Node& node : graph.nodes) {
    if (!hidden.contains(node.data.id)) out.nodes.push_back(node);
  }
  return out;
}

// A workspace node counts as a level under its plain name: app below ws is reached by the segments
// ws and app, although its label is just app. No segments give null. The result points into tree
// and is valid only as long as that is.
const ShownBuildingBlock* find_shown_block(const std::vector<ShownBuildingBlock>& tree,
                                           std::span<const std::string_view> segments) {
  const std::vector<ShownBuildingBlock>* level = &tree;
  const ShownBuildingBlock* found = nullptr;
  for (std::string_view segment : segments) {
    if (found != nullptr && found->children.empty()) return nullptr;
    found = nullptr;
    for (const ShownBuildingBlock& node : *level) {
      if (node.name == segment) {
        found = &node;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    level = &found->children;
  }
  return found;
}

// Looks at presence alone, so a hidden block exists too.
bool shown_block_exists(const std::vector<ShownBuildingBlock>& tree, std::string_view path) {
  const std::vector<std::string_view> segments = collect_split_segments(path, "::");
  return find_shown_block(tree, segments) != nullptr;
}

// Reads the flag of the block itself and not those of its ancestors. A block that a non-empty tree
// does not list counts as hidden here, while hide_view_blocks keeps such a node unless an ancestor
// is hidden.
bool is_block_shown(const std::vector<ShownBuildingBlock>& tree, std::string_view path) {
  if (tree.empty()) return true;
  const std::vector<std::string_view> segments = collect_split_segments(path, "::");
  const ShownBuildingBlock* node = find_shown_block(tree, segments);
  return node != nullptr && node->shown;
}

}  // namespace velkor::visualization
