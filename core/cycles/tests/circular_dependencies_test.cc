#include "core/cycles/circular_dependencies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/cycles/tests/tree_builder.h"

namespace velkor::cycles {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TreeBuilder;
using Paths = std::vector<std::string>;

std::vector<Paths> members_of(const std::vector<CircularDependency>& records) {
  std::vector<Paths> out;
  for (const CircularDependency& r : records) out.push_back(r.members);
  return out;
}

TEST(FindCircularDependencies, EmptyInputsGiveNothing) {
  EXPECT_THAT(find_circular_dependencies({}), IsEmpty());
  TreeBuilder t;
  t.module("p").module("q");
  EXPECT_THAT(find_circular_dependencies(t.roots()), IsEmpty());
  TreeBuilder self;
  self.edge("p::a", "p::a").edge("p::b", "p::c").edge("p::a", "p::c");
  EXPECT_THAT(find_circular_dependencies(self.roots()), IsEmpty());
}

TEST(FindCircularDependencies, TwoModulesImportingEachOther) {
  TreeBuilder t;
  t.edge("p::a", "p::b", "B").edge("p::b", "p::a", "A");
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  ASSERT_EQ(found.size(), 1u);
  const CircularDependency& r = found[0];
  EXPECT_THAT(r.members, ElementsAre("p::a", "p::b"));
  EXPECT_EQ(r.package, "p");
  EXPECT_THAT(r.representative_loop, ElementsAre("p::a", "p::b", "p::a"));
  ASSERT_EQ(r.representative_edges.size(), 2u);
  EXPECT_EQ(r.representative_edges[0].from, "p::a");
  EXPECT_EQ(r.representative_edges[0].references.size(), 1u);
  ASSERT_EQ(r.loops.size(), 1u);
  EXPECT_EQ(r.loops[0], r.representative_edges);
  ASSERT_EQ(r.deep_edges.size(), 2u);
  EXPECT_EQ(r.deep_edges[0].from, "p::a");
  EXPECT_EQ(r.deep_edges[0].to, "p::b");
  EXPECT_THAT(r.deep_edges[0].texts.items(), ElementsAre("B"));
  EXPECT_FALSE(r.loops_truncated);
  EXPECT_FALSE(r.priority.has_value());
  EXPECT_THAT(r.rule_breaking_edges, IsEmpty());
}

// Deep edges read the same whether their package is mostly loop-free (a few
// of its paths named) or not, and whether their texts repeat elsewhere.
TEST(FindCircularDependencies, DeepEdgesOfFewAndOfManyPaths) {
  TreeBuilder t;
  t.edge("p::a::x", "p::b", "B").edge("p::b", "p::a::x", "X");
  for (int i = 0; i < 9; ++i) t.edge("p::c" + std::to_string(i), "p::c" + std::to_string(i + 1), "B");
  t.edge("q::m", "q::n", "B").edge("q::n", "q::m", "X").edge("q::n", "q::o", "O").edge("q::o", "q::m", "B");
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  std::vector<std::vector<std::string>> got;
  for (const CircularDependency& r : found) {
    for (const DeepCycleEdge& e : r.deep_edges) {
      std::vector<std::string> row = {r.members.front(), e.from.str(), e.to.str()};
      for (const std::string& text : e.texts) row.push_back(text);
      got.push_back(std::move(row));
    }
  }
  const std::vector<std::vector<std::string>> want = {
      {"p::a", "p::a::x", "p::b", "B"}, {"p::a", "p::b", "p::a::x", "X"}, {"q::m", "q::m", "q::n", "B"},
      {"q::m", "q::n", "q::m", "X"},    {"q::m", "q::n", "q::o", "O"},    {"q::m", "q::o", "q::m", "B"},
  };
  EXPECT_EQ(got, want);
}

// The cases of the level walk: which levels report, and what.
TEST(FindCircularDependencies, LevelsAndNewEdgeTest) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> edges;
    std::vector<Paths> want;
  };
  const Case cases[] = {
      {"deeper component with only reported edges", {{"p::a::x", "p::b::y"}, {"p::b::y", "p::a::x"}}, {{"p::a", "p::b"}}},
      {"self-edge at level 1 becomes new at level 2",
       {{"p::a::x", "p::b::y"}, {"p::b::y", "p::a::z"}, {"p::a::z", "p::a::x"}},
       {{"p::a", "p::b"}, {"p::a::x", "p::a::z", "p::b::y"}}},
      {"loop inside one directory", {{"p::a::x", "p::a::y"}, {"p::a::y", "p::a::x"}}, {{"p::a::x", "p::a::y"}}},
      {"two importers of one module", {{"p::a", "p::c"}, {"p::b", "p::c"}}, {}},
  };
  for (const Case& c : cases) {
    TreeBuilder t;
    for (auto [from, to] : c.edges) t.edge(from, to);
    EXPECT_EQ(members_of(find_circular_dependencies(t.roots())), c.want) << c.name;
  }
}

