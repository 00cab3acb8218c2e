/*
 * Marks up a graph that is already built, by flagging the edges that match rule violations or by
 * moving nodes under new layer nodes. Highlighting turns each node into a pair of package and
 * module, taken from its path or else from its label and ancestors, and then tests each edge by
 * the pairs at its two ends. Grouping first decides whether the layer nodes stand at the top or
 * inside a single package, then creates them and changes the parents of the matching nodes.
 */
#include "core/visualization/violation_highlighting.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/visualization/layer_lookup.h"

namespace velkor::visualization {

using RuleEndpoint = std::pair<std::string, std::string>;

// The label before its first " (".
static std::string_view label_piece(const NodeData& node) {
  // "Leaf (1)" gives "Leaf"; a label without " (" is used whole. The result is a view into the
  // node's own label.
  std::string_view label = node.label;
  const std::size_t at = label.find(" (");
  return at == std::string_view::npos ? label : label.substr(0, at);
}

// Returns package and module. A path is split at its first double colon, so app::net::client gives
// app and net::client, and a path without one is all package.
static RuleEndpoint node_endpoint(const NodeData& node,
                                  const std::unordered_map<std::string_view, const NodeData*>& by_id) {
  if (node.path) {
    const std::string_view path = *node.path;
    const std::size_t at = path.find("::");
    if (at == std::string_view::npos) return {std::string(path), std::string()};
    return {std::string(path.substr(0, at)), std::string(path.substr(at + 2))};
  }
  if (!node.parent) return {std::string(label_piece(node)), std::string()};
  // Up to the top, collecting the pieces below it bottom up. The walk takes
  // at most one step per node, so a parent loop ends it like a missing id.
  std::vector<std::string_view> pieces{label_piece(node)};
  const NodeData* current = &node;
  for (std::size_t steps = 0; steps <= by_id.size(); ++steps) {
    // current has a parent on each pass, since a node without one has already led to a return.
    auto up = by_id.find(*current->parent);
    if (up == by_id.end()) break;
    current = up->second;
    if (!current->parent) {
      // For Leaf under Mid under Top the pieces are Leaf, Mid. Read backwards they give the module
      // Mid::Leaf, with Top as the package.
      std::string module;
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (it != pieces.rbegin()) module += "::";
        module += *it;
      }
      return {std::string(label_piece(*current)), std::move(module)};
    }
    pieces.push_back(label_piece(*current));
  }
  // Reached through an unknown parent id or a parent loop. The pieces collected so far are
  // dropped, and the node counts as a package named by its own label.
  return {std::string(label_piece(node)), std::string()};
}

void highlight_violations(VisualGraph& graph, std::span<const validation::RuleViolation> violations) {
  if (graph.edges.empty() || graph.nodes.empty()) return;
  std::unordered_map<std::string_view, const NodeData*> by_id;
  for (const Node& node : graph.nodes) by_id.insert_or_assign(node.data.id, &node.data);
  std::unordered_map<std::string_view, RuleEndpoint> endpoints;
  // This needs a second pass, because a parent may stand after its child in the list and by_id has
  // to be complete first. Of nodes with the same id, the last one counts in both maps.
  for (const Node& node : graph.nodes) endpoints.insert_or_assign(node.data.id, node_endpoint(node.data, by_id));

  const std::vector<validation::RuleViolation> list(violations.begin(), violations.end());
  // A node that stands for a whole package (empty module part) matches
  // every violation of that package, so collapsed views still show them.
  for (Edge& edge : graph.edges) {
    auto from = endpoints.find(edge.data.source);
    auto to = endpoints.find(edge.data.target);
    if (from == endpoints.end() || to == endpoints.end()) continue;
    if (!validation::edge_matches_violation(from->second.first, from->second.second, to->second.first,
                                            to->second.second, list)) {
      continue;
    }
    edge.data.violation = true;
    // An empty class string is treated like an absent one, so the result gets no leading space.
    if (!edge.classes || edge.classes->empty()) {
      edge.classes = "violation";
    } else {
      *edge.classes += " violation";
    }
  }
}

// The fallback is the full label, including the part from " (" on that label_piece would cut off.
static const std::string& node_key(const NodeData& node) { return node.path ? *node.path : node.label; }

VisualGraph group_nodes_by_layers(VisualGraph graph, std::span<const Layer> layers) {
  if (layers.empty()) return graph;

  // Inner mode: a workspace that is one package whose layers name its
  // modules groups those modules inside the package node.
  std::optional<std::string> inner_parent;
  const Node* top = nullptr;
  std::size_t top_count = 0;
  for (const Node& node : graph.nodes) {
    if (!node.data.parent) {
      ++top_count;
      top = &node;
    }
  }
  // With app alone at the top and layers for app::ui and app::db, the layer nodes go inside app.
  // If a layer names app itself, app is the member and moves under that layer.
  if (top_count == 1 && top->data.node_type != kGroupNodeType &&
      find_layer_for_module(node_key(top->data), layers) == nullptr &&
      module_contains_layer_path(node_key(top->data), layers)) {
    inner_parent = top->data.id;
  }

  std::vector<Node> nodes;
  std::unordered_map<std::string, std::string> layer_node_ids;
  // Each layer gets a node, even if nothing will be placed under it. The id comes from the
  // position, so two layers of one name have different ids, while the lookup by name keeps the
  // later one.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    Node layer_node;
    layer_node.data.id = "layer_" + std::to_string(i);
    layer_node.data.label = layers[i].name;
    layer_node.data.parent = inner_parent;
    layer_node.data.layer = layers[i].name;
    layer_node.data.expanded = true;
    layer_node.data.node_type = kLayerNodeType;
    layer_node.classes = "layer";
    layer_node_ids.insert_or_assign(layers[i].name, layer_node.data.id);
    nodes.push_back(std::move(layer_node));
  }

  for (Node& node : graph.nodes) {
    // Members are the direct children of inner_parent or, without it, the top nodes. Deeper nodes
    // keep their parent and so move along with it.
    const bool member = inner_parent ? node.data.parent == inner_parent : !node.data.parent;
    if (!member) continue;
    const Layer* layer = find_layer_for_module(node_key(node.data), layers);
    // A member that fits no layer keeps its parent and stays beside the layer nodes.
    if (layer == nullptr) continue;
    auto id = layer_node_ids.find(layer->name);
    if (id == layer_node_ids.end()) continue;
    node.data.parent = id->second;
    node.data.layer = layer->name;
  }
  // The old nodes follow the layer nodes in their old order, so in inner mode a layer node stands
  // before the package that is its parent.
  for (Node& node : graph.nodes) nodes.push_back(std::move(node));
  graph.nodes = std::move(nodes);
  return graph;
}

}  // namespace velkor::visualization
