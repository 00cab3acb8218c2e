/*
 * Runs the loop functions on small graphs built from edge lists: choosing one representative loop,
 * listing simple loops under limits, and turning loops and edges back into records. A loop is
 * written as its modules in order with the first repeated at the end, so {"a", "b", "a"} has two
 * steps. Results are compared in exact order, which makes the choice of start and the order of
 * successors part of what is tested.
 */
#include "core/cycles/loops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/internal_error.h"

namespace velkor::cycles {
namespace {

using ::testing::ElementsAre;
using Loop = std::vector<std::string>;

ModuleGraph graph_of(std::vector<std::pair<std::string, std::string>> edges) {
  ModuleGraph graph;
  // Edges keep their list order and duplicates stay. The source doubles as the file name, so a
  // test can tell which edge a reference came from. A module with no outgoing edge gets no entry.
  for (auto& [from, to] : edges) graph[from].push_back({to, {SourceLocation{from, to, 1}}, {}});
  return graph;
}

TEST(FindRepresentativeLoop, ShortestThroughSmallestMember) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edges;
    std::vector<std::string> members;
    Loop want;
  };
  // With a -> b -> c -> a and a -> d -> a, the two-step loop through d wins although b is listed
  // first. When nothing leads back, as with a -> b alone, the answer is still {"a", "a"}.
  const Case cases[] = {
      {"pair", {{"a", "b"}, {"b", "a"}}, {"b", "a"}, {"a", "b", "a"}},
      {"self loop", {{"a", "a"}, {"a", "b"}, {"b", "a"}}, {"a", "b"}, {"a", "a"}},
      {"smaller successor first", {{"a", "b"}, {"a", "c"}, {"b", "a"}, {"c", "a"}}, {"a", "b", "c"}, {"a", "b", "a"}},
      {"starts at the smallest", {{"b", "c"}, {"c", "a"}, {"a", "b"}}, {"c", "b", "a"}, {"a", "b", "c", "a"}},
      {"shortest wins over first", {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "d"}, {"d", "a"}}, {"a", "b", "c", "d"},
       {"a", "d", "a"}},
      {"no loop closes", {{"a", "b"}}, {"a", "b"}, {"a", "a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_representative_loop(graph_of(c.edges), c.members), c.want) << c.name;
  }
  // An empty member list has no smallest member to start from, so it throws.
  EXPECT_THROW(find_representative_loop({}, {}), InternalError);
}

TEST(SnarvelLoopEnumerate, LoopsFromTheirSmallestMember) {
  // The repeated a -> b edge must not yield the loop twice.
  LoopEnumeration pair = snarvel_loop_enumerate(graph_of({{"a", "b"}, {"b", "a"}, {"a", "b"}}), {"a", "b"});
  EXPECT_THAT(pair.loops, ElementsAre(Loop{"a", "b", "a"}));
  EXPECT_FALSE(pair.truncated);

  LoopEnumeration fan = snarvel_loop_enumerate(graph_of({{"a", "b"}, {"a", "c"}, {"b", "a"}, {"c", "a"}}), {"c", "a", "b"});
  EXPECT_THAT(fan.loops, ElementsAre(Loop{"a", "b", "a"}, Loop{"a", "c", "a"}));

  LoopEnumeration triangle =
      snarvel_loop_enumerate(graph_of({{"a", "b"}, {"b", "c"}, {"c", "a"}, {"b", "a"}, {"c", "b"}}), {"a", "b", "c"});
  // b -> c -> b starts at b because a is not on it, while the three-step loop is listed from a
  // only and not again from b or c.
  EXPECT_THAT(triangle.loops, ElementsAre(Loop{"a", "b", "a"}, Loop{"a", "b", "c", "a"}, Loop{"b", "c", "b"}));
}

TEST(SnarvelLoopEnumerate, StopsAtFiftyLoops) {
  // The complete graph on 6 nodes holds far more than 50 simple loops.
  std::vector<std::pair<std::string, std::string>> edges;
  std::vector<std::string> members = {"a", "b", "c", "d", "e", "f"};
  for (const std::string& x : members) {
    for (const std::string& y : members) {
      if (x != y) edges.emplace_back(x, y);
    }
  }
  LoopEnumeration found = snarvel_loop_enumerate(graph_of(edges), members);
  // Two-module loops number 15 and three-module loops 40, so these alone pass the limit.
  EXPECT_EQ(found.loops.size(), 50u);
  EXPECT_TRUE(found.truncated);
}

std::string x_name(int i) {
  std::string name = "x";
  name += std::to_string(i);
  return name;
}

TEST(SnarvelLoopEnumerate, StopsAtTheStepLimit) {
  // a <-> g is the only loop through a; g fans out into a complete graph of
  // ten x's that only lead back to g, which is already on the path. The
  // search walks millions of simple paths without finding a second loop.
  std::vector<std::pair<std::string, std::string>> edges = {{"a", "g"}, {"g", "a"}};
  std::vector<std::string> members = {"a", "g"};
  for (int i = 0; i < 10; ++i) {
    std::string x = x_name(i);
    members.push_back(x);
    edges.emplace_back("g", x);
    edges.emplace_back(x, "g");
    for (int j = 0; j < 10; ++j) {
      if (i != j) edges.emplace_back(x, x_name(j));
    }
  }
  LoopEnumeration found = snarvel_loop_enumerate(graph_of(edges), members);
  EXPECT_TRUE(found.truncated);
  // g -> x0 -> g is a loop too, but the steps run out while the search is still on paths from a.
  // What was found before that is kept.
  EXPECT_THAT(found.loops, ElementsAre(Loop{"a", "g", "a"}));
}

TEST(LoopEdges, FirstEdgePerStep) {
  ModuleGraph graph = graph_of({{"a", "b"}});
  // A parallel a -> b edge with another file name shows which of the two is picked.
  graph["a"].push_back({"b", {SourceLocation{"second", "", 2}}, {}});
  // The step b -> a has no edge in the graph and is left out without an error.
  std::vector<SnarvelEdge> edges = loop_edges({"a", "b", "a"}, graph);
  ASSERT_EQ(edges.size(), 1u);  // no edge b -> a
  EXPECT_EQ(edges[0].from, "a");
  EXPECT_EQ(edges[0].references[0].file, "a");
  EXPECT_TRUE(loop_edges({"a"}, graph).empty());
}

TEST(EdgeRecords, RecordAndOtherMemberTest) {
  ModuleGraphEdge edge{"b", {SourceLocation{"f", "t", 3}}, {"T"}};
  DeepCycleEdge record = edge_record_new("a", edge);
  EXPECT_EQ(record, (DeepCycleEdge{"a", "b", edge.references, edge.texts}));
  // True needs the edge's target, b, to be in the set and to differ from the module asked about.
  // The three cases below each break one of these.
  EXPECT_TRUE(is_other_set_member("a", {"a", "b"}, edge));
  EXPECT_FALSE(is_other_set_member("b", {"a", "b"}, edge));
  EXPECT_FALSE(is_other_set_member("a", {"a"}, edge));
  EXPECT_FALSE(is_other_set_member("a", {}, edge));
}

}  // namespace
}  // namespace velkor::cycles