// p::b::ghost names no block, but its lifted form p::b is a node at level 1.
TEST(FindCircularDependencies, MissingModuleCountsWhereItsLiftIsANode) {
  TreeBuilder t;
  t.module("p::b::y").edge("p::b::y", "p::a::x");
  t.reference("p::a::x", DependencyReference("p", std::string("b::ghost"), "g"));
  EXPECT_EQ(members_of(find_circular_dependencies(t.roots())), (std::vector<Paths>{{"p::a", "p::b"}}));
}

// Parents come from splitting the path, not from the tree: a block named
// x::y in p lifts to p::x at level 1, and one below a block named "k:" lifts
// as its path splits.
TEST(FindCircularDependencies, NamesHoldingColonsLiftAsTheirPathsSplit) {
  TreeBuilder t;
  t.module("p::w");
  BuildingBlock& package = t.root().children.front();
  BuildingBlock& xy = package.children.emplace_back("x::y", "x::y", BuildingBlockKind::Module, Language::JavaScript);
  xy.references.emplace_back("p", std::string("w"), "W");
  BuildingBlock& colon = package.children.emplace_back("k:", "k:", BuildingBlockKind::Module, Language::JavaScript);
  BuildingBlock& under = colon.children.emplace_back("v", "v", BuildingBlockKind::Module, Language::JavaScript);
  under.references.emplace_back("p", std::string("w"), "W");
  t.reference("p::w", DependencyReference("p", std::string("x::y"), "Y"));
  t.reference("p::w", DependencyReference("p", std::string("k::::v"), "V"));
  // p::k:::v splits as p, k, :v: its parent is p::k, beside the block p::k:.
  EXPECT_EQ(members_of(find_circular_dependencies(t.roots())), (std::vector<Paths>{{"p::k", "p::w", "p::x"}}));
}

TEST(FindCircularDependencies, BetweenPackagesComesLast) {
  TreeBuilder t;
  t.edge("app::main", "core::util").edge("core::util", "app::main");
  t.edge("app::x", "app::y").edge("app::y", "app::x");
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  // app::main <-> core::util crosses packages: only the package graph sees it.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_THAT(found[0].members, ElementsAre("app::x", "app::y"));
  EXPECT_THAT(found[1].members, ElementsAre("app", "core"));
  EXPECT_FALSE(found[1].package.has_value());
  EXPECT_THAT(found[1].representative_loop, ElementsAre("app", "core", "app"));
  ASSERT_EQ(found[1].deep_edges.size(), 2u);
  EXPECT_EQ(found[1].deep_edges[0].from, "app");
  EXPECT_EQ(found[1].deep_edges[0].to, "core");
}

// Packages named with '-' and '_' alike are one package for the package
// graph, so the loop between my-lib and app is found.
TEST(FindCircularDependencies, PackageGraphTreatsDashAndUnderscoreAlike) {
  TreeBuilder t;
  t.module("my-lib::m").module("app::main");
  t.reference("app::main", DependencyReference::plain("my_lib", "lib"));
  t.reference("my-lib::m", DependencyReference::plain("app", "app"));
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_THAT(found[0].members, ElementsAre("app", "my-lib"));
}

// Two files of one module path (drawer.ts beside drawer.vue) are one node
// with the references of both: the first one's edge closes the loop.
TEST(FindCircularDependencies, SiblingsWithSameNameKeepEveryEdge) {
  TreeBuilder t;
  t.edge("p::b", "p::a");
  BuildingBlock& p = t.root().children[0];
  BuildingBlock first("a", "a1", BuildingBlockKind::Module, Language::JavaScript);
  first.references.emplace_back("p", std::string("b"), "b");
  BuildingBlock second("a", "a2", BuildingBlockKind::Module, Language::JavaScript);
  p.children.push_back(first);
  p.children.push_back(second);  // the later p::a has no edges of its own
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].members, (std::vector<std::string>{"p::a", "p::b"}));
}

