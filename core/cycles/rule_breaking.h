#pragma once
// Loop edges that also break a layer rule: the obvious first cuts.
//
// The rule check lives above this library, so it comes in as a test: the
// rules library passes its violations, which of them have both endpoints in
// a configured layer, and its edge test (`is_violating_edge`). Violations
// touching code in no layer never mark a loop edge.

#include <functional>
#include <string_view>
#include <vector>

#include "core/cycles/snarvel.h"

namespace velkor::cycles {

// Answers whether the dependency from -> to is a rule violation.
using ViolatingEdgeTest = std::function<bool(std::string_view from, std::string_view to)>;

// Replaces every record's rule_breaking_edges with its distinct loop edges
// (enumerated loops, then the representative loop), sorted by from and then
// to, that the test accepts. Each distinct edge is tested once.
void mark_rule_breaking_cycle_edges(std::vector<CircularDependency>& records, const ViolatingEdgeTest& is_violating);

// The same from the rule check's own records:
//   both_layered(v)                   both endpoints of v lie in a layer;
//   is_violating_edge(from, to, list) the edge is one of the listed violations.
template <typename Violation, typename BothLayered, typename IsViolatingEdge>
void mark_rule_breaking_cycle_edges(std::vector<CircularDependency>& records, const std::vector<Violation>& violations,
                                    BothLayered both_layered, IsViolatingEdge is_violating_edge) {
  std::vector<Violation> eligible;
  for (const Violation& violation : violations) {
    if (both_layered(violation)) eligible.push_back(violation);
  }
  mark_rule_breaking_cycle_edges(records, [&](std::string_view from, std::string_view to) {
    return is_violating_edge(from, to, eligible);
  });
}

}  // namespace velkor::cycles
