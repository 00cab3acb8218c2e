/*
 * Checks how a workspace tree becomes a visual graph: which nodes are shown for a depth and a set
 * of expanded keys, how keys are built and references resolved, and how edges are merged, weighted
 * and hidden. Most tests fill a Tree with blocks and references, build a graph from its packages
 * or from a group around them, and compare short views of nodes and edges in order. Node ids are
 * numbered in pre-order, so an expected edge such as node_2->node_3 depends on the order of the
 * blocks above it.
 */
#include "core/visualization/visual_graph_build.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/visualization/tests/graph_trees.h"

namespace velkor::visualization {
namespace {

using testing::group;
using testing::Tree;

// The node fields that the tests compare, with the optionals flattened, so that one matcher can
// state a whole graph.
struct NodeView {
  std::string id;
  std::string label;
  std::string parent;
  std::string path;
  bool collapsed;
  bool expanded;
  std::string classes;

  bool operator==(const NodeView&) const = default;
};

// GoogleTest finds this operator through the argument's namespace and uses it to print readable
// nodes when a match fails.
std::ostream& operator<<(std::ostream& out, const NodeView& n) {
  return out << "{" << n.id << " " << n.label << " parent=" << n.parent << " path=" << n.path
             << " collapsed=" << n.collapsed << " expanded=" << n.expanded << " " << n.classes << "}";
}

// An absent string becomes "-" and an absent flag becomes false, so these views do not tell an
// unset flag from one set to false.
std::vector<NodeView> node_views(const VisualGraph& graph) {
  std::vector<NodeView> out;
  for (const Node& node : graph.nodes) {
    out.push_back({node.data.id, node.data.label, node.data.parent.value_or("-"), node.data.path.value_or("-"),
                   node.data.collapsed.value_or(false), node.data.expanded.value_or(false),
                   node.classes.value_or("-")});
  }
  return out;
}

// source -> target: qualified targets
std::vector<std::string> edge_lines(const VisualGraph& graph) {
  std::vector<std::string> out;
  for (const Edge& edge : graph.edges) {
    // One line reads "edge_1 node_2->node_3: app::b::helper". The space goes before each target,
    // so an edge without details ends at the colon.
    std::string line = edge.data.id + " " + edge.data.source + "->" + edge.data.target + ":";
    for (const DependencyDetails& d : edge.data.dependencies) line += " " + d.qualified_target;
    out.push_back(line);
  }
  return out;
}

// Switches on both kinds of reference, so that a missing edge comes from depth, resolution or
// hiding and not from the flags. Merging keeps its default and is turned on by the tests that need
// it.
VisualGraphOptions open_to(std::uint64_t depth) {
  VisualGraphOptions options;
  options.depth = depth;
  options.dependency_config.cross_packages = true;
  options.dependency_config.local = true;
  return options;
}

TEST(VisualGraphFromWorkspace, DepthZeroShowsOnlyTheTopNodes) {
  Tree t;
  t.block("app::net").block("core").ref("app::net", "core", std::nullopt, "x");

  VisualGraph grouped = visual_graph_from_workspace({group(t, "ws")}, open_to(0));
  EXPECT_THAT(node_views(grouped), ::testing::ElementsAre(NodeView{"node_1", "ws", "-", "ws:ws", true, false,
                                                                   "workspace"}));
  EXPECT_TRUE(grouped.edges.empty());
  EXPECT_EQ(grouped.nodes[0].data.node_type, 0);

  // Without a group the packages are the top nodes, at level 1.
  VisualGraph flat = visual_graph_from_workspace(t.packages(), open_to(0));
  // app is collapsed because net lies unseen below it. core has no children, so it is not
  // collapsed, although depth 0 opens neither of them.
  EXPECT_THAT(node_views(flat), ::testing::ElementsAre(NodeView{"node_1", "app", "-", "app", true, false, "package"},
                                                       NodeView{"node_2", "core", "-", "core", false, false,
                                                                "package"}));
  EXPECT_EQ(flat.nodes[0].data.node_type, 1);
  EXPECT_EQ(flat.nodes[0].data.file_path, "app");
  // The reference belongs to app::net, which has no node at depth 0, and it is not lifted to an
  // edge between app and core.
  EXPECT_TRUE(flat.edges.empty());
}

TEST(VisualGraphFromWorkspace, NodesFollowTheTreeDepthAndExpandedKeys) {
  Tree t;
  t.block("app::net::client", 7).block("app::ui").block("core::db");
  // A single module whose name itself holds a separator. It stays one node: the label becomes
  // io.fs, while the key keeps app::io::fs.
  t.at("app").children.emplace_back("io::fs", "app/io", BuildingBlockKind::Module, Language::Rust);

  VisualGraphOptions options = open_to(2);
  // Depth counts steps below the top nodes: ws is 0, the packages 1, net and ui 2, client 3. Depth
  // 2 alone would stop at net, so client appears only because net is expanded by its key.
  options.expanded_nodes = {"app::net"};
  // The expanded flag is true only for net, which a key opened. ws, app and core are open through
  // the depth and keep it false.
  VisualGraph graph = visual_graph_from_workspace({group(t, "ws")}, options);
  EXPECT_THAT(node_views(graph),
              ::testing::ElementsAre(NodeView{"node_1", "ws", "-", "ws:ws", false, false, "workspace"},
                                     NodeView{"node_2", "app", "node_1", "app", false, false, "package"},
                                     NodeView{"node_3", "net", "node_2", "app::net", false, true, "module"},
                                     NodeView{"node_4", "client", "node_3", "app::net::client", false, false,
                                              "module"},
                                     NodeView{"node_5", "ui", "node_2", "app::ui", false, false, "module"},
                                     NodeView{"node_6", "io.fs", "node_2", "app::io::fs", false, false, "module"},
                                     NodeView{"node_7", "core", "node_1", "core", false, false, "package"},
                                     NodeView{"node_8", "db", "node_7", "core::db", false, false, "module"}));
  EXPECT_EQ(graph.nodes[3].data.lines_of_code, 7u);
  EXPECT_EQ(graph.nodes[3].data.node_type, 2);

  // Level 3 modules stay closed at depth 2 unless expanded.
  VisualGraph closed = visual_graph_from_workspace({group(t, "ws")}, open_to(2));
  ASSERT_EQ(closed.nodes.size(), 7u);
  // Index 2 is net, now marked as closed over client, the one node that is gone.
  EXPECT_EQ(closed.nodes[2].data.collapsed, true);
}

TEST(VisualGraphFromWorkspace, AnExpandedGroupShowsItsPackagesClosed) {
  Tree t;
  t.block("app::net").block("core");
  VisualGraphOptions options = open_to(0);
  // A group's key is "ws:" and its name. It opens that one node and nothing below it, so app stays
  // collapsed over net, while core has nothing to hide.
  options.expanded_nodes = {"ws:ws"};
  VisualGraph graph = visual_graph_from_workspace({group(t, "ws")}, options);
  EXPECT_THAT(node_views(graph),
              ::testing::ElementsAre(NodeView{"node_1", "ws", "-", "ws:ws", false, true, "workspace"},
                                     NodeView{"node_2", "app", "node_1", "app", true, false, "package"},
                                     NodeView{"node_3", "core", "node_1", "core", false, false, "package"}));
}

TEST(NodeTypeForKind, FixedNumbersWithKindsThreeAndFiveSwapped) {
  // Each pair is a kind and its node type: 3 gives 5 and 5 gives 3, and the others keep their
  // number.
  const std::pair<std::uint8_t, NodeType> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 4}, {5, 3}};
  for (const auto& [kind, type] : cases) {
    // The cast to int makes a failure message show a number, since a std::uint8_t would be printed
    // as a character.
    EXPECT_EQ(node_type_for_kind(static_cast<BuildingBlockKind>(kind)), type) << int(kind);
  }
}