TEST(FindCircularDependencies, ReferencesWithoutLocationStillMakeEdges) {
  TreeBuilder t;
  t.edge("p::a", "p::b", "x", false).edge("p::b", "p::a", "y", false);
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].deep_edges.size(), 2u);
  EXPECT_TRUE(found[0].deep_edges[0].references.empty());
  EXPECT_TRUE(found[0].deep_edges[0].texts.empty());
}

// A component of many more edges than the copies read ahead, some without
// locations and some with two references: each deep edge keeps its own.
TEST(FindCircularDependencies, DeepEdgesOfALongRingKeepTheirOwnReferences) {
  TreeBuilder t;
  const int n = 40;
  auto name = [](int i) { return "p::m" + std::to_string(100 + i); };
  for (int i = 0; i < n; ++i) {
    const std::string symbol = "S" + std::to_string(i);
    t.edge(name(i), name((i + 1) % n), symbol, i % 3 != 0);
    if (i % 4 == 1) t.edge(name(i), name((i + 1) % n), symbol + "b");
  }
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].deep_edges.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const DeepCycleEdge& edge = found[0].deep_edges[i];
    ASSERT_EQ(edge.from.str(), name(i));
    const std::string symbol = "S" + std::to_string(i);
    std::vector<std::string> want;
    if (i % 3 != 0) want.push_back(symbol);
    if (i % 4 == 1) want.push_back(symbol + "b");
    EXPECT_EQ(edge.texts.items(), want) << edge.from;
    ASSERT_EQ(edge.references.size(), want.size()) << edge.from;
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(edge.references[k].file, name(i) + ".ts");
      EXPECT_EQ(edge.references[k].line_text, "import " + want[k]);
    }
  }
}

// Loops found from one start share the steps up to where they part: every
// loop keeps the edge of each of its own steps, with that edge's references.
TEST(FindCircularDependencies, LoopsSharingTheirStartKeepTheirOwnEdges) {
  TreeBuilder t;
  auto name = [](int i) { return "p::m" + std::to_string(i); };
  auto symbol = [](int from, int to) { return "S" + std::to_string(from) + "_" + std::to_string(to); };
  std::vector<std::pair<int, int>> pairs = {{2, 4}, {3, 0}, {5, 0}, {7, 0}, {9, 0}};
  for (int i = 0; i < 9; ++i) pairs.emplace_back(i, i + 1);
  for (auto [from, to] : pairs) t.edge(name(from), name(to), symbol(from, to));
  t.edge(name(1), name(2), symbol(1, 2) + "b");
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  ASSERT_EQ(found.size(), 1u);
  std::vector<Paths> loops;
  for (const std::vector<SnarvelEdge>& loop : found[0].loops) {
    ASSERT_FALSE(loop.empty());
    Paths steps = {loop.front().from};
    for (const SnarvelEdge& edge : loop) {
      EXPECT_EQ(edge.from, steps.back());
      steps.push_back(edge.to);
      const int from = std::stoi(edge.from.substr(4));
      const int to = std::stoi(edge.to.substr(4));
      std::vector<std::string> want = {"import " + symbol(from, to)};
      if (from == 1) want.push_back("import " + symbol(from, to) + "b");
      std::vector<std::string> got;
      for (const SourceLocation& location : edge.references) got.push_back(location.line_text);
      EXPECT_EQ(got, want) << edge.from << " -> " << edge.to;
    }
    EXPECT_EQ(steps.front(), steps.back());
    loops.push_back(steps);
  }
  auto path = [&](std::vector<int> ids) {
    Paths out;
    for (int i : ids) out.push_back(name(i));
    return out;
  };
  std::vector<Paths> want = {
      path({0, 1, 2, 3, 0}),
      path({0, 1, 2, 3, 4, 5, 0}),
      path({0, 1, 2, 4, 5, 0}),
      path({0, 1, 2, 3, 4, 5, 6, 7, 0}),
      path({0, 1, 2, 4, 5, 6, 7, 0}),
      path({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}),
      path({0, 1, 2, 4, 5, 6, 7, 8, 9, 0}),
  };
  std::sort(loops.begin(), loops.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(loops, want);
}

TEST(FindCircularDependencies, LevelEdgesMergeReferences) {
  TreeBuilder t;
  t.edge("p::a::x", "p::b::y").edge("p::a::z", "p::b::y").edge("p::b::y", "p::a::x");
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].representative_edges.size(), 2u);
  EXPECT_EQ(found[0].representative_edges[0].references.size(), 2u);  // p::a -> p::b merges two
  EXPECT_EQ(found[0].deep_edges.size(), 3u);
}

