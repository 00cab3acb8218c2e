#pragma once
// Loops inside one strongly connected component.
//
// Successors are always visited in byte order of their paths, so a
// component reads the same on every run. With edges b -> c, c -> a, a -> b
// the representative loop is a -> b -> c -> a, never b -> c -> a -> b.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/cycles/module_graph.h"
#include "core/cycles/snarvel.h"

namespace velkor::cycles {

// The shortest loop through the smallest member, found breadth-first with
// successors in byte order; [s, s] for a self-loop or when none closes.
// Throws InternalError("non-empty scc") for an empty member list.
std::vector<std::string> find_representative_loop(const ModuleGraph& graph, const std::vector<std::string>& members);

struct LoopEnumeration {
  std::vector<std::vector<std::string>> loops;  // closed, in the order found
  bool truncated = false;                       // a limit stopped the search
};

// The simple loops of the component, each found from its smallest member,
// at most 50 of them and at most 199,999 successor examinations in all.
LoopEnumeration snarvel_loop_enumerate(const ModuleGraph& graph, const std::vector<std::string>& members);

// The graph edge behind each step of the loop (the first edge with that
// target); a step without an edge adds nothing.
std::vector<SnarvelEdge> loop_edges(const std::vector<std::string>& loop, const ModuleGraph& graph);

DeepCycleEdge edge_record_new(std::string_view source, const ModuleGraphEdge& edge);

// The edge leads to another member of a non-empty member set.
bool is_other_set_member(std::string_view source, const std::unordered_set<std::string>& members,
                         const ModuleGraphEdge& edge);

}  // namespace velkor::cycles