TEST(ModuleChildrenShown, DepthKeysAndTheRepeatedPackageSegment) {
  const std::set<std::string> expanded = {"core", "app::net"};
  // The first argument is a level and the second the depth. A level up to the depth passes
  // whatever the key is: 2 against 2 opens, 3 against 2 needs a key.
  EXPECT_TRUE(module_children_shown(2, 2, "x::y", {}));
  EXPECT_FALSE(module_children_shown(3, 2, "x::y", {}));
  EXPECT_TRUE(module_children_shown(5, 0, "app::net", expanded));
  // core::core opens with "core", a one-segment proper prefix of its key.
  EXPECT_TRUE(module_children_shown(5, 0, "core::core", expanded));
  EXPECT_FALSE(module_children_shown(5, 0, "core::other", expanded));
  // The first segment app is not in the set itself, only the longer app::net is, so the repeated
  // segment opens nothing.
  EXPECT_FALSE(module_children_shown(5, 0, "app::app", {"app::net"}));
}

TEST(ModuleKey, ModBlocksAndAliases) {
  // The arguments are the module's name, its package and its parent's key. A module called mod
  // directly under the package gets lib put in between; under another module it does not.
  EXPECT_EQ(module_key("mod", "app", "app"), "app::lib::mod");
  EXPECT_EQ(module_key("mod", "app", "app::net"), "app::net::mod");
  EXPECT_EQ(module_key("db", "app", "app::app"), "app::app::db");
  // The alias drops one of two equal leading segments, but only when another segment follows.
  // Shortening app::app would give app, which is the package's own key.
  EXPECT_EQ(module_key_alias("app::app::db"), "app::db");
  EXPECT_EQ(module_key_alias("app::app"), "app::app");
  EXPECT_EQ(module_key_alias("app::web::db"), "app::web::db");
}

