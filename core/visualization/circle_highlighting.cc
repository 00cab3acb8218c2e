/*
 * Marks the graph edges that stand for a step of a dependency cycle. build_circle_index turns the
 * cycles into pairs of paths and the nodes into an id-to-path map, and each edge is then tested
 * against the pairs. Both sides pass through underscore_form, so their spellings compare alike.
 */
#include "core/visualization/circle_highlighting.h"

#include <string_view>

#include "model/block_lookup.h"

namespace velkor::visualization {

CircleIndex build_circle_index(std::span<const Node> nodes, std::span<const cycles::CircularDependency> snarvels) {
  CircleIndex index;
  for (const cycles::CircularDependency& snarvel : snarvels) {
    // Deep edges, when present, replace the representative loop; the two are not combined.
    if (!snarvel.deep_edges.empty()) {
      for (const cycles::DeepCycleEdge& edge : snarvel.deep_edges) {
        index.circle_edge_pairs.emplace_back(underscore_form(edge.from), underscore_form(edge.to));
      }
      continue;
    }
    const std::vector<std::string>& loop = snarvel.representative_loop;
    // Only neighbours in the list form pairs: a, b, a gives a to b and b to a. Nothing joins the
    // last entry to the first unless the list repeats it.
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
      index.circle_edge_pairs.emplace_back(underscore_form(loop[i]), underscore_form(loop[i + 1]));
    }
  }
  for (const Node& node : nodes) {
    if (node.data.path) index.node_path_index.insert_or_assign(node.data.id, underscore_form(*node.data.path));
  }
  return index;
}

// `end` equals `node_path` or lies below it.
static bool inside(std::string_view end, std::string_view node_path) {
  if (!end.starts_with(node_path)) return false;
  // The separator check keeps app::ui from containing app::ui_kit.
  return end.size() == node_path.size() || end.substr(node_path.size()).starts_with("::");
}

bool is_circular_edge(const CircleIndex& index, const Edge& edge) {
  if (index.node_path_index.empty()) return false;
  auto source = index.node_path_index.find(edge.data.source);
  auto target = index.node_path_index.find(edge.data.target);
  // A node without a path is not in the index, so its edges are never circular.
  if (target == index.node_path_index.end() || source == index.node_path_index.end()) return false;
  const std::string& sp = source->second;
  const std::string& tp = target->second;
  if (sp == tp) return false;
  for (const auto& [from, to] : index.circle_edge_pairs) {
    // Direction counts, and nodes may stand above the cycle's ends: the pair app::ui::panel to
    // app::db::repo marks an edge from app::ui to app::db, but not the reverse.
    if (inside(from, sp) && inside(to, tp)) return true;
  }
  return false;
}

void mark_circular_edges(VisualGraph& graph, std::span<const cycles::CircularDependency> snarvels) {
  const CircleIndex index = build_circle_index(graph.nodes, snarvels);
  for (Edge& edge : graph.edges) {
    // The flag is only ever set here; one that was already true stays.
    if (is_circular_edge(index, edge)) edge.data.circular = true;
  }
}

}  // namespace velkor::visualization
