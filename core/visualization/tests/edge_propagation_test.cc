/*
 * Checks how references between blocks become edges between the nodes a view shows, when the
 * referring or the referenced module is folded away. Most tests describe a workspace with a Tree
 * and hand its packages to lifted, which builds the graph, runs propagate_edges over it and turns
 * the outcome into lines of text. Tests that look at edge ids, or need a graph the tree would not
 * give, call propagate_edges directly. The closing tests cover the text and ancestor helpers by
 * themselves.
 */
#include "core/visualization/edge_propagation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/visualization/tests/graph_trees.h"
#include "core/visualization/visual_graph_build.h"

namespace velkor::visualization {
namespace {

using testing::group;
using testing::Tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The defaults switch both kinds of reference on and merging off, so a test names just the flag it
// changes, as in {.cross = false}.
struct Flags {
  bool cross = true;
  bool local = true;
  bool dedupe = false;
};

// The graph without propagation, then the propagated edges alone, as
// "source->target: qualified targets" with the source and target labels.
std::vector<std::string> lifted(const std::vector<BuildingBlock>& roots, std::uint64_t depth, Flags flags = {},
                                std::set<std::string> expanded = {}) {
  // Depth, expanded nodes and the two reference flags go both into these options and into
  // propagate_edges below. They have to agree, or the edges would be lifted for a different view
  // than the one the graph shows.
  VisualGraphOptions options;
  options.depth = depth;
  options.expanded_nodes = expanded;
  options.dependency_config.cross_packages = flags.cross;
  options.dependency_config.local = flags.local;
  const VisualGraph graph = visual_graph_from_workspace(roots, options);
  IdCounter ids("edge_");
  std::vector<std::string> out;
  for (const Edge& edge :
       propagate_edges(roots, graph, depth, expanded, flags.cross, flags.local, flags.dedupe, ids)) {
    // Prefers the path and falls back to the label for nodes without one. An id that belongs to no
    // node prints as "?", so an edge with a dangling end fails the comparison visibly.
    auto label = [&](const std::string& id) {
      for (const Node& node : graph.nodes) {
        if (node.data.id == id) return node.data.path.value_or(node.data.label);
      }
      return std::string("?");
    };
    std::string line = label(edge.data.source) + "->" + label(edge.data.target) + ":";
    // A merged edge lists several targets on one line, which is how the deduplication test tells
    // one edge with two references from two edges.
    for (const DependencyDetails& d : edge.data.dependencies) line += " " + d.qualified_target;
    out.push_back(line);
  }
  return out;
}

// At depth 0 both packages are folded, so the reference from A::x to B::y::z has to appear as an
// edge between the two package nodes, while its details still name the original modules.
TEST(PropagateEdges, CollapsedPackagesGetOneLiftedEdge) {
  Tree t;
  t.block("A::x").block("A::y").block("B::y::z");
  t.ref("A::x", "B", "y::z", "Z");
  VisualGraph graph = visual_graph_from_workspace(t.packages(), VisualGraphOptions{});
  IdCounter ids("edge_");
  // The flags are cross-package on, local off, merging off. The reference leaves its package, so
  // it is lifted even with local references off.
  std::vector<Edge> edges = propagate_edges(t.packages(), graph, 0, {}, true, false, false, ids);
  ASSERT_EQ(edges.size(), 1u);
  const Edge& edge = edges[0];
  EXPECT_EQ(edge.data.id, "edge_1");
  EXPECT_EQ(edge.data.source, "node_1");
  EXPECT_EQ(edge.data.target, "node_2");
  EXPECT_EQ(edge.classes, "propagated-dependency");
  EXPECT_TRUE(edge.data.propagated);
  EXPECT_EQ(edge.data.count, 1u);
  EXPECT_FLOAT_EQ(edge.data.weight, 1.0f);
  ASSERT_EQ(edge.data.dependencies.size(), 1u);
  const DependencyDetails& d = edge.data.dependencies[0];
  // The module fields leave out the package name. The qualified target joins package, module and
  // imported name: B, y::z and Z give B::y::z::Z.
  EXPECT_EQ(d.from_module, "x");
  EXPECT_EQ(d.to_module, "y::z");
  EXPECT_EQ(d.imported_name, "Z");
  EXPECT_EQ(d.reference_kind, "cross-package");
  EXPECT_EQ(d.qualified_target, "B::y::z::Z");

  // The tree's single reference crosses packages, so nothing is left once that kind is off. The
  // second tree refers to react, which is no block of the workspace and so offers no node to land
  // on.
  EXPECT_THAT(lifted(t.packages(), 0, {.cross = false}), IsEmpty());
  Tree external;
  external.block("A::x").ref("A::x", "react", std::nullopt, "useState");
  EXPECT_THAT(lifted(external.packages(), 0), IsEmpty());
}

TEST(PropagateEdges, LiftsThatLandOnOneNodeOrInsideEachOtherAreDropped) {
  Tree t;
  t.block("p::a::b").block("p::a::c").block("p::d");
  t.ref("p::a::b", "p", "a::c", "x");    // both collapse into p at depth 0
  t.ref("p::a::b", "p", "a::ghost", "y"); // shown b into its parent a at depth 2
  EXPECT_THAT(lifted(t.packages(), 0), IsEmpty());
  // Here b and c have nodes of their own, so that reference needs no lifting. The module ghost
  // does not exist, so its reference falls back to a, which contains b, and is dropped.
  EXPECT_THAT(lifted(t.packages(), 2), IsEmpty());
  // Into the shown module d from inside the collapsed module a: a -> d.
  t.ref("p::a::b", "p", "d", "z");
  // At depth 1 the two earlier references both start and end in a, so the new one is the only
  // edge.
  EXPECT_THAT(lifted(t.packages(), 1), ElementsAre("p::a->p::d: p::d::z"));
}

TEST(PropagateEdges, PackagesResolveAcrossSpellingsAndToTheirLibModule) {
  Tree t;
  t.block("A::x").block("my-pkg::io").block("q::lib").block("r::s");
  // The package is my-pkg but the reference writes my_pkg. The edge must find the node all the
  // same, and the qualified target keeps the spelling of the reference.
  t.ref("A::x", "my_pkg", "io", "Reader");
  t.ref("A::x", "q", std::nullopt, "q");
  t.ref("A::x", "r", std::nullopt, "r");
  // At depth 0 everything lands on package nodes.
  EXPECT_THAT(lifted(t.packages(), 0),
              ElementsAre("A->my-pkg: my_pkg::io::Reader", "A->q: q::q", "A->r: r::r"));
  // Opened, the shown module A::x reaches nested targets through direct
  // edges only; r has no lib module and stays a top node, so its edge is
  // still lifted.
  EXPECT_THAT(lifted(t.packages(), 1), ElementsAre("A::x->r: r::r"));
  // The source module now lies below the shown depth, so both references need lifting to A::x. A
  // reference to a bare package lands on its lib module where that is shown, as for q, and
  // otherwise on the package node, as for r.
  Tree deeper;
  deeper.block("A::x::inner").block("q::lib").block("r::s");
  deeper.ref("A::x::inner", "q", std::nullopt, "q");
  deeper.ref("A::x::inner", "r", std::nullopt, "r");
  EXPECT_THAT(lifted(deeper.packages(), 1), ElementsAre("A::x->q::lib: q::q", "A::x->r: r::r"));
}

// With groups as roots, depth 0 shows the groups and no packages. The reference to c therefore
// runs from g1 to g2, while the one to b stays within g1 and gives no edge.
TEST(PropagateEdges, PackagesWithoutNodesFallBackToTheirGroup) {
  Tree left;
  left.block("a::x").block("b::y");
  left.ref("a::x", "c", std::nullopt, "c");
  left.ref("a::x", "b", std::nullopt, "b");
  Tree right;
  right.block("c::z");
  const std::vector<BuildingBlock> roots = {group(left, "g1"), group(right, "g2")};
  EXPECT_THAT(lifted(roots, 0), ElementsAre("ws:g1->ws:g2: c::c"));
}

TEST(PropagateEdges, ReferencesThatADirectEdgeCarriesAreDropped) {
  // A hand-made view: three package nodes and one direct edge from A.
  VisualGraph graph;
  for (const char* name : {"A", "B", "C"}) {
    Node node;
    node.data.id = std::string("id_") + name;
    node.data.label = name;
    node.data.path = name;
    graph.nodes.push_back(node);
  }
  Edge direct;
  direct.data.id = "edge_1";
  direct.data.source = "id_A";
  direct.data.target = "id_B";
  // Carries the same modules, name and qualified target as the first reference of the tree below,
  // which is what makes that reference a repeat.
  direct.data.dependencies.push_back({"x", "z", "Z", "cross-package", "B::z::Z", std::nullopt, false});
  graph.edges.push_back(direct);

  Tree t;
  t.block("A::x").block("B::z").block("C::w");
  // C has the same target but another source, and Other has the same pair of nodes but another
  // name, so both survive. References are numbered block by block, not in the order they are added
  // here: A's two draw edge_1 and edge_2, and C's draws edge_3.
  t.ref("A::x", "B", "z", "Z").ref("C::w", "B", "z", "Z").ref("A::x", "B", "z", "Other");
  IdCounter ids("edge_");
  std::vector<Edge> edges = propagate_edges(t.packages(), graph, 0, {}, true, true, false, ids);
  ASSERT_EQ(edges.size(), 2u);
  // Ids were drawn for all three, so the dropped one leaves a gap.
  EXPECT_EQ(edges[0].data.id, "edge_2");
  EXPECT_EQ(edges[0].data.dependencies[0].qualified_target, "B::z::Other");
  EXPECT_EQ(edges[1].data.id, "edge_3");
  EXPECT_EQ(edges[1].data.source, "id_C");
}

// Two modules folded into A refer to B. Merging gives one edge that keeps both references in
// order; without it each reference has its own edge.
TEST(PropagateEdges, DeduplicationMergesEdgesOfOnePair) {
  Tree t;
  t.block("A::x").block("A::y").block("B::z");
  t.ref("A::x", "B", "z", "One").ref("A::y", "B", "z", "Two");
  EXPECT_THAT(lifted(t.packages(), 0, {.dedupe = true}), ElementsAre("A->B: B::z::One B::z::Two"));
  EXPECT_THAT(lifted(t.packages(), 0), ElementsAre("A->B: B::z::One", "A->B: B::z::Two"));
}

TEST(PropagateEdges, OwnPackageRootReferencesAtDepthZero) {
  Tree t;
  t.block("my-pkg::a").block("my-pkg::b").block("other::c");
  // The package refers to itself in the underscore spelling. This must be recognised as the same
  // package, or a false edge would appear.
  t.ref("my-pkg::a", "my_pkg", "b", "x");
  t.ref("my-pkg::a", "other", "c", "y");
  EXPECT_THAT(lifted(t.packages(), 0), ElementsAre("my-pkg->other: other::c::y"));
  EXPECT_THAT(lifted({}, 0), IsEmpty());
}

TEST(PropagateEdges, NodesWithoutPathAreFoundByTheirLabel) {
  VisualGraph graph;
  Node app;
  app.data.id = "id_app";
  app.data.label = "app";
  app.data.path = "app";
  Node core;
  core.data.id = "id_core";
  // There is no path, and the label carries a count. The node is found for package core only if
  // the count is ignored.
  core.data.label = "core (3)";
  graph.nodes = {app, core};
  Tree t;
  t.block("app::x").block("core::y").ref("app::x", "core", "y", "Y");
  IdCounter ids("edge_");
  std::vector<Edge> edges = propagate_edges(t.packages(), graph, 0, {}, true, true, false, ids);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].data.source, "id_app");
  EXPECT_EQ(edges[0].data.target, "id_core");
}