TEST(VisualGraphFromWorkspace, RepeatedPackageSegmentIsFoundUnderItsAlias) {
  Tree t;
  // In pre-order the nodes are app, app::app, app::app::db, app::mod, core and core::x, so index 3
  // below is mod and db has the id node_3.
  t.block("app::app::db").block("app::mod").block("core::x");
  t.ref("core::x", "app", "db", "Repo");
  VisualGraph graph = visual_graph_from_workspace(t.packages(), open_to(9));
  EXPECT_EQ(graph.nodes[3].data.path, "app::lib::mod");
  ASSERT_EQ(graph.edges.size(), 1u);
  // node_3 is app::app::db, reached through the alias app::db.
  EXPECT_EQ(graph.edges[0].data.target, "node_3");
}

TEST(ResolveReferenceTarget, CandidatesInOrder) {
  // The values stand in for node ids and are named after their keys, so a wrong choice of
  // candidate can be read off the failure message.
  const ModuleKeyMap keys = {{"my-lib::Client", "client"}, {"pkg::lib::x", "lib_x"},  {"pkg::lib", "lib"},
                             {"svc::svc::api", "svc_api"}, {"app::io", "io"},         {"pkg::lib::deep", "deep"},
                             {"q::m::S", "q_m_s"},         {"pkg::x", "plain_x"}};
  const ModulePathSet packages = {"my-lib", "my_lib", "pkg", "svc", "app", "q"};
  struct Case {
    DependencyReference reference;
    const char* want;
  };
  // For y in pkg neither pkg::y nor pkg::lib::y is a key, so pkg::lib is taken. The path deep::er
  // is no key either, but its head deep is found as pkg::lib::deep, which wins over pkg::lib.
  const Case cases[] = {
      {DependencyReference("my_lib", std::nullopt, "Client"), "client"},  // A::s with '_' as '-'
      {DependencyReference("pkg", std::nullopt, "x"), "plain_x"},         // A::s before A::lib::s
      {DependencyReference("pkg", std::nullopt, "y"), "lib"},             // A::lib
      {DependencyReference("svc", std::nullopt, "api"), "svc_api"},       // A::A::s
      {DependencyReference("app", std::nullopt, "io"), "io"},             // same package: F::s
      {DependencyReference("pkg", "deep::er", "Z"), "deep"},              // a head of t before A::lib
      {DependencyReference("pkg", "none", "Z"), "lib"},                   // A::lib
      {DependencyReference("q", "m", "S"), "q_m_s"},                      // F::t::s last
      {DependencyReference("app", std::nullopt, "nothing"), ""},
      {DependencyReference("react", std::nullopt, "useState"), ""},       // external
  };
  for (const Case& c : cases) {
    // The third argument is the package that holds the reference. No target becomes an empty
    // string here, which is how the table writes it.
    const std::optional<std::string> got = resolve_reference_target(c.reference, keys, "app", packages);
    EXPECT_EQ(got.value_or(""), c.want) << qualified_reference_path(c.reference);
  }
}

