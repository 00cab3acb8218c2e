/*
 * Turns each dependency rule into "allowed" edges between the graph's nodes.
 * add_allowed_rule_edges builds the lookup maps once, resolves both selectors of a rule to node
 * ids through them, and pairs the ids up. New edges are gathered apart and appended after the last
 * rule, behind the edges the graph already had.
 */
#include "core/visualization/allowed_rule_edges.h"

#include <unordered_set>
#include <utility>

#include "core/visualization/layer_lookup.h"

namespace velkor::visualization {

bool path_within_segments(std::string_view module_path, const ModulePath& workspace_path) {
  return workspace_path_matches(module_path_segments(module_path), workspace_path);
}

// The path is preferred because it is what layers and path selectors are matched against; the
// label stands in for nodes without one.
static const std::string& node_key(const NodeData& node) { return node.path ? *node.path : node.label; }

SelectorMaps build_selector_maps(std::span<const Node> nodes, std::span<const Layer> layers) {
  SelectorMaps maps;
  for (const Node& node : nodes) {
    maps.parent_of.insert_or_assign(node.data.id, node.data.parent);
    // Each node gets an entry, holding null when it lies in no layer.
    maps.layer_of.insert_or_assign(node.data.id, layer_name_for_module(node_key(node.data), layers));
    if (node.data.node_type == kLayerNodeType && node.data.layer) {
      maps.layer_node_of.insert_or_assign(*node.data.layer, node.data.id);
    }
  }
  return maps;
}

std::vector<std::string> resolve_selector_nodes(const DependencySelector& selector, std::span<const Node> nodes,
                                                const SelectorMaps& maps) {
  std::vector<std::string> candidates;
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& id) {
    if (seen.insert(id).second) candidates.push_back(id);
  };
  if (selector.layer) {
    auto layer_node = maps.layer_node_of.find(*selector.layer);
    // The layer's own node stands for the whole layer, so its members are not selected beside it.
    if (layer_node != maps.layer_node_of.end()) return {layer_node->second};
    for (const Node& node : nodes) {
      auto layer = maps.layer_of.find(node.data.id);
      // selector.layer is set in this branch, so a node with a null layer can never compare equal.
      if (layer != maps.layer_of.end() && layer->second == selector.layer) add(node.data.id);
    }
  } else if (selector.workspace_path) {
    for (const Node& node : nodes) {
      if (path_within_segments(node_key(node.data), *selector.workspace_path)) add(node.data.id);
    }
  }
  // A selected package and its selected modules are one selection: only
  // the package gets edges.
  std::vector<std::string> outermost;
  for (const std::string& id : candidates) {
    auto parent = maps.parent_of.find(id);
    // Only the direct parent is looked up, which is enough for an unbroken chain: with app,
    // app::ui and app::ui::panel selected, the last two each have a selected parent and only app
    // stays. The test needs the finished set, hence the second pass.
    if (parent == maps.parent_of.end() || !parent->second || !seen.contains(*parent->second)) {
      outermost.push_back(id);
    }
  }
  return outermost;
}

Edge new_allowed_edge(std::string id, std::string source, std::string target) {
  Edge edge;
  edge.data.id = std::move(id);
  edge.data.source = std::move(source);
  edge.data.target = std::move(target);
  edge.data.count = 1;
  edge.data.weight = 4.0f;
  edge.data.allowed_by_rule = true;
  edge.classes = "allowed";
  return edge;
}

VisualGraph add_allowed_rule_edges(VisualGraph graph, std::span<const DependencyRule> rules,
                                   std::span<const Layer> layers) {
  if (rules.empty()) return graph;
  const SelectorMaps maps = build_selector_maps(graph.nodes, layers);
  // Seeded with the existing edge ids, so one set guards against both those and repeats among the
  // new edges.
  std::unordered_set<std::string> ids;
  for (const Edge& edge : graph.edges) ids.insert(edge.data.id);

  // Ids name the pair, so one pair is added once however many rules allow
  // it, and never over an edge the graph already has under that id.
  std::vector<Edge> added;
  auto add = [&](const std::string& source, const std::string& target) {
    std::string id = "allowed_edge_" + source + "_" + target;
    if (!ids.insert(id).second) return;
    added.push_back(new_allowed_edge(std::move(id), source, target));
  };
  for (const DependencyRule& rule : rules) {
    const std::vector<std::string> from = resolve_selector_nodes(rule.from, graph.nodes, maps);
    // A rule from a selection to itself allows each node its own insides,
    // drawn as a loop; it never links two nodes of the selection.
    if (rule.from == rule.to) {
      for (const std::string& x : from) add(x, x);
      continue;
    }
    const std::vector<std::string> to = resolve_selector_nodes(rule.to, graph.nodes, maps);
    for (const std::string& x : from) {
      for (const std::string& y : to) {
        // Two different selectors can still share a node. From {a, b} to {b, c} this gives a to b,
        // a to c and b to c, but no loop on b.
        if (x != y) add(x, y);
      }
    }
  }
  for (Edge& edge : added) graph.edges.push_back(std::move(edge));
  return graph;
}

}  // namespace velkor::visualization
