/*
 * Condenses dependencies into one node per layer and one edge per ordered pair of layers. Both
 * builders place their nodes or packages in layers, sum the lines of each layer, total the
 * crossings in a sorted map and leave weights and ids to layer_edges. One reads the edges of a
 * finished graph and carries their marks over; the other counts references straight from the
 * blocks. All layer nodes must be made before the edges, because layer_edges looks up their ids by
 * name. Without layers both return an empty graph.
 */
#include "core/visualization/layer_graph.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/visualization/layer_lookup.h"

namespace velkor::visualization {

namespace {

// Totals of one ordered pair. The map creates it zeroed and unmarked on first use, so callers can
// add to it at once.
struct Aggregate {
  std::uint64_t count = 0;
  bool circular = false;
  bool violation = false;
};

using LayerPair = std::pair<std::string, std::string>;

// The id comes from the layer's position in the configuration, so reordering the layers changes
// the ids of nodes and edges.
Node layer_node(std::size_t index, const Layer& layer, std::uint64_t lines) {
  Node node;
  node.data.lines_of_code = lines;
  node.data.id = "layer_" + std::to_string(index);
  node.data.label = layer.name;
  node.data.layer = layer.name;
  node.data.node_type = kLayerNodeType;
  node.classes = "layer";
  return node;
}

// Edges of the aggregated pairs, in pair order (source layer name, then
// target layer name).
std::vector<Edge> layer_edges(const std::map<LayerPair, Aggregate>& aggregates,
                              const std::unordered_map<std::string, std::string>& layer_ids) {
  // With counts 2 and 8 the maximum is 8, and the weights are 2 / 8 * 5 + 1 = 2.25 and 6.0. If
  // every count is 0, the maximum is 0 as well, and the fixed 3.5 avoids dividing by it.
  std::uint64_t max = 1;
  if (!aggregates.empty()) {
    max = 0;
    for (const auto& [pair, aggregate] : aggregates) max = std::max(max, aggregate.count);
  }
  std::vector<Edge> edges;
  for (const auto& [pair, aggregate] : aggregates) {
    // at() throws for an unknown name. Both builders enter every layer first and take the pair
    // names from those same layers, so the lookup succeeds.
    const std::string& source = layer_ids.at(pair.first);
    const std::string& target = layer_ids.at(pair.second);
    // 1.0 for the lightest possible pair up to 6.0 for the heaviest; a marked
    // pair never drops below 2.0 so that its colour stays visible.
    float weight = max != 0 ? static_cast<float>(aggregate.count) / static_cast<float>(max) * 5.0f + 1.0f : 3.5f;
    // A circular pair with 1 of at most 10 references would weigh 1.5 and is raised to 2.0.
    if (aggregate.circular || aggregate.violation) weight = std::max(weight, 2.0f);
    Edge edge;
    edge.data.id = "layer_edge_" + source + "_" + target;
    edge.data.source = source;
    edge.data.target = target;
    edge.data.count = aggregate.count;
    edge.data.weight = weight;
    edge.data.circular = aggregate.circular;
    edge.data.violation = aggregate.violation;
    edge.classes = edge_classes(aggregate.circular, aggregate.violation);
    edges.push_back(std::move(edge));
  }
  return edges;
}

}  // namespace

std::optional<std::string> edge_classes(bool circular, bool violation) {
  // Both marks are tested first, or a pair with both would be reported as circular only.
  if (circular && violation) return "circular violation";
  if (circular) return "circular";
  if (violation) return "violation";
  return std::nullopt;
}

VisualGraph build_layer_graph(const VisualGraph& graph, std::span<const Layer> layers) {
  VisualGraph out;
  if (layers.empty()) return out;
  std::unordered_map<std::string, std::string> node_layer;
  for (const Node& node : graph.nodes) {
    // A node without a path is looked up by its label as it stands, with any suffix still on it.
    const std::string& key = node.data.path ? *node.data.path : node.data.label;
    if (const Layer* layer = find_layer_for_module(key, layers)) node_layer.insert_or_assign(node.data.id, layer->name);
  }

  std::unordered_map<std::string, std::string> layer_ids;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const std::string& name = layers[i].name;
    std::uint64_t lines = 0;
    for (const Node& node : graph.nodes) {
      auto own = node_layer.find(node.data.id);
      if (own == node_layer.end() || own->second != name) continue;
      // A node nested in a node of the same layer is counted with it.
      if (node.data.parent) {
        auto parent = node_layer.find(*node.data.parent);
        if (parent != node_layer.end() && parent->second == name) continue;
      }
      // A package of 100 lines with a module of 40 in the same layer adds 100, not 140. If the
      // package lay in another layer or in none, the module's 40 would count here. Only the direct
      // parent is looked at, and an unknown line count adds 0.
      lines += node.data.lines_of_code.value_or(0);
    }
    Node node = layer_node(i, layers[i], lines);
    // Layers are joined by name, so if two share a name, edges attach to the node of the later
    // one.
    layer_ids.insert_or_assign(name, node.data.id);
    out.nodes.push_back(std::move(node));
  }

