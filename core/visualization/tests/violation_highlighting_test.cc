/*
 * Exercises two passes over a finished visual graph: one flags the edges that match a rule
 * violation, the other moves nodes under layer nodes. Each test builds a small graph by hand, runs
 * one of the passes and checks ids, parents, flags or class strings. Many checks go by position,
 * so the order in which a test lists its nodes and edges matters. group_nodes_by_layers puts the
 * layer nodes first, which shifts each input node up by the number of layers.
 */
#include "core/visualization/violation_highlighting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/visualization/tests/graph_records.h"

namespace velkor::visualization {
namespace {

using testing::make_edge;
using testing::make_node;
using testing::node_ids;
using validation::RuleViolation;
using validation::ViolationLocation;
using ::testing::ElementsAre;

// Sets the two endpoints and nothing else. An empty module stands for the package as a whole.
RuleViolation violation(std::string from_package, std::string from_module, std::string to_package,
                        std::string to_module) {
  RuleViolation v;
  v.from.package = std::move(from_package);
  v.from.module = std::move(from_module);
  v.to.package = std::move(to_package);
  v.to.module = std::move(to_module);
  return v;
}

// Gives the node no path, so its endpoint has to come from its own label and the labels of its
// ancestors.
Node labelled(std::string id, std::string label, std::optional<std::string> parent = {}) {
  Node node = make_node(std::move(id), std::nullopt, std::move(parent));
  node.data.label = std::move(label);
  return node;
}

// Lists the flagged edges in graph order as id and classes, with "-" for absent classes, so that
// one matcher checks both which edges were marked and what became of their class strings.
std::vector<std::string> flagged(const VisualGraph& graph) {
  std::vector<std::string> out;
  for (const Edge& edge : graph.edges) {
    if (edge.data.violation) out.push_back(edge.data.id + " " + edge.classes.value_or("-"));
  }
  return out;
}

TEST(HighlightViolations, EndpointsFromPathsLabelsAndAncestors) {
  VisualGraph graph;
  graph.nodes = {make_node("app", "app", {}, 1),          make_node("client", "app::net::client", "app"),
                 make_node("core", "core", {}, 1),        make_node("db", "core::db", "core"),
                 labelled("T", "Top (2)"),                labelled("M", "Mid", "T"),
                 labelled("N", "Leaf (1)", "M"),          labelled("lost", "Lost", "nowhere"),
                 make_node("g", "ws:ws", {}, 0)};
  // The edge from g starts with an empty class string, which must turn into "violation" without a
  // leading space.
  graph.edges = {make_edge("client", "db", "module-dependency"), make_edge("app", "core"),
                 make_edge("core", "app", "module-dependency"),  make_edge("N", "db"),
                 make_edge("T", "db"),                           make_edge("lost", "core"),
                 make_edge("g", "core", "")};
  // N has no path: the labels of T, M and N, each cut before its " (", give package Top and module
  // Mid::Leaf, which is the second violation. The path ws:ws has no double colon, so all of it is
  // the package.
  const std::vector<RuleViolation> violations = {violation("app", "net::client", "core", "db"),
                                                 violation("Top", "Mid::Leaf", "core", "db"),
                                                 violation("Lost", "", "core", ""),
                                                 violation("ws:ws", "", "core", "")};
  highlight_violations(graph, violations);
  // Top (2) stands for the package Top as a whole, which holds the
  // violation from Mid::Leaf; a node whose parent is unknown is its piece.
  EXPECT_THAT(flagged(graph), ElementsAre("client>db module-dependency violation", "app>core violation",
                                          "N>db violation", "T>db violation", "lost>core violation",
                                          "g>core violation"));
  // The allowed edge keeps its classes and flags.
  EXPECT_EQ(graph.edges[2].classes, "module-dependency");
  EXPECT_FALSE(graph.edges[2].data.violation);
}

TEST(GroupNodesByLayers, TopNodesMoveUnderTheirLayers) {
  VisualGraph graph;
  graph.nodes = {make_node("web", "web", {}, 1), make_node("web_main", "web::main", "web"),
                 make_node("db", "db", {}, 1), make_node("util", "util", {}, 1)};
  // With three top nodes the layer nodes stand at the top themselves. No layer names util, so it
  // stays outside them.
  const std::vector<Layer> layers = {{"ui", "screens", {{"web"}}}, {"data", std::nullopt, {{"db"}}}};
  VisualGraph grouped = group_nodes_by_layers(graph, layers);
  EXPECT_THAT(node_ids(grouped), ElementsAre("layer_0", "layer_1", "web", "web_main", "db", "util"));
  const NodeData& layer = grouped.nodes[0].data;
  EXPECT_EQ(layer.label, "ui");
  EXPECT_EQ(layer.layer, "ui");
  EXPECT_EQ(layer.expanded, true);
  EXPECT_EQ(layer.node_type, kLayerNodeType);
  EXPECT_FALSE(layer.parent || layer.path || layer.lines_of_code || layer.collapsed);
  EXPECT_EQ(grouped.nodes[0].classes, "layer");
  EXPECT_EQ(grouped.nodes[2].data.parent, "layer_0");
  EXPECT_EQ(grouped.nodes[2].data.layer, "ui");
  EXPECT_EQ(grouped.nodes[3].data.parent, "web");  // only members move
  EXPECT_EQ(grouped.nodes[4].data.parent, "layer_1");
  EXPECT_FALSE(grouped.nodes[5].data.parent);

  // Without layers the graph comes back as it was.
  EXPECT_EQ(group_nodes_by_layers(graph, {}), graph);
}

TEST(GroupNodesByLayers, ASinglePackageAboveTheLayersHoldsThemInside) {
  VisualGraph graph;
  graph.nodes = {make_node("app", "app", {}, 1), make_node("ui", "app::ui", "app"),
                 make_node("db", "app::db", "app"), make_node("other", "app::other", "app")};
  // No layer names app itself, but both layer paths begin with it, so the layer nodes go inside
  // it: layer_0 gets app as its parent, and ui moves from app to layer_0.
  const std::vector<Layer> layers = {{"ui", std::nullopt, {{"app", "ui"}}}, {"data", std::nullopt, {{"app", "db"}}}};
  VisualGraph grouped = group_nodes_by_layers(graph, layers);
  EXPECT_THAT(node_ids(grouped), ElementsAre("layer_0", "layer_1", "app", "ui", "db", "other"));
  EXPECT_EQ(grouped.nodes[0].data.parent, "app");
  EXPECT_EQ(grouped.nodes[3].data.parent, "layer_0");
  EXPECT_EQ(grouped.nodes[4].data.parent, "layer_1");
  EXPECT_EQ(grouped.nodes[5].data.parent, "app");

  // A group node as the only top node is grouped from outside: it is the
  // only member, and no layer path names its "ws:" key.
  VisualGraph under_group = graph;
  // The output order is now layer_0, layer_1, g, app, ui, db, other, so index 3 is app and index 4
  // is ui.
  under_group.nodes.insert(under_group.nodes.begin(), make_node("g", "ws:ws", {}, 0));
  under_group.nodes[1].data.parent = "g";
  VisualGraph outer = group_nodes_by_layers(under_group, layers);
  EXPECT_FALSE(outer.nodes[0].data.parent);
  EXPECT_EQ(outer.nodes[3].data.parent, "g");
  EXPECT_EQ(outer.nodes[4].data.parent, "app");
}

TEST(GroupNodesByLayers, TwoLayersOfOneNameMoveMembersUnderTheLater) {
  VisualGraph graph;
  graph.nodes = {make_node("a", "a", {}, 1), make_node("b", "b", {}, 1)};
  // Members find their layer node by the layer's name, and the second entry replaces the first in
  // that lookup. Both a and b land under layer_1, while layer_0 stays as a node without members.
  const std::vector<Layer> layers = {{"core", std::nullopt, {{"a"}}}, {"core", std::nullopt, {{"b"}}}};
  VisualGraph grouped = group_nodes_by_layers(graph, layers);
  EXPECT_THAT(node_ids(grouped), ElementsAre("layer_0", "layer_1", "a", "b"));
  EXPECT_EQ(grouped.nodes[2].data.parent, "layer_1");
  EXPECT_EQ(grouped.nodes[3].data.parent, "layer_1");
}

}  // namespace
}  // namespace velkor::visualization
