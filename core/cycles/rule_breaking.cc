#include "core/cycles/rule_breaking.h"

#include <algorithm>
#include <utility>

namespace velkor::cycles {

void mark_rule_breaking_cycle_edges(std::vector<CircularDependency>& records, const ViolatingEdgeTest& is_violating) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  for (CircularDependency& record : records) {
    pairs.clear();
    for (const auto& loop : record.loops) {
      for (const SnarvelEdge& edge : loop) pairs.emplace_back(edge.from, edge.to);
    }
    for (const SnarvelEdge& edge : record.representative_edges) pairs.emplace_back(edge.from, edge.to);
    std::stable_sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<EdgePair> marked;
    for (const auto& [from, to] : pairs) {
      if (is_violating(from, to)) marked.emplace_back(std::string(from), std::string(to));
    }
    record.rule_breaking_edges = std::move(marked);
  }
}

}  // namespace velkor::cycles
