/*
 * Checks which edges add_allowed_rule_edges appends for dependency rules, and how
 * path_within_segments compares paths. The small builders make selectors and rules, and sample()
 * supplies a graph whose one edge already holds an id that a rule would produce. Expected ids are
 * listed in order, so the tests also pin the sequence in which edges are added.
 */
#include "core/visualization/allowed_rule_edges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/visualization/tests/graph_records.h"

namespace velkor::visualization {
namespace {

using testing::edge_ids;
using testing::make_edge;
using testing::make_node;
using ::testing::ElementsAre;

DependencySelector layer(std::string name) { return {std::move(name), std::nullopt}; }
// path({}) sets a path that has no segments, which differs from DependencySelector{}, where
// neither layer nor path is set.
DependencySelector path(ModulePath segments) { return {std::nullopt, std::move(segments)}; }
DependencyRule rule(DependencySelector from, DependencySelector to) { return {from, to, std::nullopt}; }

// ui covers two separate paths, so one rule on it can give several edges. util is in no layer and
// is reached by a path selector.
const std::vector<Layer> kLayers = {{"ui", std::nullopt, {{"web"}, {"admin"}}},
                                    {"domain", std::nullopt, {{"core"}}}};

VisualGraph sample() {
  VisualGraph graph;
  graph.nodes = {make_node("web", "web", {}, 1),   make_node("web_x", "web::x", "web"),
                 make_node("admin", "admin", {}, 1), make_node("core", "core", {}, 1),
                 make_node("util", "util", {}, 1)};
  graph.edges = {make_edge("web", "core")};
  // The edge runs from web to core but carries the id for admin to core. A clash is thus decided
  // by id and not by the ends: the admin edge is left out, while allowed_edge_web_core is still
  // added.
  graph.edges[0].data.id = "allowed_edge_admin_core";  // an id already taken
  return graph;
}

TEST(AddAllowedRuleEdges, OutermostNodesOfEachSelector) {
  const std::vector<DependencyRule> rules = {
      rule(layer("ui"), layer("domain")),
      rule(layer("ui"), layer("domain")),                    // the same pairs again
      rule(path({"web"}), path({"util"})),
      rule(layer("ui"), layer("ui")),                        // loops only
      rule(layer("domain"), path({})),                       // an empty path selects nothing
      rule(DependencySelector{}, layer("domain")),
      rule(layer("ui"), path({"web"})),                      // web is on both sides: no loop
  };
  VisualGraph graph = add_allowed_rule_edges(sample(), rules, kLayers);
  // web_x never appears because its parent web is already selected by ui. The rule from ui to
  // itself gives one loop for web and one for admin, but no edge between the two.
  EXPECT_THAT(edge_ids(graph),
              ElementsAre("allowed_edge_admin_core", "allowed_edge_web_core", "allowed_edge_web_util",
                          "allowed_edge_web_web", "allowed_edge_admin_admin", "allowed_edge_admin_web"));
  // Index 0 is the edge from sample(), so this is the first one added.
  const Edge& added = graph.edges[1];
  EXPECT_EQ(added.data.source, "web");
  EXPECT_EQ(added.data.target, "core");
  EXPECT_EQ(added.classes, "allowed");
  EXPECT_TRUE(added.data.allowed_by_rule);
  EXPECT_FLOAT_EQ(added.data.weight, 4.0f);
  EXPECT_EQ(added.data.count, 1u);
  EXPECT_FALSE(added.data.propagated || added.data.circular || added.data.violation);

  EXPECT_EQ(add_allowed_rule_edges(sample(), {}, kLayers), sample());
}

TEST(AddAllowedRuleEdges, LayerNodesStandForTheirLayer) {
  VisualGraph graph = sample();
  Node ui = make_node("layer_0", std::nullopt, {}, kLayerNodeType);
  ui.data.label = "ui";
  ui.data.layer = "ui";
  graph.nodes.push_back(ui);
  // With a layer node present, ui resolves to layer_0 instead of web and admin. domain has no such
  // node and still resolves to core, and the path selector still picks web itself.
  const std::vector<DependencyRule> rules = {rule(layer("ui"), layer("domain")),
                                             rule(path({"web"}), layer("ui"))};
  EXPECT_THAT(edge_ids(add_allowed_rule_edges(graph, rules, kLayers)),
              ElementsAre("allowed_edge_admin_core", "allowed_edge_layer_0_core", "allowed_edge_web_layer_0"));
}

TEST(PathWithinSegments, NonEmptySegmentPrefix) {
  EXPECT_TRUE(path_within_segments("my-app::core", {"my_app"}));
  EXPECT_TRUE(path_within_segments("a::b", {"a", "b"}));
  // The path must be at least as long as the segments: a lies above a::b, not within it.
  EXPECT_FALSE(path_within_segments("a", {"a", "b"}));
  EXPECT_FALSE(path_within_segments("a", {}));
  EXPECT_FALSE(path_within_segments("ab", {"a"}));
}

}  // namespace
}  // namespace velkor::visualization
