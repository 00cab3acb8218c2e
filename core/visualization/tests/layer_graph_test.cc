/*
 * Checks how a graph or a list of packages is condensed into one node per layer, with edges that
 * add up the references between layers. build_layer_graph starts from an existing visual graph,
 * build_package_layer_graph from the packages and their references. Both results pass through
 * edge_lines, so id, ends, count, weight and classes are compared as one string, and the order of
 * the edges is checked with them.
 */
#include "core/visualization/layer_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/visualization/tests/graph_records.h"
#include "core/visualization/tests/graph_trees.h"

namespace velkor::visualization {
namespace {

using testing::make_edge;
using testing::make_node;
using testing::Tree;
using ::testing::ElementsAre;

// An edge without classes prints "-". Weights use the stream's default format, so a whole number
// appears as 6 rather than 6.0.
std::vector<std::string> edge_lines(const VisualGraph& graph) {
  std::vector<std::string> out;
  for (const Edge& edge : graph.edges) {
    std::ostringstream line;
    line << edge.data.id << " " << edge.data.source << "->" << edge.data.target << " count=" << edge.data.count
         << " weight=" << edge.data.weight << " " << edge.classes.value_or("-");
    out.push_back(line.str());
  }
  return out;
}

// The position in this list gives the node id: domain becomes layer_0 and infra layer_1.
const std::vector<Layer> kDomainInfra = {{"domain", std::nullopt, {{"core"}}}, {"infra", std::nullopt, {{"db"}}}};

TEST(BuildLayerGraph, OneNodePerLayerAndWeightedMarkedEdges) {
  VisualGraph graph;
  graph.nodes = {make_node("core", "core", {}, 1, 100),        make_node("core_x", "core::x", "core", 2, 40),
                 make_node("db", "db", {}, 1, 30),            make_node("db_in_core", "db::y", "core", 2, 5),
                 make_node("free", "free", {}, 1, 1000)};
  Edge back = make_edge("db", "core");
  back.data.count = 3;
  back.data.circular = true;
  // Both ends lie in domain, so the edge vanishes instead of becoming a loop on the layer.
  Edge inside = make_edge("core_x", "core");
  inside.data.count = 50;
  // The node free belongs to no layer, so this edge is dropped. Its count of 50 must not raise the
  // maximum either, or the remaining edge with count 3 would weigh less than 6.
  Edge loose = make_edge("free", "core");
  loose.data.count = 50;
  graph.edges = {back, inside, loose};

  const VisualGraph layers = build_layer_graph(graph, kDomainInfra);
  ASSERT_EQ(layers.nodes.size(), 2u);
  EXPECT_EQ(layers.nodes[0].data.id, "layer_0");
  EXPECT_EQ(layers.nodes[0].data.label, "domain");
  EXPECT_EQ(layers.nodes[0].data.layer, "domain");
  EXPECT_EQ(layers.nodes[0].data.node_type, kLayerNodeType);
  EXPECT_EQ(layers.nodes[0].classes, "layer");
  EXPECT_FALSE(layers.nodes[0].data.expanded);
  // core (100) holds core::x; db::y sits in core's node but in infra.
  EXPECT_EQ(layers.nodes[0].data.lines_of_code, 100u);
  // The db package and the db module placed under core add up: 30 + 5 = 35. In domain the 40 lines
  // of core::x are not added again to core's 100.
  EXPECT_EQ(layers.nodes[1].data.lines_of_code, 35u);
  EXPECT_THAT(edge_lines(layers), ElementsAre("layer_edge_layer_1_layer_0 layer_1->layer_0 count=3 weight=6 circular"));
  EXPECT_TRUE(layers.edges[0].data.circular);
  // A layer edge keeps the count but not the individual references behind it.
  EXPECT_TRUE(layers.edges[0].data.dependencies.empty());

  EXPECT_EQ(build_layer_graph(graph, {}), VisualGraph{});
}

// The expected weights follow 1 + 5 * count / heaviest count. With counts 1 and 4 the light edge
// gets 1 + 5 / 4 = 2.25 and the heaviest gets 6.
TEST(BuildLayerGraph, WeightsRelativeToTheHeaviestPair) {
  const std::vector<Layer> layers = {{"a", std::nullopt, {{"a"}}}, {"b", std::nullopt, {{"b"}}},
                                     {"c", std::nullopt, {{"c"}}}, {"empty", std::nullopt, {{"e"}}}};
  // Builds one edge from a to b and one from a to c; only the first can be marked as a violation.
  auto run = [&](std::uint64_t light, std::uint64_t heavy, bool flag_light) {
    VisualGraph graph;
    graph.nodes = {make_node("a", "a"), make_node("b", "b"), make_node("c", "c")};
    Edge one = make_edge("a", "b");
    one.data.count = light;
    one.data.violation = flag_light;
    Edge two = make_edge("a", "c");
    two.data.count = heavy;
    graph.edges = {one, two};
    return edge_lines(build_layer_graph(graph, layers));
  };
  EXPECT_THAT(run(1, 4, false), ElementsAre("layer_edge_layer_0_layer_1 layer_0->layer_1 count=1 weight=2.25 -",
                                            "layer_edge_layer_0_layer_2 layer_0->layer_2 count=4 weight=6 -"));
  EXPECT_THAT(run(1, 4, true)[0], ::testing::EndsWith("weight=2.25 violation"));
  // By the ratio alone this edge would get 1 + 5 / 10 = 1.5, but a violating edge does not go
  // below 2. In the case above, 2.25 is already over that floor and stays as it is.
  EXPECT_THAT(run(1, 10, true)[0], ::testing::EndsWith("weight=2 violation"));
  // With both marks set, circular comes first. With neither, the result is empty rather than an
  // empty string.
  EXPECT_EQ(edge_classes(true, true), "circular violation");
  EXPECT_EQ(edge_classes(false, false), std::nullopt);
}

TEST(BuildPackageLayerGraph, CountsCrossPackageReferencesByPackageName) {
  // The package @acme/ui lives in packages/ui: its layer comes from its name.
  Tree t;
  t.block("@acme/ui::button", 10).block("core::service", 20).block("db::repo", 30).block("db2::x", 5);
  t.at("@acme/ui").path = "packages/ui";
  t.at("@acme/ui").lines_of_code = 12;
  t.at("core").lines_of_code = 20;
  t.ref("@acme/ui::button", "core", "service", "a")
      .ref("@acme/ui::button", "core", "service", "b")
      .ref("@acme/ui::button", "@acme/ui", "button", "self")  // its own package
      .ref("@acme/ui::button", "react", std::nullopt, "x")   // external
      .ref("core::service", "db", "repo", "Repo")
      .ref("core::service", "db2", "x", "X")                 // same layer as nothing: db2 has none
      .ref("db::repo", "core_x", std::nullopt, "y");         // not a listed package
  const std::vector<Layer> layers = {{"ui", std::nullopt, {{"@acme/ui"}}},
                                     {"domain", std::nullopt, {{"core"}}},
                                     {"data", std::nullopt, {{"db"}}}};
  const std::vector<BuildingBlock> packages = t.packages();
  const VisualGraph graph = build_package_layer_graph(packages, layers);
  ASSERT_EQ(graph.nodes.size(), 3u);
  // Taken from the package's own figure of 12, not from its button module with 10.
  EXPECT_EQ(graph.nodes[0].data.lines_of_code, 12u);
  EXPECT_EQ(graph.nodes[2].data.lines_of_code, 0u);  // db has no count of its own
  // Two references from ui to core make the heaviest pair, so the single one from core to db
  // weighs 1 + 5 / 2 = 3.5. The domain edge comes first although ui is layer_0.
  EXPECT_THAT(edge_lines(graph), ElementsAre("layer_edge_layer_1_layer_2 layer_1->layer_2 count=1 weight=3.5 -",
                                             "layer_edge_layer_0_layer_1 layer_0->layer_1 count=2 weight=6 -"));
}

}  // namespace
}  // namespace velkor::visualization