TEST(VisualGraphFromWorkspace, ModuleEdgesCarryTheirReferences) {
  Tree t;
  t.block("app::a").block("app::b").block("my-lib::Client");
  t.ref("app::a", "app", "b", "helper", SourceLocation{"app/a.ts", "import { helper } from './b'", 3});
  t.ref("app::a", "my_lib", std::nullopt, "Client",
        SourceLocation{"velkor.yaml", "declared: app::a -> my-lib::Client", 1});
  t.ref("app::a", "app", "a", "self");                  // its own node: a self edge
  t.ref("app::a", "lodash", std::nullopt, "map");       // external: no edge
  t.ref("app::b", "app", "a", "x", SourceLocation{"app/b.ts", "declared:", 1});
  t.at("app").references.emplace_back("my_lib", std::nullopt, "Client");  // a package's own: no edge

  VisualGraph graph = visual_graph_from_workspace(t.packages(), open_to(1));
  // The ids are app 1, a 2, b 3, my-lib 4 and Client 5. Six references give four edges, numbered
  // in the order of the modules that hold them.
  EXPECT_THAT(edge_lines(graph), ::testing::ElementsAre("edge_1 node_2->node_3: app::b::helper",
                                                        "edge_2 node_2->node_5: my-lib::Client",
                                                        "edge_3 node_2->node_2: app::a::self",
                                                        "edge_4 node_3->node_2: app::a::x"));
  const DependencyDetails& local = graph.edges[0].data.dependencies[0];
  EXPECT_EQ(local.from_module, "a");
  EXPECT_EQ(local.to_module, "b");
  EXPECT_EQ(local.imported_name, "helper");
  EXPECT_EQ(local.reference_kind, "local");
  EXPECT_EQ(local.location->line, 3u);
  EXPECT_FALSE(local.declared);
  const DependencyDetails& cross = graph.edges[1].data.dependencies[0];
  EXPECT_EQ(cross.reference_kind, "cross-package");
  // The reference names no module, and to_module stays empty although the edge ends at a module
  // node.
  EXPECT_EQ(cross.to_module, "");
  EXPECT_TRUE(cross.declared);
  EXPECT_FALSE(graph.edges[3].data.dependencies[0].declared);  // "declared:" alone is not the prefix
  EXPECT_EQ(graph.edges[0].classes, "module-dependency");
  EXPECT_EQ(graph.edges[0].data.count, 1u);
  EXPECT_FLOAT_EQ(graph.edges[0].data.weight, 1.0f);

  // Each kind of reference needs its flag.
  VisualGraphOptions only_cross = open_to(1);
  only_cross.dependency_config.local = false;
  // The self edge goes as well, because both its ends lie in app. Edges that are left out use up
  // no number, so the one that remains is edge_1.
  EXPECT_THAT(edge_lines(visual_graph_from_workspace(t.packages(), only_cross)),
              ::testing::ElementsAre("edge_1 node_2->node_5: my-lib::Client"));
  VisualGraphOptions none = open_to(1);
  none.dependency_config = {};
  // A default config has both flags off, so even references that resolve draw nothing.
  EXPECT_TRUE(visual_graph_from_workspace(t.packages(), none).edges.empty());
}

