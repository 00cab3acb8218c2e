#include "core/cycles/priority.h"

#include <gtest/gtest.h>

#include "core/cycles/circular_dependencies.h"
#include "core/cycles/tests/tree_builder.h"

namespace velkor::cycles {
namespace {

using testing::TreeBuilder;

// Package p: modules a (with x, y) and b at the top, src with a single child
// chain, plus a filler module that holds the rest of the lines.
TreeBuilder workspace(std::uint64_t lines_x, std::uint64_t filler) {
  TreeBuilder t;
  t.module("p::a::x", lines_x).module("p::a::y", lines_x).module("p::b", 10).module("p::filler", filler);
  t.module("q::only::src::s1", 5).module("q::only::src::s2", 5);
  t.module("r::k1::k2::k3::k4::d1", 1).module("r::k1::k2::k3::k4::d2", 1);
  t.module("r::k1::e").module("r::k1::k2::f").module("r::k1::k2::k3::g").module("r::k1::k2::k3::k4::h");
  return t;
}

TEST(SnarvelPriority, LevelsAndBands) {
  struct Case {
    const char* name;
    std::vector<std::string> modules;
    bool cross;
    std::uint64_t lines_x;
    std::uint64_t filler;
    std::uint8_t level;
    Priority band;
  };
  // Lines total = 2 * lines_x + 10 + filler + 10 + 2 (packages p, q, r).
  const Case cases[] = {
      {"between packages, 1%", {"p", "q"}, true, 1, 9000, 0, Priority::High},
      {"top of the package, 1%", {"p::a", "p::b"}, false, 1, 2000, 1, Priority::Medium},
      {"inside a, 1%", {"p::a::x", "p::a::y"}, false, 5, 978, 2, Priority::Low},
      {"inside a, exactly 2%", {"p::a::x", "p::a::y"}, false, 10, 958, 2, Priority::Medium},
      {"inside a, exactly 10%", {"p::a::x", "p::a::y"}, false, 50, 878, 2, Priority::High},
      {"single-child steps do not count", {"q::only::src::s1", "q::only::src::s2"}, false, 1, 9000, 1, Priority::Medium},
      {"capped at 2", {"r::k1::k2::k3::k4::d1", "r::k1::k2::k3::k4::d2"}, false, 1, 9000, 2, Priority::Low},
      {"unknown path counts its separators", {"a::b::c", "p::a::x"}, false, 1, 9000, 2, Priority::Low},
      {"no modules", {}, false, 1, 9000, 0, Priority::High},
  };
  for (const Case& c : cases) {
    std::vector<BuildingBlock> roots = workspace(c.lines_x, c.filler).roots();
    SnarvelPriority priority = snarvel_priority(roots, c.modules, c.cross);
    EXPECT_EQ(priority.level, c.level) << c.name;
    EXPECT_EQ(priority.band, c.band) << c.name << " share " << priority.lines_inside << "/" << priority.lines_total;
  }
}

TEST(SnarvelPriority, LinesInsideAndTotal) {
  std::vector<BuildingBlock> roots = workspace(7, 100).roots();
  SnarvelPriority priority = snarvel_priority(roots, {"p::a", "p::b", "p::ghost"}, false);
  EXPECT_EQ(priority.lines_inside, 24u);  // a = 7 + 7 (no own count), b = 10, ghost adds nothing
  EXPECT_EQ(priority.lines_total, 14u + 10 + 100 + 10 + 2);
  EXPECT_EQ(snarvel_priority({}, {"a::b"}, false), (SnarvelPriority{0, 0, 1, Priority::Medium}));
}

// A block is found by its name, '-' and '_' alike, the first of equal names
// winning, a name that holds "::" taking as many pieces as it has; the same
// whether a block has a few children, many read one by one or many found
// through its index.
TEST(SnarvelPriority, FindsBlocksByName) {
  auto child = [](BuildingBlock& parent, std::string name, std::uint64_t lines) {
    BuildingBlock& block = parent.children.emplace_back(name, name, BuildingBlockKind::Module, Language::JavaScript);
    block.lines_of_code = lines;
  };
  const struct {
    const char* path;
    std::uint64_t lines;
  } cases[] = {
      {"p::my_mod", 3},  // my-mod
      {"p::dup_b", 11},  // dup-b before dup_b
      {"p::x::y", 5},    // the block called x::y comes before x
      {"p::x", 7},       // x, counted by its child y
      {"p::x::a", 0},    // x has no child a
      {"p::x::z", 0},
      {"p::x::y::w", 0},
      {"p::none", 0},
  };
  for (int fillers : {0, 40}) {
    TreeBuilder t;
    t.module("p::my-mod", 3);
    BuildingBlock& package = t.root().children.front();
    child(package, "dup-b", 11);
    child(package, "dup_b", 13);
    child(package, "x::y", 5);
    t.module("p::x::y", 7);
    for (int i = 0; i < fillers; ++i) t.module("p::f" + std::to_string(i), 1000);
    // Paths that sort first: asked for before a case, they make p's lookups
    // go through its index once it has one.
    std::vector<std::string> before;
    for (int i = 0; i < fillers / 4; ++i) {
      before.push_back("p::a" + std::to_string(i));
      t.module(before.back(), 1000);
    }
    std::vector<BuildingBlock> roots = t.roots();
    std::vector<std::string> all;
    std::uint64_t sum = 0;
    for (const auto& c : cases) {
      EXPECT_EQ(snarvel_priority(roots, {c.path}, false).lines_inside, c.lines) << c.path << " beside " << fillers;
      std::vector<std::string> after = before;
      after.push_back(c.path);
      EXPECT_EQ(snarvel_priority(roots, after, false).lines_inside, before.size() * 1000 + c.lines)
          << c.path << " after " << before.size();
      all.push_back(c.path);
      sum += c.lines;
    }
    // One after another, in byte order, each path finds what it finds alone.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(snarvel_priority(roots, all, false).lines_inside, sum) << "beside " << fillers;
  }
}

TEST(RankCircularDependencies, BandThenLinesThenAnalysisOrder) {
  auto record = [](std::vector<std::string> members, std::optional<std::string> package) {
    CircularDependency r;
    r.members = std::move(members);
    r.package = std::move(package);
    return r;
  };
  TreeBuilder t;
  t.module("p::a::x", 300).module("p::a::y", 500).module("p::a::z", 500).module("p::b", 100000);
  t.module("p::a::w", 10);
  std::vector<BuildingBlock> roots = t.roots();
  std::vector<CircularDependency> records = {
      record({"p::a::x", "p::a::w"}, "p"),  // Low, 310 lines
      record({"p::a::x"}, "p"),              // Low, 300 lines
      record({"p::a::y", "p::a::w"}, "p"),  // Low, 510 lines: first of the Low ones
      record({"p", "p"}, std::nullopt),      // between packages: High
      record({"p::a", "p::b"}, "p"),         // High by share, as many lines as the one before
  };
  rank_circular_dependencies(roots, records);
  std::vector<std::vector<std::string>> order;
  for (const CircularDependency& r : records) {
    ASSERT_TRUE(r.priority.has_value());
    order.push_back(r.members);
  }
  EXPECT_EQ(order, (std::vector<std::vector<std::string>>{
                       {"p", "p"}, {"p::a", "p::b"}, {"p::a::y", "p::a::w"}, {"p::a::x", "p::a::w"}, {"p::a::x"}}));
  EXPECT_EQ(records[0].priority->band, Priority::High);
  EXPECT_EQ(records[2].priority->lines_inside, 510u);
  std::vector<CircularDependency> again = records;
  rank_circular_dependencies(roots, again);
  EXPECT_EQ(again, records);
}

TEST(RankCircularDependencies, RanksTheAnalysisResult) {
  TreeBuilder t;
  t.edge("p::a::x", "p::a::y").edge("p::a::y", "p::a::x").edge("app::m", "core::n").edge("core::n", "app::m");
  t.module("p::b", 100000).module("p::a::x", 1).module("p::a::y", 1);
  std::vector<BuildingBlock> roots = t.roots();
  std::vector<CircularDependency> found = find_circular_dependencies(roots);
  rank_circular_dependencies(roots, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_FALSE(found[0].package.has_value());  // High between packages before the Low one in p
  EXPECT_EQ(found[1].priority->band, Priority::Low);
  EXPECT_EQ(priority_name(found[1].priority->band), "Low");
}

}  // namespace
}  // namespace velkor::cycles
