/*
 * Runs the module graph functions on small hand-made inputs and compares whole results, so order
 * and duplicates matter as much as content. Trees come from TreeBuilder, whose roots() gives the
 * blocks that the collectors read together with the set of package names. The strongly connected
 * component cases bypass the tree and build their graph straight from edge pairs. The last two
 * tests cover the path text rules, including empty pieces between separators.
 */
#include "core/cycles/module_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/cycles/module_path.h"
#include "core/cycles/tests/tree_builder.h"

namespace velkor::cycles {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TreeBuilder;
using Components = std::vector<std::vector<std::string>>;

// Only edge sources become keys, so a node without outgoing edges is absent from the graph, and
// the search must cope with that. In the chain case c has no entry, yet {c} is expected.
ModuleGraph graph_of(std::vector<std::pair<std::string, std::string>> edges) {
  ModuleGraph graph;
  for (auto& [from, to] : edges) graph[from].push_back({to, {}, {}});
  return graph;
}

TEST(TarjanScc, ComponentsInFinishingOrder) {
  struct Case {
    const char* name;
    NodeSet nodes;
    std::vector<std::pair<std::string, std::string>> edges;
    Components want;
  };
  // A component comes out after those it reaches: for a -> b -> c the order is c, b, a. Inside a
  // component names are in byte order, so Z (0x5A) precedes a (0x61). The edge to x adds no
  // component because x is not in the node set.
  const Case cases[] = {
      {"pair", {"a", "b"}, {{"a", "b"}, {"b", "a"}}, {{"a", "b"}}},
      {"chain", {"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}, {{"c"}, {"b"}, {"a"}}},
      {"self edge", {"a"}, {{"a", "a"}}, {{"a"}}},
      {"edge to a non-node", {"a", "b"}, {{"a", "x"}}, {{"a"}, {"b"}}},
      {"repeated edge", {"a", "b"}, {{"a", "b"}, {"a", "b"}, {"b", "a"}}, {{"a", "b"}}},
      {"byte order, not case order", {"b", "Z", "a"}, {{"a", "Z"}, {"Z", "a"}}, {{"Z", "a"}, {"b"}}},
      {"empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tarjan_scc(graph_of(c.edges), c.nodes), c.want) << c.name;
  }
}

TEST(CollectPackageModules, NodesEdgesAndEvidence) {
  TreeBuilder t;
  t.edge("p::a", "p::b", "B").edge("p::a", "p::b", "B2").edge("p::a::x", "p::c", "C", false);
  t.edge("p::a", "q::z");  // another package: no module edge
  std::vector<BuildingBlock> roots = t.roots();
  // roots[0] holds the packages as its children, and p is the first one because it was mentioned
  // first.
  auto [nodes, graph] = collect_package_modules(roots[0].children[0], package_name_set(roots));
  EXPECT_EQ(nodes, (NodeSet{"p::a", "p::a::x", "p::b", "p::c"}));
  // Nodes without outgoing edges have entries too. This has to be checked before the lookups
  // below, since operator[] adds a missing key and the last expectation would then hold for an
  // absent p::b as well.
  EXPECT_EQ(graph.size(), 4u);
  ASSERT_EQ(graph["p::a"].size(), 1u);
  EXPECT_EQ(graph["p::a"][0].target, "p::b");
  // Two references from p::a to p::b merge into one edge that keeps both locations and both texts.
  EXPECT_EQ(graph["p::a"][0].references.size(), 2u);
  EXPECT_THAT(graph["p::a"][0].texts.items(), ElementsAre("B", "B2"));
  ASSERT_EQ(graph["p::a::x"].size(), 1u);  // no location: the edge stays, its lists are empty
  EXPECT_TRUE(graph["p::a::x"][0].references.empty());
  EXPECT_THAT(graph["p::b"], IsEmpty());
}

// The package itself refers to its module a, but without child blocks that reference yields
// neither a node nor an edge.
TEST(CollectPackageModules, PackageWithoutChildren) {
  BuildingBlock p("p", "p", BuildingBlockKind::Package, Language::JavaScript);
  p.references.emplace_back("p", std::string("a"), "a");
  auto [nodes, graph] = collect_package_modules(p, {"p"});
  EXPECT_THAT(nodes, IsEmpty());
  EXPECT_THAT(graph, IsEmpty());
}

TEST(CollectCrossPackageEdges, OnePerTargetAsWritten) {
  TreeBuilder t;
  t.module("my_lib").module("core");
  t.reference("app::a", DependencyReference::plain("core", "c1"));
  t.reference("app::b", DependencyReference("core", std::string("util"), "c2"));
  t.reference("app::b", DependencyReference::plain("my-lib", "l"));
  t.reference("app::b", DependencyReference::plain("serde", "s"));
  std::vector<BuildingBlock> roots = t.roots();
  // Packages stand in order of first mention: my_lib, core, then app, hence index 2. The assertion
  // on the name guards that assumption.
  const BuildingBlock& app = roots[0].children[2];
  ASSERT_EQ(app.name, "app");
  std::vector<ModuleGraphEdge> edges = collect_cross_package_edges(app, package_name_set(roots));
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0].target, "core");
  EXPECT_THAT(edges[0].texts.items(), ElementsAre("c1", "c2"));
  // my-lib is matched to the package my_lib, yet the target keeps the hyphen of the reference.
  // serde matches no package and gives no edge.
  EXPECT_EQ(edges[1].target, "my-lib");
}

TEST(CollectModuleEdges, OnePairPerReference) {
  TreeBuilder t;
  t.module("core::util");
  t.reference("app::main", DependencyReference("core", std::string("util"), "u"));
  t.reference("app::main", DependencyReference("core", std::string("util"), "v"));
  t.reference("app::main", DependencyReference::plain("app", "self"));  // own package, no module path
  t.reference("app::main", DependencyReference::plain("core", "c"));    // other package, no module path
  t.reference("app::main", DependencyReference("app", std::string("x::y"), "y"));
  t.reference("app::main", DependencyReference::plain("left-pad", "e"));  // external
  using P = std::pair<std::string, std::string>;
  // Repeats stay, in reference order. A reference to another package without a module path yields
  // the bare package name, and app::x::y is listed although the tree was given no such module.
  EXPECT_THAT(collect_module_edges(t.roots()),
              ElementsAre(P{"app::main", "core::util"}, P{"app::main", "core::util"}, P{"app::main", "core"},
                          P{"app::main", "app::x::y"}));
  EXPECT_THAT(collect_module_edges({}), IsEmpty());
}

TEST(ModulePathText, ParentDepthAndPieces) {
  EXPECT_EQ(parent_module_path("app::net::client"), "app::net");
  EXPECT_EQ(parent_module_path("app"), std::nullopt);
  // The cut is at the last "::", so of the four colons the first two stay with the parent.
  EXPECT_EQ(parent_module_path("a::::b"), "a::");
  EXPECT_EQ(module_path_depth("app", "app"), 0u);
  EXPECT_EQ(module_path_depth("app::net::client", "app"), 2u);
  // Depth counts separators, so the empty piece between the two in "::::" makes x two levels deep.
  EXPECT_EQ(module_path_depth("p::::x", "p"), 2u);
  // Splitting takes the leftmost "::" first, which leaves the third colon on the second piece.
  // Empty text still gives one empty piece.
  EXPECT_THAT(split_path_pieces("a:::b"), ElementsAre("a", ":b"));
  EXPECT_THAT(split_path_pieces(""), ElementsAre(""));
}

TEST(LiftPathToLevel, StopsAtDepthTargetOrStopSet) {
  struct Case {
    const char* path;
    const char* target;
    std::uint64_t depth;
    std::unordered_set<std::string> stop;
    const char* want;
  };
  // Depth 0 climbs to the target p, and depth 1 stays one step below it at p::a. With p::a in the
  // stop set the climb ends before entering it, so p::a::b comes back whole. The largest depth
  // must leave the path unchanged rather than overflow.
  const Case cases[] = {
      {"p::a::b", "p", 0, {}, "p"},
      {"p::a::b", "p", 1, {}, "p::a"},
      {"p::a::b", "p", 0, {"p::a"}, "p::a::b"},
      {"p::a::b", "p::a", 0, {}, "p::a"},
      {"p::a::b", "p", UINT64_MAX, {}, "p::a::b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lift_path_to_level(c.path, c.target, c.depth, c.stop), c.want) << c.path << " depth " << c.depth;
  }
}

}  // namespace
}  // namespace velkor::cycles