// A level edge lists the references of the edges it merges edge by edge in
// the order of the edges (by from, then to), each edge's in stored order.
TEST(FindCircularDependencies, MergedLevelEdgeListsReferencesInEdgeOrder) {
  TreeBuilder t;
  t.edge("p::a::z", "p::b::y", "S2").edge("p::a::x", "p::b::y", "S1").edge("p::a::z", "p::b::y", "S3");
  t.edge("p::a::x", "p::b::w", "S4").edge("p::b::y", "p::a::x", "S5");
  std::vector<CircularDependency> found = find_circular_dependencies(t.roots());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].members, (Paths{"p::a", "p::b"}));
  for (const std::vector<SnarvelEdge>* edges : {&found[0].representative_edges, &found[0].loops.at(0)}) {
    ASSERT_EQ(edges->size(), 2u);
    std::vector<std::string> texts;
    for (const SourceLocation& location : (*edges)[0].references) texts.push_back(location.line_text);
    EXPECT_THAT(texts, ElementsAre("import S4", "import S1", "import S2", "import S3"));
    EXPECT_EQ((*edges)[1].references.size(), 1u);
  }
}

TEST(FindCircularDependenciesAtDepth, LiftsTheRepresentativeLoop) {
  TreeBuilder t;
  t.edge("p::a::x", "p::b::y").edge("p::b::y", "p::a::x").edge("p::a::x", "p::a::w").edge("p::a::w", "p::a::x");
  struct Case {
    std::uint64_t depth;
    Paths want;
  };
  const Case cases[] = {
      {kNoDepthLimit, {"p::a", "p::b", "p::a"}},
      {1, {"p::a", "p::b", "p::a"}},
      {0, {"p", "p"}},
  };
  for (const Case& c : cases) {
    std::vector<CircularDependency> found = find_circular_dependencies_at_depth(t.roots(), c.depth);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].representative_loop, c.want) << c.depth;
  }
  std::vector<CircularDependency> found = find_circular_dependencies_at_depth(t.roots(), 1);
  // Level 2 record [p::a::w, p::a::x, p::b::y]: loop p::a::w -> p::a::x -> p::a::w lifts to [p::a, p::a].
  EXPECT_EQ(found[1].representative_loop, (Paths{"p::a", "p::a"}));
}

// A ring deeper than any thread's stack: the walks use explicit stacks.
TEST(FindCircularDependencies, LongRingDoesNotExhaustTheStack) {
  const int n = 100000;
  auto name = [](int i) {
    std::string s = "m";
    s += std::to_string(1000000 + i);
    return s;
  };
  BuildingBlock p("p", "p", BuildingBlockKind::Package, Language::JavaScript);
  for (int i = 0; i < n; ++i) {
    BuildingBlock& m = p.children.emplace_back(name(i), name(i), BuildingBlockKind::Module, Language::JavaScript);
    m.references.emplace_back("p", name((i + 1) % n), "x");
  }
  std::vector<CircularDependency> found = find_circular_dependencies({p});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].members.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(found[0].representative_loop.size(), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(found[0].loops.size(), 1u);
}

TEST(StringMapFromSlice, MembersOrLoop) {
  CircularDependency r;
  r.representative_loop = {"a", "b", "a"};
  EXPECT_EQ(string_map_from_slice(r), (std::unordered_set<std::string_view>{"a", "b"}));
  r.members = {"x", "y"};
  EXPECT_EQ(string_map_from_slice(r), (std::unordered_set<std::string_view>{"x", "y"}));
}

}  // namespace
}  // namespace velkor::cycles
