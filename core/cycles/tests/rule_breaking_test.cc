/*
 * Feeds cycle records to the marking function and checks both which loop edges it marks and which
 * edges it asks about. The function gathers the distinct edges of a record's loops, passes each to
 * a callback, and replaces the record's rule-breaking list with the accepted ones, in order of
 * from and then to. One overload first filters a list of violations and hands the eligible ones to
 * the callback, while the other takes only the callback.
 */
#include "core/cycles/rule_breaking.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velkor::cycles {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

SnarvelEdge e(const char* from, const char* to) { return {from, to, {}}; }

CircularDependency snarvel() {
  CircularDependency r;
  r.members = {"a", "b", "c"};
  // The loops hold five edges but four distinct ones, as b -> a closes both.
  r.loops = {{e("a", "b"), e("b", "a")}, {e("a", "c"), e("c", "b"), e("b", "a")}};
  r.representative_edges = {e("a", "b"), e("b", "a")};
  // An entry left from before, so each case also shows that the list is replaced and not appended
  // to.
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
  // Direction counts: a -> c lies on a loop, but the violation c -> a does not match it and marks
  // nothing.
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
    // The first callback picks the violations worth keeping, and the second sees only those. That
    // is why a -> b with one unlayered end marks nothing, although its ends match a loop edge.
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
    // The count holds for the case without violations too, so skipping the edge tests when nothing
    // is eligible would fail here.
    EXPECT_EQ(tests, 4) << c.name << ": each of a->b, a->c, b->a, c->b tested once";
  }
}

// Long loops take another way to their order; it must test and list the
// same edges as the short ones, whatever the member list holds.
TEST(MarkRuleBreakingCycleEdges, LongLoopsInByteOrder) {
  std::vector<std::string> paths;  // p::0 .. p::299: numeric order differs from byte order
  for (int i = 0; i < 300; ++i) paths.push_back("p::" + std::to_string(i));
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  const struct {
    const char* name;
    std::vector<std::string> members;
    const char* stray;  // an edge end that is no member, if any
  } cases[] = {
      {"members in byte order", sorted, nullptr},
      {"an edge to a path that is no member", sorted, "p::stray"},
      {"members out of byte order", paths, nullptr},
      {"a member listed twice", [&] {
         std::vector<std::string> twice = sorted;
         // The copy lands beside its equal, so the list is still sorted but no longer strictly
         // ascending.
         twice.insert(twice.begin() + 5, twice[5]);
         return twice;
       }(),
       nullptr},
  };
  for (const auto& c : cases) {
    CircularDependency r;
    r.members = c.members;
    std::vector<SnarvelEdge> ring, back;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // The ring steps forward by one and wraps from p::299 to p::0, while the other loop steps
      // back by seven. They share no edge, which gives 600 distinct edges, or 601 with the stray.
      ring.push_back({paths[i], paths[(i + 1) % paths.size()], {}});
      back.push_back({paths[(i + 7) % paths.size()], paths[i], {}});
    }
    if (c.stray) back.push_back({c.stray, paths[3], {}});
    // The ring appears twice, so its 300 edges must be recognised as repeats across loops.
    r.loops = {ring, back, ring};
    r.representative_edges = {ring[0], ring[1]};
    std::vector<EdgePair> want;
    for (const auto& loop : r.loops) {
      for (const SnarvelEdge& edge : loop) want.emplace_back(edge.from, edge.to);
    }
    // The expected list comes from sorting and deduplicating the full path texts, independent of
    // the member list.
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());

    std::vector<CircularDependency> records = {r};
    std::vector<EdgePair> tested;
    mark_rule_breaking_cycle_edges(records, [&](std::string_view from, std::string_view to) {
      tested.emplace_back(std::string(from), std::string(to));
      // Accepts only edges whose ends differ in length, such as p::9 -> p::10 but not p::10 ->
      // p::11, so that marked and tested edges differ.
      return from.size() != to.size();
    });
    EXPECT_EQ(tested, want) << c.name;
    std::vector<EdgePair> marked;
    for (const EdgePair& pair : want) {
      if (pair.first.size() != pair.second.size()) marked.push_back(pair);
    }
    EXPECT_EQ(records[0].rule_breaking_edges, marked) << c.name;
  }
}

// With no loops there is nothing to ask the callback, which would accept anything, and the old
// entry must still be cleared.
TEST(MarkRuleBreakingCycleEdges, RecordWithoutLoopEdgesGetsNothing) {
  std::vector<CircularDependency> records(1);
  records[0].rule_breaking_edges = {{"x", "y"}};
  mark_rule_breaking_cycle_edges(records, [](std::string_view, std::string_view) { return true; });
  EXPECT_THAT(records[0].rule_breaking_edges, IsEmpty());
}

}  // namespace
}  // namespace velkor::cycles
