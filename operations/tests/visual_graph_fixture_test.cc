// The visual graph of a workspace scanned from disk: the npm workspace of
// tests/fixtures/diagram_shop with its loop core <-> db and the two
// references that break its layer rules (web -> db, db -> core).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/cycles/circular_dependencies.h"
#include "core/cycles/priority.h"
#include "core/visualization/layer_graph.h"
#include "core/visualization/visual_graph_build.h"
#include "operations/validation_run.h"
#include "operations/workspace_loading.h"

namespace velkor::operations {
namespace {

// The records these operations hand back.
using namespace velkor::visualization;

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Both tests work from this record: the workspace as loaded, plus two lists of findings computed
// from its roots, which marked_options passes on to the graph builder.
struct Shop {
  LoadedWorkspace loaded;
  std::vector<cycles::CircularDependency> snarvels;
  std::vector<validation::RuleViolation> violations;
};

Shop load_shop() {
  auto loaded = load_workspace(fs::path(VELKOR_FIXTURES) / "diagram_shop", std::nullopt, std::nullopt);
  EXPECT_TRUE(loaded.ok());
  Shop shop{std::move(loaded).value(), {}, {}};
  // The order matters: ranking works on the list that the search has just filled, and both use the
  // roots already moved into shop.
  shop.snarvels = cycles::find_circular_dependencies(shop.loaded.roots);
  cycles::rank_circular_dependencies(shop.loaded.roots, shop.snarvels);
  // The optional configuration is dereferenced here, so the fixture must carry one; its layer
  // rules are what the violations are measured against. The pointer goes to the copy held in shop,
  // because the local result has been moved from by now.
  shop.violations = load_rule_snapshot(shop.loaded.roots, &*shop.loaded.config, std::nullopt).violations;
  return shop;
}

// Searches the nodes one by one and prefers the path to the bare label. An edge end without a node
// yields "?", so a dangling edge shows up as a mismatch in the expected lines.
std::string label_of(const VisualGraph& graph, const std::string& id) {
  for (const Node& node : graph.nodes) {
    if (node.data.id == id) return node.data.path.value_or(node.data.label);
  }
  return "?";
}

// "from -> to [classes] count weight circular violation"
std::vector<std::string> edge_lines(const VisualGraph& graph) {
  // The lines keep the order of graph.edges, so the ElementsAre checks pin that order as well as
  // the content.
  std::vector<std::string> out;
  for (const Edge& edge : graph.edges) {
    std::ostringstream line;
    line << label_of(graph, edge.data.source) << " -> " << label_of(graph, edge.data.target) << " ["
         << edge.classes.value_or("") << "] " << edge.data.count << " " << edge.data.weight
         << (edge.data.circular ? " circular" : "") << (edge.data.violation ? " violation" : "");
    out.push_back(line.str());
  }
  return out;
}

// Depth 0 gives the package view and depth 1 adds the modules. Both highlight switches are on, so
// findings appear as marks on the edges.
VisualGraphOptions marked_options(const Shop& shop, std::uint64_t depth) {
  VisualGraphOptions options;
  options.circular_dependencies = shop.snarvels;
  options.rule_violations = shop.violations;
  options.depth = depth;
  options.dependency_config = {true, true, true, true};
  options.highlight_circular = true;
  options.highlight_violations = true;
  return options;
}

TEST(VisualGraphOfAScannedWorkspace, PackageViewWithLiftedMarkedEdges) {
  const Shop shop = load_shop();
  const VisualGraph graph = visual_graph_from_workspace(shop.loaded.roots, marked_options(shop, 0));
  // An unmarked lifted edge weighs 0.75 and a marked one 1.5. The marks do not add up: db -> core
  // is both circular and a violation and still weighs 1.5. Only the violation reaches the class
  // text; circular is seen in the data flag alone.
  EXPECT_THAT(edge_lines(graph), ElementsAre("web -> core [propagated-dependency] 1 0.75",
                                             "web -> db [propagated-dependency violation] 1 1.5 violation",
                                             "core -> db [propagated-dependency] 1 1.5 circular",
                                             "core -> text-utils [propagated-dependency] 1 0.75",
                                             "db -> core [propagated-dependency violation] 1 1.5 circular violation"));

  // The layer graph condenses it: text-utils lies in no layer.
  const VisualGraph layers = build_layer_graph(graph, shop.loaded.config->layers);
  std::vector<std::string> layer_edges;
  for (const Edge& edge : layers.edges) {
    layer_edges.push_back(edge.data.id + " " + edge.classes.value_or("-") + " " + std::to_string(edge.data.weight));
  }
  // Read against the package edges, layer_0 holds web, layer_1 core and layer_2 db, so the first
  // line is db -> core with both marks. core -> text-utils has no counterpart here. The six
  // decimals come from std::to_string.
  EXPECT_THAT(layer_edges, ElementsAre("layer_edge_layer_2_layer_1 circular violation 6.000000",
                                       "layer_edge_layer_1_layer_2 circular 6.000000",
                                       "layer_edge_layer_0_layer_2 violation 6.000000",
                                       "layer_edge_layer_0_layer_1 - 6.000000"));

  // Same options but for the filter: both edges from web and the one to text-utils drop out, and
  // their nodes go too. The violation mark on db -> core survives.
  VisualGraphOptions circular_only = marked_options(shop, 0);
  circular_only.show_only_circular_deps = true;
  const VisualGraph loop = visual_graph_from_workspace(shop.loaded.roots, circular_only);
  EXPECT_THAT(edge_lines(loop), ElementsAre("core -> db [propagated-dependency] 1 1.5 circular",
                                            "db -> core [propagated-dependency violation] 1 1.5 circular violation"));
  EXPECT_EQ(loop.nodes.size(), 2u);
}

TEST(VisualGraphOfAScannedWorkspace, ModuleViewWithDirectEdges) {
  const Shop shop = load_shop();
  const VisualGraph graph = visual_graph_from_workspace(shop.loaded.roots, marked_options(shop, 1));
  // The loop is found between the packages core and db, so only edges
  // between nodes that hold those packages whole are marked circular; the
  // module edges are direct and need no lifting.
  EXPECT_THAT(edge_lines(graph),
              ElementsAre("web::main -> core::service [module-dependency] 1 1",
                          "web::main -> db::repo [module-dependency violation] 1 1.5 violation",
                          "core::service -> db::repo [module-dependency] 1 1",
                          "core::service -> text-utils::slug [module-dependency] 1 1",
                          "db::repo -> core::service [module-dependency violation] 1 1.5 violation"));
  // The four packages of the first test and the four modules named in the edges: 4 + 4 = 8.
  EXPECT_EQ(graph.nodes.size(), 8u);
}

}  // namespace
}  // namespace velkor::operations
