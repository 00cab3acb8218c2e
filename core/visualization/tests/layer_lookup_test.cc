/*
 * Checks how a module path is matched to a configured layer, and how assign_layers applies that to
 * the nodes of a graph. The tests share kLayers, whose overlapping and empty entries make the
 * order of the layers matter. The last test sends an assignment through JSON and back, and checks
 * the messages for input of the wrong shape.
 */
#include "core/visualization/layer_lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/visualization/tests/graph_records.h"

namespace velkor::visualization {
namespace {

using testing::make_node;

// Each layer lists its paths as separate segments. The path apps of shadowed also covers
// apps::web, but web stands earlier and takes those modules. The entries hollow and bare must
// match nothing, so "other" ends up without a layer.
const std::vector<Layer> kLayers = {
    {"web", "screens", {{"apps", "web"}}},
    {"core", std::nullopt, {{"my_app"}, {"shared", "core"}}},
    {"shadowed", "never first", {{"apps"}}},
    {"hollow", std::nullopt, {{}}},
    {"bare", std::nullopt, {}},
};

TEST(FindLayerForModule, SegmentPrefixesInConfigurationOrder) {
  struct Case {
    const char* path;
    const char* layer;  // "" for none
  };
  // A layer path has to match whole segments from the start: apps::webhooks is not under apps::web
  // and falls through to shadowed, while shared is shorter than shared::core and matches nothing.
  // Dashes and underscores count as equal. The doubled separator in apps::::web leaves an empty
  // segment between the names, so web does not match there either.
  const Case cases[] = {
      {"apps::web", "web"},        {"apps::web::api", "web"},  {"apps::webhooks", "shadowed"},
      {"apps", "shadowed"},        {"my-app::core", "core"},   {"my_app", "core"},
      {"shared::core::x", "core"}, {"shared", ""},             {"", ""},
      {"apps::::web", "shadowed"}, {"other", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layer_name_for_module(c.path, kLayers).value_or(""), c.layer) << c.path;
    // Both lookups must give the same answer for each path.
    EXPECT_EQ(layer_name_from_layers(c.path, kLayers).value_or(""), c.layer) << c.path;
  }
  // The spelling rule also holds the other way round, with the dash in the configuration and the
  // underscore in the module.
  const std::vector<Layer> dashed = {{"d", std::nullopt, {{"my-app"}}}};
  EXPECT_EQ(layer_name_for_module("my_app::core", dashed), "d");
  EXPECT_EQ(find_layer_for_module("x", {}), nullptr);
}

TEST(ModuleContainsLayerPath, OnlyStrictlyAbove) {
  // True for shared because the layer path shared::core lies below it. A module that is itself a
  // layer path, such as my_app, does not contain one in this sense.
  EXPECT_TRUE(module_contains_layer_path("shared", kLayers));
  EXPECT_FALSE(module_contains_layer_path("shared::core", kLayers));
  EXPECT_FALSE(module_contains_layer_path("my_app", kLayers));
  EXPECT_FALSE(module_contains_layer_path("elsewhere", kLayers));
}

TEST(AssignLayers, EveryNodeWithCounts) {
  VisualGraph graph;
  graph.nodes = {make_node("n1", "apps::web::ui"), make_node("n2", "my-app"), make_node("n3", "other")};
  // Has no path, so the lookup must fall back to the label, which is replaced on the next line by
  // one that falls in web.
  Node layer_node = make_node("layer_0", std::nullopt);
  layer_node.data.label = "apps::web";  // looked up by its label
  graph.nodes.push_back(layer_node);

  const LayerAssignments got = assign_layers(kLayers, graph);
  EXPECT_THAT(got.layer_names, ::testing::ElementsAre("web", "core", "shadowed", "hollow", "bare"));
  EXPECT_EQ(got.layer_descriptions,
            (std::map<std::string, std::string>{{"web", "screens"}, {"shadowed", "never first"}}));
  // Layers without nodes are still listed, with 0. The 2 for web are n1 and the node found by its
  // label.
  EXPECT_EQ(got.stats.layer_counts,
            (std::map<std::string, std::uint64_t>{{"bare", 0}, {"core", 1}, {"hollow", 0}, {"shadowed", 0},
                                                  {"web", 2}}));
  EXPECT_EQ(got.stats.total_nodes, 4u);
  EXPECT_EQ(got.stats.assigned_nodes, 3u);
  EXPECT_EQ(got.stats.unassigned_nodes, 1u);
  EXPECT_EQ(got.assignments.at("n1"), (NodeLayerAssignment{"n1", "apps::web::ui", "web", "screens"}));
  // A node without a layer still gets an entry, with layer and description left empty, so the
  // assignments cover n3 as well.
  EXPECT_EQ(got.assignments.at("n3"), (NodeLayerAssignment{"n3", "other", std::nullopt, std::nullopt}));
  EXPECT_EQ(got.assignments.at("layer_0").layer, "web");

  // Without layers the nodes are still counted, and all four are unassigned.
  const LayerAssignments none = assign_layers({}, graph);
  EXPECT_TRUE(none.layer_names.empty() && none.layer_descriptions.empty() && none.stats.layer_counts.empty());
  EXPECT_EQ(none.stats.unassigned_nodes, 4u);
}

TEST(LayerAssignmentsJson, RoundTripAndWrongShapes) {
  VisualGraph graph;
  graph.nodes = {make_node("n1", "apps::web"), make_node("n2", "nowhere")};
  const LayerAssignments original = assign_layers(kLayers, graph);
  const std::string text = layer_assignments_to_json(original);
  // The result holds either a value or an error text, so ok() is checked before the value is read.
  auto back = layer_assignments_from_json(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, original);

  struct Case {
    const char* text;
    const char* error;
  };
  // The first problem in the text decides the message. In the second case stats lacks its fields
  // too, but the integer in assignments comes earlier and is the one reported.
  const Case cases[] = {
      {"\"text\"", "invalid type: string, expected struct LayerAssignments"},
      {R"({"layer_names": [], "assignments": {"n": 3}, "layer_descriptions": {}, "stats": {}})",
       "invalid type: integer, expected struct NodeLayerAssignment"},
      {R"({"layer_names": [], "assignments": {}, "layer_descriptions": {}, "stats": []})",
       "invalid type: sequence, expected struct LayerStats"},
      {R"({"layer_names": []})", "missing field `assignments`"},
  };
  for (const Case& c : cases) {
    auto got = layer_assignments_from_json(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace velkor::visualization