TEST(VisualGraphFromWorkspace, MergedEdgesAreSortedRenumberedAndWeighted) {
  Tree t;
  // p is node_1, so each module's node number is one above its own: m01 is node_2, m09 is node_10
  // and m11 is node_12. The test needs ids of two digits to show that they sort as text.
  for (int i = 1; i <= 12; ++i) t.block("p::m" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  t.ref("p::m01", "p", "m02", "a");  // node_2 -> node_3
  t.ref("p::m09", "p", "m01", "a");  // node_10 -> node_2
  t.ref("p::m01", "p", "m02", "b");
  t.ref("p::m01", "p", "m02", "c");
  t.ref("p::m02", "p", "m03", "d");  // node_3 -> node_4
  t.ref("p::m02", "p", "m11", "e");  // node_3 -> node_12, sorted first
  VisualGraphOptions options = open_to(1);
  // The six references first use up edge_1 to edge_6. Merging then folds the three from m01 to m02
  // into one, which leaves four edges.
  options.dependency_config.deduplicate_edges = true;
  VisualGraph graph = visual_graph_from_workspace(t.packages(), options);
  // node_10 sorts before node_2, node_12 before node_4; the counter goes
  // on after edge_6.
  EXPECT_THAT(edge_lines(graph), ::testing::ElementsAre("edge_7 node_10->node_2: p::m01::a",
                                                        "edge_8 node_2->node_3: p::m02::a p::m02::b p::m02::c",
                                                        "edge_9 node_3->node_12: p::m11::e",
                                                        "edge_10 node_3->node_4: p::m03::d"));
  EXPECT_EQ(graph.edges[1].data.count, 3u);
  // The weight is 1 + (sqrt(count) - 1) / 2. For 3 references that is 1 + 0.732 / 2 = 1.366.
  EXPECT_NEAR(graph.edges[1].data.weight, 1.366f, 0.001f);
}

TEST(VisualGraphFromWorkspace, WeightGrowsWithTheRootOfTheCountUpToFive) {
  struct Case {
    int references;
    float weight;
  };
  // By the same rule 64 gives 1 + 7 / 2 = 4.5 and 81 gives 1 + 8 / 2 = 5, the first count to reach
  // the limit. 200 would give about 7.57 and is cut to 5.
  for (const Case c : {Case{1, 1.0f}, Case{64, 4.5f}, Case{81, 5.0f}, Case{200, 5.0f}}) {
    Tree t;
    t.block("p::a").block("p::b");
    // The imported names differ, but all the references join the same two modules, so they merge
    // into one edge that counts them all.
    for (int i = 0; i < c.references; ++i) t.ref("p::a", "p", "b", "s" + std::to_string(i));
    VisualGraphOptions options = open_to(1);
    options.dependency_config.deduplicate_edges = true;
    VisualGraph graph = visual_graph_from_workspace(t.packages(), options);
    ASSERT_EQ(graph.edges.size(), 1u);
    EXPECT_FLOAT_EQ(graph.edges[0].data.weight, c.weight) << c.references;
  }
}

TEST(VisualGraphFromWorkspace, QualifiedTargetsNameThePackageAsTheWorkspaceSpellsIt) {
  Tree t;
  t.block("app::a").block("my-lib::client");
  // The reference writes the package with an underscore. It resolves to the block under my-lib,
  // and the qualified target takes that spelling, with the imported name behind the module.
  t.ref("app::a", "my_lib", "client", "Client");
  VisualGraph graph = visual_graph_from_workspace(t.packages(), open_to(1));
  ASSERT_EQ(graph.edges.size(), 1u);
  EXPECT_EQ(graph.edges[0].data.dependencies[0].qualified_target, "my-lib::client::Client");
}

TEST(VisualGraphForView, HiddenBlocksAreRemovedAfterTheBuild) {
  Tree t;
  t.block("app::a").block("core::b").ref("app::a", "core", "b", "x");
  // The fields are name, children, shown and is_workspace. Hiding core also takes core::b below
  // it, and with that the only edge. The tree does not list app::a, which stays all the same: a
  // block goes only if it, or one above it, is marked as not shown.
  std::vector<validation::ShownBuildingBlock> tree = {{"app", {}, true, false}, {"core", {}, false, false}};
  VisualGraph graph = visual_graph_for_view(t.packages(), open_to(1), tree);
  EXPECT_EQ(graph.nodes.size(), 2u);
  EXPECT_TRUE(graph.edges.empty());
}

}  // namespace
}  // namespace velkor::visualization
