/*
 * Pins down two things: when one module path counts as lying inside another, and what the cycle
 * search answers when asked about an edge `from` -> `to`. The search starts at `to` and follows
 * edges until it meets `from`, so an expected path begins with `to`. Hand-written tables fix exact
 * paths, and a slow reference search then judges random graphs through both overloads of
 * find_cycle_path. Paths are compared element by element, so the order in which edges are tried is
 * part of the contract.
 */
#include "core/cycles/cycle_check.h"

#include <deque>
#include <map>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/cycles/module_graph.h"
#include "core/cycles/module_path.h"
#include "core/cycles/tests/tree_builder.h"

namespace velkor::cycles {
namespace {

using ::testing::ElementsAre;
using testing::TreeBuilder;

TEST(ModulePathHasPrefix, PiecesComparedWhole) {
  struct Case {
    const char* path;
    const char* prefix;
    bool want;
  };
  // "a::bc" is not inside "a::b" although the characters match, because pieces match whole or not
  // at all. Dash and underscore are equal, and an empty prefix matches only an empty path.
  const Case cases[] = {
      {"a::b", "a", true},       {"a::bc", "a::b", false}, {"my-pkg::x", "my_pkg", true},
      {"a", "a::b", false},      {"a", "", false},         {"", "", true},
      {"a::b", "a::b", true},    {"a:::b", "a:", false},   {"a-b::c", "a_b::c", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(module_path_has_prefix(c.path, c.prefix), c.want) << c.path << " / " << c.prefix;
  }
}

TEST(FindCyclePath, Verdicts) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> edges;
    const char* from;
    const char* to;
    std::vector<std::string> want;  // empty: closes no loop
  };
  // In the submodule case the search leaves p::b through the edge of p::b::x, yet the path names
  // p::b, the module that was dequeued, followed by the edge's real target p::a::y.
  const Case cases[] = {
      {"same module", {}, "p::a", "p::a", {"p::a"}},
      {"same module, dash and underscore", {}, "my-p::a", "my_p::a", {"my_p::a"}},
      {"two steps back", {{"p::b", "p::c"}, {"p::c", "p::a"}}, "p::a", "p::b", {"p::b", "p::c", "p::a"}},
      {"submodule edge into the source", {{"p::b::x", "p::a::y"}}, "p::a", "p::b", {"p::b", "p::a::y"}},
      {"edge into a module containing the source", {{"p::b", "p::a"}}, "p::a::y", "p::b", {"p::b", "p::a"}},
      {"nothing leaves the target", {{"p::a", "p::b"}}, "p::a", "p::b", {}},
      {"first found in edge-list order",
       {{"p::b", "p::c"}, {"p::b", "p::d"}, {"p::c", "p::a"}, {"p::d", "p::a"}},
       "p::a",
       "p::b",
       {"p::b", "p::c", "p::a"}},
      {"a package depends on its modules' edges", {{"q::m", "p::a"}}, "p::a", "q", {"q", "p::a"}},
  };
  for (const Case& c : cases) {
    TreeBuilder t;
    for (auto [from, to] : c.edges) t.edge(from, to);
    CycleVerdict verdict = find_cycle_path(t.roots(), c.from, c.to);
    EXPECT_EQ(verdict.path, c.want) << c.name;
    EXPECT_EQ(verdict.closes_loop, !c.want.empty()) << c.name;
  }
}

// An edge the workspace already has lies on a loop that is there already;
// one only the other way round, or none at all, is a new one.
TEST(FindCyclePath, LoopOfAnExistingDependencyIsNoNewOne) {
  TreeBuilder t;
  t.edge("p::init", "p::work");
  t.edge("p::work", "p::init");
  // Only this edge links p::a and p::b, so asking in its own direction finds no way back, while
  // asking for p::a -> p::b does.
  t.edge("p::b::x", "p::a::y");
  CycleVerdict existing = find_cycle_path(t.roots(), "p::work", "p::init");
  EXPECT_TRUE(existing.closes_loop);
  EXPECT_TRUE(existing.already_exists);
  // Inside both ends counts: p::b::x -> p::a::y is a dependency of p::b on p::a.
  EXPECT_FALSE(find_cycle_path(t.roots(), "p::b", "p::a").closes_loop);
  CycleVerdict reverse = find_cycle_path(t.roots(), "p::a", "p::b");
  EXPECT_TRUE(reverse.closes_loop);
  EXPECT_FALSE(reverse.already_exists);
}

// The search word for word: every dequeued module scans the whole edge
// list. The indexed search must give the same verdict.
CycleVerdict plain_search(const std::vector<BuildingBlock>& roots, const std::string& from, const std::string& to) {
  auto inside = [](const std::string& a, const std::string& b) { return module_path_has_prefix(a, b); };
  // Prefix one way plus equal piece counts means the same module, as with my-p::a and my_p::a.
  // p::a and p::a::x have two and three pieces, so they go on to the search.
  if ((inside(from, to) || inside(to, from)) && split_path_pieces(from).size() == split_path_pieces(to).size()) {
    return {{to}, true};
  }
  auto edges = collect_module_edges(roots);
  std::deque<std::string> queue = {to};
  // Doubles as the visited set. The start has no parent, which ends the walk back when a path is
  // built.
  std::map<std::string, std::optional<std::string>> parent = {{to, std::nullopt}};
  while (!queue.empty()) {
    std::string cur = queue.front();
    queue.pop_front();
    for (const auto& [a, b] : edges) {
      // Edges of submodules count as the module's own. The first edge to reach a target keeps it,
      // so edge-list order decides between equally short paths.
      if (!inside(a, cur) || parent.count(b)) continue;
      parent[b] = cur;
      // Either direction ends the search: the target may lie inside `from` or contain it.
      if (inside(b, from) || inside(from, b)) {
        std::vector<std::string> path = {b};
        while (parent[path.back()]) path.push_back(*parent[path.back()]);
        bool exists = false;
        // Looks for a direct dependency in the asked direction, separate from the loop just found.
        for (const auto& [c, d] : edges) exists = exists || (inside(c, from) && inside(d, to));
        return {{path.rbegin(), path.rend()}, true, exists};
      }
      queue.push_back(b);
    }
  }
  return {{}, false};
}

TEST(FindCyclePath, AgreesWithThePlainSearchOnRandomGraphs) {
  // A fixed seed lets the same build repeat a failure.
  std::mt19937 rng(7);
  // Nested names and the my-r / my_r pair make containment and dash matching come up often.
  const std::vector<std::string> names = {"p::a", "p::a::x", "p::b", "p::b::y", "p::b::y::z", "q", "q::c",
                                          "q::c::w", "my-r::d", "my_r::d::v", "p::a::x::deep"};
  for (int round = 0; round < 300; ++round) {
    TreeBuilder t;
    int edge_count = 1 + static_cast<int>(rng() % 14);
    for (int i = 0; i < edge_count; ++i) t.edge(names[rng() % names.size()], names[rng() % names.size()]);
    std::vector<BuildingBlock> roots = t.roots();
    const CycleIndex index(roots);  // one index answers every probe
    for (int probe = 0; probe < 5; ++probe) {
      const std::string& from = names[rng() % names.size()];
      const std::string& to = names[rng() % names.size()];
      const CycleVerdict want = plain_search(roots, from, to);
      EXPECT_EQ(find_cycle_path(roots, from, to), want) << from << " -> " << to;
      EXPECT_EQ(find_cycle_path(index, from, to), want) << from << " -> " << to;
    }
  }
}

}  // namespace
}  // namespace velkor::cycles
