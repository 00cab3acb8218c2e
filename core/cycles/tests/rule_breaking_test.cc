#include "core/cycles/rule_breaking.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::cycles {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

SnarvelEdge e(const char* from, const char* to) { return {from, to, {}}; }

CircularDependency snarvel() {
  CircularDependency r;
  r.members = {"a", "b", "c"};
  r.loops = {{e("a", "b"), e("b", "a")}, {e("a", "c"), e("c", "b"), e("b", "a")}};
  r.representative_edges = {e("a", "b"), e("b", "a")};
  r.rule_breaking_edges = {{"stale", "entry"}};
  return r;
}

// The rule check's own records, as the rules library holds them.
struct Violation {
  std::string from, to;
  bool from_layered, to_layered;
};

TEST(MarkRuleBreakingCycleEdges, DistinctLoopEdgesInOrder) {
  struct Case {
    const char* name;
    std::vector<Violation> violations;
    std::vector<EdgePair> want;
  };
  const Case cases[] = {
      {"one layered violation", {{"a", "b", true, true}}, {{"a", "b"}}},
      {"an endpoint in no layer", {{"a", "b", true, false}}, {}},
      {"sorted by from, then to", {{"b", "a", true, true}, {"a", "c", true, true}}, {{"a", "c"}, {"b", "a"}}},
      {"off every loop", {{"c", "a", true, true}}, {}},
      {"no violations", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<CircularDependency> records = {snarvel()};
    int tests = 0;
    mark_rule_breaking_cycle_edges(
        records, c.violations, [](const Violation& v) { return v.from_layered && v.to_layered; },
        [&](std::string_view from, std::string_view to, const std::vector<Violation>& eligible) {
          ++tests;
          for (const Violation& v : eligible) {
            if (v.from == from && v.to == to) return true;
          }
          return false;
        });
    EXPECT_EQ(records[0].rule_breaking_edges, c.want) << c.name;
    EXPECT_EQ(tests, 4) << c.name << ": each of a->b, a->c, b->a, c->b tested once";
  }
}

TEST(MarkRuleBreakingCycleEdges, RecordWithoutLoopEdgesGetsNothing) {
  std::vector<CircularDependency> records(1);
  records[0].rule_breaking_edges = {{"x", "y"}};
  mark_rule_breaking_cycle_edges(records, [](std::string_view, std::string_view) { return true; });
  EXPECT_THAT(records[0].rule_breaking_edges, IsEmpty());
}

}  // namespace
}  // namespace velkor::cycles
