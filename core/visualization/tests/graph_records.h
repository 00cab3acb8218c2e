/*
 * Builds nodes and edges from the few fields a test cares about, leaving the others at their
 * defaults, and reads the ids back in graph order for comparison.
 */
#pragma once
// Hand-made visual graphs for the tests of the graph operations.

#include <optional>
#include <string>
#include <vector>

#include "core/visualization/visual_graph.h"

namespace velkor::visualization::testing {

inline Node make_node(std::string id, std::optional<std::string> path, std::optional<std::string> parent = {},
                      NodeType type = 2, std::optional<std::uint64_t> lines = {}) {
  Node node;
  node.data.id = id;
  // Has to run before the path is moved away on the next line. Without a path the id serves as the
  // label.
  node.data.label = path.value_or(id);
  node.data.path = std::move(path);
  node.data.parent = std::move(parent);
  node.data.node_type = type;
  node.data.lines_of_code = lines;
  return node;
}

inline Edge make_edge(std::string source, std::string target, std::optional<std::string> classes = {}) {
  Edge edge;
  // Built before the two strings are moved from. Edges of the same pair get the same id, such as
  // "a>b".
  edge.data.id = source + ">" + target;
  edge.data.source = std::move(source);
  edge.data.target = std::move(target);
  edge.classes = std::move(classes);
  return edge;
}

inline std::vector<std::string> edge_ids(const VisualGraph& graph) {
  std::vector<std::string> out;
  for (const Edge& edge : graph.edges) out.push_back(edge.data.id);
  return out;
}

inline std::vector<std::string> node_ids(const VisualGraph& graph) {
  std::vector<std::string> out;
  for (const Node& node : graph.nodes) out.push_back(node.data.id);
  return out;
}

}  // namespace velkor::visualization::testing
