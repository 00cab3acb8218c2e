#pragma once
// Drawing the configured dependency rules into a visual graph: for every
// rule, an edge of class "allowed" from each node its `from` selector names
// to each node its `to` selector names, so a viewer shows what may depend
// on what beside what does.
//
// A layer selector names the layer's node when the graph has one, else the
// nodes that lie in the layer; a path selector the nodes at or below the
// path. Of a selected subtree only the outermost nodes count. A rule whose
// two selectors are equal gives each selected node a loop edge.

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <optional>
#include <vector>

#include "config/config_file.h"
#include "core/visualization/visual_graph.h"

namespace velkor::visualization {

// The graph with one edge per newly allowed (source, target) pair appended,
// id "allowed_edge_<source>_<target>"; an id the graph already has is not
// added again.
VisualGraph add_allowed_rule_edges(VisualGraph graph, std::span<const DependencyRule> rules,
                                   std::span<const Layer> layers);

// Lookups built once per call from the nodes, a later node replacing an
// earlier one of the same id.
struct SelectorMaps {
  std::unordered_map<std::string, std::optional<std::string>> parent_of;
  std::unordered_map<std::string, std::optional<std::string>> layer_of;  // by the node's key
  std::unordered_map<std::string, std::string> layer_node_of;           // layer name -> layer node id
};

SelectorMaps build_selector_maps(std::span<const Node> nodes, std::span<const Layer> layers);

// The outermost selected node ids, in node order.
std::vector<std::string> resolve_selector_nodes(const DependencySelector& selector, std::span<const Node> nodes,
                                                const SelectorMaps& maps);

Edge new_allowed_edge(std::string id, std::string source, std::string target);

// Whether the workspace path is a non-empty segment prefix of the
// "::"-joined module path, '-' read as '_'.
bool path_within_segments(std::string_view module_path, const ModulePath& workspace_path);

}  // namespace velkor::visualization