TEST(PropagationText, DashPackageSegmentAndStripLabelSuffix) {
  // Only the package segment changes: the underscore in io_util, after the first separator, stays.
  // Of several bracketed suffixes just the last one is removed, so "a (b) (c)" becomes "a (b)".
  EXPECT_EQ(dash_package_segment("my_pkg::io_util"), "my-pkg::io_util");
  EXPECT_EQ(dash_package_segment("my_pkg"), "my-pkg");
  EXPECT_EQ(strip_label_suffix("core (12 modules)"), "core");
  EXPECT_EQ(strip_label_suffix("a (b) (c)"), "a (b)");
  EXPECT_EQ(strip_label_suffix("core"), "core");
}

TEST(IsProperAncestor, WalksParentsAndStopsOnALoop) {
  PropagationIndex index;
  // Maps each child to its parent. The chain c, b, a ends at a, while x and y are each other's
  // parent, so a walk that did not notice the loop would never finish.
  index.parent_by_id = {{"c", "b"}, {"b", "a"}, {"x", "y"}, {"y", "x"}};
  EXPECT_TRUE(is_proper_ancestor("a", "c", index));
  EXPECT_FALSE(is_proper_ancestor("c", "a", index));
  // A node does not count as its own ancestor. The first argument is the supposed ancestor, the
  // second the node the walk starts from.
  EXPECT_FALSE(is_proper_ancestor("c", "c", index));
  EXPECT_FALSE(is_proper_ancestor("z", "x", index));  // a parent loop ends the walk
}

}  // namespace
}  // namespace velkor::visualization
