/*
 * Finds loops within a set of modules by searching over small numbers instead of path strings.
 * Both searches build a LocalGraph, in which a member's id is its position in byte order, run on
 * its successor lists, and have named turn the ids found back into paths. loop_edges works on the
 * finished paths and fetches the graph edge behind each step.
 */
#include "core/cycles/loops.h"

#include <algorithm>

#include "core/cycles/internal/graph_core.h"

namespace velkor::cycles {

namespace {

// The members numbered in byte order with their successors inside the set.
struct LocalGraph {
  // Views into the caller's member strings, which must outlive this struct; named copies them out.
  std::vector<std::string_view> names;
  detail::Csr csr;
};

LocalGraph local_graph(const ModuleGraph& graph, const std::vector<std::string>& members) {
  LocalGraph local;
  local.names.assign(members.begin(), members.end());
  std::sort(local.names.begin(), local.names.end());
  // Ids must be unique per path: successor_lists maps a repeated name to its first position, so
  // the second would have no incoming edges.
  local.names.erase(std::unique(local.names.begin(), local.names.end()), local.names.end());
  local.csr = detail::successor_lists(graph, local.names);
  return local;
}

std::vector<std::string> named(const LocalGraph& local, const std::vector<std::uint32_t>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (std::uint32_t id : ids) out.emplace_back(local.names[id]);
  return out;
}

}  // namespace

std::vector<std::string> find_representative_loop(const ModuleGraph& graph, const std::vector<std::string>& members) {
  LocalGraph local = local_graph(graph, members);
  return named(local, detail::representative_loop(local.csr));
}

LoopEnumeration snarvel_loop_enumerate(const ModuleGraph& graph, const std::vector<std::string>& members) {
  LocalGraph local = local_graph(graph, members);
  detail::LocalLoops found = detail::enumerate_loops(local.csr);
  LoopEnumeration out;
  out.truncated = found.truncated;
  for (const auto& loop : found.loops) out.loops.push_back(named(local, loop));
  return out;
}

std::vector<SnarvelEdge> loop_edges(const std::vector<std::string>& loop, const ModuleGraph& graph) {
  std::vector<SnarvelEdge> out;
  // A closed loop ends with its first member, so [a, b, a] gives a -> b and b -> a. Writing i + 1
  // < size keeps an empty loop from underflowing.
  for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
    auto entry = graph.find(loop[i]);
    if (entry == graph.end()) continue;
    for (const ModuleGraphEdge& edge : entry->second) {
      if (edge.target == loop[i + 1]) {
        out.push_back({loop[i], loop[i + 1], edge.references});
        break;
      }
    }
  }
  return out;
}

DeepCycleEdge edge_record_new(std::string_view source, const ModuleGraphEdge& edge) {
  return {std::string(source), edge.target, edge.references, edge.texts};
}

bool is_other_set_member(std::string_view source, const std::unordered_set<std::string>& members,
                         const ModuleGraphEdge& edge) {
  return !members.empty() && edge.target != source && members.count(edge.target) != 0;
}

}  // namespace velkor::cycles
