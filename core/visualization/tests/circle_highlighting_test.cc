/*
 * Checks how circular dependencies are matched to graph edges, and how a graph is cut down to
 * them. loop_of and edges_of build the two forms a dependency can take, a closed loop of paths or
 * an explicit edge list, and marked() returns the ids of the edges flagged afterwards. The graphs
 * are small enough that each unmarked edge stands for one reason not to match.
 */
#include "core/visualization/circle_highlighting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/visualization/tests/graph_records.h"
#include "core/visualization/view_filters.h"

namespace velkor::visualization {
namespace {

using cycles::CircularDependency;
using testing::edge_ids;
using testing::make_edge;
using testing::make_node;
using testing::node_ids;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// deep_edges stays empty, so the steps of the loop have to supply the pairs. The first path is
// repeated at the end to close the loop.
CircularDependency loop_of(std::vector<std::string> loop) {
  CircularDependency snarvel;
  snarvel.representative_loop = std::move(loop);
  return snarvel;
}

CircularDependency edges_of(std::vector<std::pair<std::string, std::string>> edges) {
  CircularDependency snarvel;
  // These names match no node in the tests, so any mark has to come from the edge list.
  snarvel.representative_loop = {"unrelated", "other", "unrelated"};
  for (auto& [from, to] : edges) snarvel.deep_edges.push_back({from, to, {}, {}});
  return snarvel;
}

// The graph is taken by value: marks stay in the copy, and a test can reuse its graph for another
// call.
std::vector<std::string> marked(VisualGraph graph, const std::vector<CircularDependency>& snarvels) {
  mark_circular_edges(graph, snarvels);
  std::vector<std::string> out;
  for (const Edge& edge : graph.edges) {
    if (edge.data.circular) out.push_back(edge.data.id);
  }
  return out;
}

TEST(MarkCircularEdges, LoopStepsWithoutEdgeListCountByDirection) {
  VisualGraph graph;
  graph.nodes = {make_node("a", "p::a"), make_node("b", "p::b"), make_node("c", "p::c")};
  graph.edges = {make_edge("b", "c"), make_edge("c", "b"), make_edge("c", "a")};
  const std::vector<CircularDependency> snarvels = {loop_of({"p::a", "p::b", "p::c", "p::a"})};
  const CircleIndex index = build_circle_index(graph.nodes, snarvels);
  EXPECT_THAT(index.circle_edge_pairs,
              ElementsAre(std::pair<std::string, std::string>{"p::a", "p::b"},
                          std::pair<std::string, std::string>{"p::b", "p::c"},
                          std::pair<std::string, std::string>{"p::c", "p::a"}));
  // c>b runs against the step from b to c and stays unmarked. The step from a to b is in the index
  // although the graph has no such edge.
  EXPECT_THAT(marked(graph, snarvels), ElementsAre("b>c", "c>a"));
  EXPECT_THAT(marked(graph, {}), IsEmpty());
}

TEST(MarkCircularEdges, EdgeListWinsOverTheLoopAndEndsLieAtOrBelowNodes) {
  VisualGraph graph;
  graph.nodes = {make_node("P", "P", {}, 1),       make_node("Q", "Q", {}, 1),
                 make_node("Px", "P::x", "P"),      make_node("Qy", "Q::y", "Q"),
                 make_node("Pxi", "P::x::inner", "Px"), make_node("Pxy", "P::xy", "P"),
                 make_node("L", std::nullopt, {}, kLayerNodeType)};
  // For the pair P::x to Q::y, P>Q counts because each node holds its end of the pair. Q>P has the
  // wrong direction, L has no path, and P>P fails because Q::y does not lie below P.
  graph.edges = {make_edge("P", "Q"),   make_edge("Px", "Qy"), make_edge("Pxi", "Q"), make_edge("Pxy", "Q"),
                 make_edge("Q", "P"),   make_edge("L", "Q"),   make_edge("P", "P")};
  const std::vector<CircularDependency> snarvels = {edges_of({{"P::x", "Q::y"}})};
  // P::x::inner lies below the pair's end P::x, not above it: its edge is
  // not on the loop. P::xy shares only a text prefix.
  EXPECT_THAT(marked(graph, snarvels), ElementsAre("P>Q", "Px>Qy"));
}

TEST(MarkCircularEdges, DashesAndUnderscoresMatchAndOneNodeNeverLoops) {
  VisualGraph graph;
  graph.nodes = {make_node("a", "my-pkg::a"), make_node("b", "my_pkg::b"), make_node("a2", "my_pkg::a")};
  graph.edges = {make_edge("a", "b"), make_edge("a", "a2")};
  // The second loop names one module in two spellings, so it is a step from a module to itself and
  // must not mark a>a2.
  const std::vector<CircularDependency> snarvels = {loop_of({"my_pkg::a", "my-pkg::b", "my_pkg::a"}),
                                                    loop_of({"my-pkg::a", "my_pkg::a"})};
  EXPECT_THAT(marked(graph, snarvels), ElementsAre("a>b"));
  // Marks are only ever set, never cleared.
  graph.edges[1].data.circular = true;
  // No loop covers a>a2; it is listed because the flag set by hand survives the call.
  EXPECT_THAT(marked(graph, snarvels), ElementsAre("a>b", "a>a2"));
}

TEST(KeepOnlyCircular, KeepsLoopEdgesWithEndpointsAndAncestors) {
  VisualGraph graph;
  graph.nodes = {make_node("g", "ws:g", {}, 0), make_node("P", "P", "g", 1), make_node("Px", "P::x", "P"),
                 make_node("Q", "Q", "g", 1),   make_node("Qy", "Q::y", "Q"), make_node("R", "R", {}, 1)};
  graph.edges = {make_edge("Px", "Qy"), make_edge("Qy", "R"), make_edge("Qy", "Px")};
  // The loop gives a pair in each direction, so both edges between Px and Qy stay. Qy>R is on no
  // loop, and R goes with it.
  const std::vector<CircularDependency> snarvels = {loop_of({"P::x", "Q::y", "P::x"})};
  // Filtering changes the graph in place, so each case works on its own copy.
  VisualGraph kept = graph;
  keep_only_circular(kept, snarvels);
  EXPECT_THAT(edge_ids(kept), ElementsAre("Px>Qy", "Qy>Px"));
  // The group node lies on no edge but holds the endpoints.
  EXPECT_THAT(node_ids(kept), ElementsAre("g", "P", "Px", "Q", "Qy"));

  VisualGraph none = graph;
  // A loop that matches no node leaves nothing at all, not the unfiltered graph.
  keep_only_circular(none, std::vector<CircularDependency>{loop_of({"Z::a", "Z::b", "Z::a"})});
  EXPECT_THAT(node_ids(none), IsEmpty());
  EXPECT_THAT(edge_ids(none), IsEmpty());
}

}  // namespace
}  // namespace velkor::visualization
