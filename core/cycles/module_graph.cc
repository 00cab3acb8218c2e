/*
 * Turns the block tree into module and package edges, and splits a module graph into strongly
 * connected components. The two functions that take a single package run the same scan and copy
 * different halves of it: edges between its own modules, or references to other packages grouped
 * by target. tarjan_scc numbers the nodes in byte order, has successor_lists express the graph in
 * those numbers, and maps the components back to paths.
 */
#include "core/cycles/module_graph.h"

#include <algorithm>

#include "core/cycles/internal/graph_core.h"

namespace velkor::cycles {

NodeSet package_name_set(const std::vector<BuildingBlock>& roots) {
  return module_path_set(roots);
}

std::pair<NodeSet, ModuleGraph> collect_package_modules(const BuildingBlock& package,
                                                        const NodeSet& package_set) {
  detail::PackageScan scan = detail::scan_package(package, package_set);
  NodeSet nodes;
  ModuleGraph graph;
  for (std::size_t id = 0; id < scan.paths.size(); ++id) {
    if (!scan.is_node[id]) continue;
    nodes.insert(scan.paths[id]);
    // A module without outgoing edges still gets an entry, with an empty list.
    graph.try_emplace(scan.paths[id]);
  }
  const detail::EdgeTable& edges = scan.modules;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    graph[scan.paths[edges.source[e]]].push_back(
        {scan.paths[edges.target[e]], detail::copy_locations(edges.refs_of(e)), detail::copy_texts(edges.refs_of(e))});
  }
  return {std::move(nodes), std::move(graph)};
}

std::vector<ModuleGraphEdge> collect_cross_package_edges(const BuildingBlock& package,
                                                         const NodeSet& package_set) {
  detail::PackageScan scan = detail::scan_package(package, package_set);
  std::vector<std::vector<const DependencyReference*>> refs(scan.cross_targets.size());
  for (std::size_t i = 0; i < scan.cross_refs.size(); ++i) {
    // Groups the references by target number, so that each target yields one edge carrying all of
    // its references in scan order.
    refs[scan.cross_target_of_ref[i]].push_back(scan.cross_refs[i]);
  }
  std::vector<ModuleGraphEdge> out;
  for (std::size_t t = 0; t < scan.cross_targets.size(); ++t) {
    out.push_back({scan.cross_targets[t], detail::copy_locations(refs[t]), detail::copy_texts(refs[t])});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.target < b.target; });
  return out;
}

std::vector<std::pair<std::string, std::string>> collect_module_edges(const std::vector<BuildingBlock>& roots) {
  std::vector<std::pair<std::string, std::string>> pairs;
  detail::for_each_module_edge(roots, [&](std::string_view from, std::string_view to) { pairs.emplace_back(from, to); });
  return pairs;
}

detail::Csr detail::successor_lists(const ModuleGraph& graph, std::span<const std::string_view> names) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  for (std::uint32_t i = 0; i < names.size(); ++i) ids.emplace(names[i], i);
  Csr csr;
  // The successors of name i lie from offsets[i] up to offsets[i + 1], so there is one offset more
  // than names. Successor lists {1, 2}, {} and {0} give the offsets 0, 2, 2, 3.
  csr.offsets.push_back(0);
  std::vector<std::uint32_t> succ;
  for (std::string_view name : names) {
    succ.clear();
    auto entry = graph.find(std::string(name));
    if (entry != graph.end()) {
      for (const ModuleGraphEdge& edge : entry->second) {
        auto it = ids.find(edge.target);
        if (it != ids.end()) succ.push_back(it->second);
      }
    }
    // Since names are sorted, ordering the ids orders the successors by path; several edges to one
    // target then sit side by side and collapse into one.
    std::sort(succ.begin(), succ.end());
    succ.erase(std::unique(succ.begin(), succ.end()), succ.end());
    csr.targets.insert(csr.targets.end(), succ.begin(), succ.end());
    csr.offsets.push_back(static_cast<std::uint32_t>(csr.targets.size()));
  }
  return csr;
}

std::vector<std::vector<std::string>> tarjan_scc(const ModuleGraph& graph, const NodeSet& nodes) {
  // The set iterates in no fixed order, so the sort is what makes ids, and with them the order of
  // the components, repeatable.
  std::vector<std::string_view> names(nodes.begin(), nodes.end());
  std::sort(names.begin(), names.end());
  const detail::Csr csr = detail::successor_lists(graph, names);
  std::vector<char> is_node(names.size(), 1);
  std::vector<std::vector<std::string>> out;
  const detail::Components components = detail::strongly_connected(csr, is_node);
  for (std::size_t c = 0; c < components.size(); ++c) {
    std::span<const std::uint32_t> component = components.of(c);
    std::vector<std::string> named;
    for (std::uint32_t id : component) named.emplace_back(names[id]);
    out.push_back(std::move(named));
  }
  return out;
}

}  // namespace velkor::cycles
