#pragma once
// The layer graph: one node per configured layer and one edge per pair of
// layers that code of the first depends on code of the second, weighted by
// how many references it carries relative to the heaviest pair.
//
// Layer i is the node "layer_i"; the edge from layer_1 to layer_0 is
// "layer_edge_layer_1_layer_0". The heaviest edge weighs 6.0, the others
// count / max * 5 + 1; a circular or rule-breaking one at least 2.0. Edges
// come sorted by source layer name, then target layer name.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "core/visualization/visual_graph.h"
#include "model/block_lookup.h"
#include "model/building_block.h"

namespace velkor::visualization {

// Condenses a built (and marked) graph: a layer's lines are those of its
// outermost nodes, an edge's size the sum of the `count` of the edges
// between the two layers, and its marks theirs.
VisualGraph build_layer_graph(const VisualGraph& graph, std::span<const Layer> layers);

// Straight from package blocks: each package lies in the layer of its name;
// a pair's size is the number of references from the modules below the
// packages of one layer to packages of the other. No marks.
VisualGraph build_package_layer_graph(std::span<const BuildingBlock> packages, std::span<const Layer> layers);

// Adds the references of `blocks` and everything below them, made in
// `package` of layer `source_layer`, to the pair counts.
void count_layer_references(std::span<const BuildingBlock> blocks, const std::string& package,
                            const std::string& source_layer, const ModulePathSet& packages,
                            const std::unordered_map<std::string, std::string>& package_layers,
                            std::map<std::pair<std::string, std::string>, std::uint64_t>& counts);

// "circular", "violation", both as "circular violation", or none.
std::optional<std::string> edge_classes(bool circular, bool violation);

}  // namespace velkor::visualization