  std::map<LayerPair, Aggregate> aggregates;
  for (const Edge& edge : graph.edges) {
    auto a = node_layer.find(edge.data.source);
    auto b = node_layer.find(edge.data.target);
    // Edges with an end outside all layers and edges within one layer are left out, so no layer
    // gets an edge to itself.
    if (a == node_layer.end() || b == node_layer.end() || a->second == b->second) continue;
    Aggregate& aggregate = aggregates[{a->second, b->second}];
    aggregate.count += edge.data.count;
    // One marked edge is enough to mark the whole pair, and later unmarked edges do not clear it.
    aggregate.circular = aggregate.circular || edge.data.circular;
    aggregate.violation = aggregate.violation || edge.data.violation;
  }
  out.edges = layer_edges(aggregates, layer_ids);
  return out;
}

// The order of the walk does not matter, since only totals are kept. The counts are added to, not
// reset, so one map can collect several packages.
void count_layer_references(std::span<const BuildingBlock> blocks, const std::string& package,
                            const std::string& source_layer, const ModulePathSet& packages,
                            const std::unordered_map<std::string, std::string>& package_layers,
                            std::map<std::pair<std::string, std::string>, std::uint64_t>& counts) {
  std::vector<const BuildingBlock*> stack;
  for (const BuildingBlock& block : blocks) stack.push_back(&block);
  while (!stack.empty()) {
    const BuildingBlock* block = stack.back();
    stack.pop_back();
    for (const DependencyReference& reference : block->references) {
      // Only references into another listed package count, looked up by
      // the name the reference writes.
      if (classify_module_reference(reference, package, packages) != ReferenceClass::Internal) continue;
      if (reference.target == package) continue;
      auto layer = package_layers.find(reference.target);
      // A target package without a layer has no node to point at, and one in the source's own
      // layer crosses nothing.
      if (layer == package_layers.end() || layer->second == source_layer) continue;
      ++counts[{source_layer, layer->second}];
    }
    for (const BuildingBlock& child : block->children) stack.push_back(&child);
  }
}

VisualGraph build_package_layer_graph(std::span<const BuildingBlock> packages, std::span<const Layer> layers) {
  VisualGraph out;
  if (layers.empty()) return out;
  // Keyed by the package's name, the module path that layers name, never
  // by its folder: @acme/ui in packages/ui is looked up as @acme/ui.
  std::unordered_map<std::string, std::string> package_layer;
  for (const BuildingBlock& package : packages) {
    if (const Layer* layer = find_layer_for_module(package.name, layers)) {
      package_layer.insert_or_assign(package.name, layer->name);
    }
  }

  std::unordered_map<std::string, std::string> layer_ids;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    std::uint64_t lines = 0;
    for (const BuildingBlock& package : packages) {
      auto own = package_layer.find(package.name);
      // Only the package's own figure is added; the blocks below it are not summed.
      if (own != package_layer.end() && own->second == layers[i].name) lines += package.lines_of_code.value_or(0);
    }
    Node node = layer_node(i, layers[i], lines);
    layer_ids.insert_or_assign(layers[i].name, node.data.id);
    out.nodes.push_back(std::move(node));
  }

  ModulePathSet names;
  for (const BuildingBlock& package : packages) {
    names.insert(package.name);
    names.insert(underscore_form(package.name));
  }
  std::map<LayerPair, std::uint64_t> counts;
  for (const BuildingBlock& package : packages) {
    auto layer = package_layer.find(package.name);
    // A package outside all layers sends no edges.
    if (layer == package_layer.end()) continue;
    // Passing the children leaves out references held by the package block itself.
    count_layer_references(package.children, package.name, layer->second, names, package_layer, counts);
  }
  std::map<LayerPair, Aggregate> aggregates;
  // The marks stay false, so weights follow from the counts alone. A pair exists only after an
  // increment, so no count here is 0.
  for (const auto& [pair, count] : counts) aggregates[pair].count = count;
  out.edges = layer_edges(aggregates, layer_ids);
  return out;
}

}  // namespace velkor::visualization
