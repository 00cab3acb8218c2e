/*
 * Checks the steps that prepare lists for a report: formatting items, counting violations per
 * edge, finding snarvels that are finer views of earlier ones, pruning blocks by size, shortening
 * paths and ordering records. Inputs are built by hand and whole results are compared, so order
 * and repeats matter as much as content. The finer-view rule is tested first on single pairs and
 * then through the function that applies it to a list.
 */
#include "core/validation/report_lists.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "model/internal_error.h"

namespace velkor::validation {
namespace {

using cycles::CircularDependency;

// Sets just the two fields the finer-view rule looks at. No package means that the snarvel runs
// between packages.
CircularDependency snarvel(std::vector<std::string> members, std::optional<std::string> package) {
  CircularDependency s;
  s.members = std::move(members);
  s.package = std::move(package);
  return s;
}

TEST(FormatSteps, TextsOfListItems) {
  const std::vector<TextPair> pairs = {{"core", "ui → core"}, {"", ""}};
  // Empty parts get no special treatment; the brackets are printed all the same.
  EXPECT_EQ(format_target_rule_pairs(pairs), (std::vector<std::string>{"core (ui → core)", " ()"}));

  const std::vector<std::string_view> texts = {"Pool", "a `b` c", ""};
  // Backquotes inside a text are not escaped.
  EXPECT_EQ(format_backquoted_texts(texts), (std::vector<std::string>{"`Pool`", "`a `b` c`", "``"}));

  const std::vector<CountedItem> items = {{"src/lib.rs", 120}, {"x", 0}};
  // The unit is appended exactly as given, so it has to bring its own leading space.
  EXPECT_EQ(format_counted_items(items, " LOC"), (std::vector<std::string>{"src/lib.rs (120 LOC)", "x (0 LOC)"}));
  EXPECT_EQ(format_counted_items(items, ""), (std::vector<std::string>{"src/lib.rs (120)", "x (0)"}));
}

TEST(CollectViolationCounts, FirstSeenOrderWithCounts) {
  std::vector<TextPair> edges = {{"a", "b"}, {"c", "d"}};
  const std::map<TextPair, std::uint64_t> counts = {{{"a", "b"}, 2}, {{"c", "d"}, 1}};
  // The order comes from the edge list, and the map merely supplies the numbers.
  EXPECT_EQ(collect_violation_counts(std::move(edges), counts),
            (std::vector<CountedEdge>{{"a", "b", 2}, {"c", "d", 1}}));

  std::vector<TextPair> uncounted = {{"x", "y"}};
  // An edge missing from the map is an error by the caller and must not come out with a count of
  // 0.
  EXPECT_THROW(collect_violation_counts(std::move(uncounted), counts), InternalError);
}

TEST(IsFinerViewOf, ScopeMembersAndTwoDistinctCoarseMembers) {
  struct Case {
    CircularDependency later;
    CircularDependency earlier;
    bool want;
    const char* what;
  };
  // The later snarvel is finer when the package is the same, each of its members equals or lies
  // under a member of the earlier one, and at least two different earlier members are reached.
  // {p::a::x, p::a::y} fails the last point because both fall under p::a; an empty list reaches
  // none. p::ab shares letters with p::a but is not below it, as segments are compared whole.
  const Case cases[] = {
      {snarvel({"p::a::x", "p::b::y"}, "p"), snarvel({"p::a", "p::b"}, "p"), true, "one level deeper"},
      {snarvel({"p::a", "p::b"}, "p"), snarvel({"p::a", "p::b"}, "p"), true, "equal members count"},
      {snarvel({"p::a::x", "p::a::y"}, "p"), snarvel({"p::a", "p::b"}, "p"), false, "one coarse member reached"},
      {snarvel({"p::a::x", "p::c"}, "p"), snarvel({"p::a", "p::b"}, "p"), false, "a member outside"},
      {snarvel({"p::ab", "p::b"}, "p"), snarvel({"p::a", "p::b"}, "p"), false, "prefix is not a segment"},
      {snarvel({"p::a::x", "p::b::y"}, "q"), snarvel({"p::a", "p::b"}, "p"), false, "other package"},
      {snarvel({"p::a::x", "p::b::y"}, std::nullopt), snarvel({"p::a", "p::b"}, "p"), false, "cross against within"},
      {snarvel({"a::x", "b::y"}, std::nullopt), snarvel({"a", "b"}, std::nullopt), true, "both cross-package"},
      {snarvel({}, "p"), snarvel({"p::a", "p::b"}, "p"), false, "no members"},
  };
  for (const Case& c : cases) EXPECT_EQ(is_finer_view_of(c.later, c.earlier), c.want) << c.what;
}

TEST(CollectRefinedSnarvelPositions, EarlierPositionsOnlyAscending) {
  const std::vector<CircularDependency> all = {
      snarvel({"p::a", "p::b"}, "p"),
      snarvel({"p::a::x", "p::b::y"}, "p"),
      snarvel({"q::a", "q::b"}, "q"),
      snarvel({"p::a::x::m", "p::b::y::n"}, "p"),
  };
  // The fourth snarvel lies below the first and, one level deeper, below the second, hence {0, 1}.
  // The third belongs to package q and is related to none of the others.
  EXPECT_EQ(collect_refined_snarvel_positions(all, 0, all),
            (std::vector<std::vector<std::size_t>>{{}, {0}, {}, {0, 1}}));
  // The positions count from the first snarvel handed over.
  EXPECT_EQ(collect_refined_snarvel_positions(std::span(all).subspan(3), 3, all),
            (std::vector<std::vector<std::size_t>>{{0, 1}}));
  // A coarse view listed after its finer one is not refined by it.
  const std::vector<CircularDependency> reversed = {all[1], all[0]};
  // The first entry has nothing before it. The second, {p::a, p::b}, is compared with {p::a::x,
  // p::b::y}, and p::a does not lie under p::a::x.
  EXPECT_EQ(collect_refined_snarvel_positions(reversed, 0, reversed),
            (std::vector<std::vector<std::size_t>>{{}, {}}));
}

TEST(CollectValidationRows, NameAndPathsWithoutDescription) {
  const std::vector<Layer> layers = {Layer{"ui", "the front", {{"app", "ui"}, {"web"}}}, Layer{"core", {}, {}}};
  // A layer without paths still gets its row, so the rows match the layers one to one.
  EXPECT_EQ(collect_validation_rows(layers),
            (std::vector<LayerRow>{{"ui", {{"app", "ui"}, {"web"}}}, {"core", {}}}));
}

BuildingBlock sized(std::string name, std::optional<std::uint64_t> lines, std::vector<BuildingBlock> children = {}) {
  BuildingBlock b(name, name, BuildingBlockKind::Module, Language::Rust);
  b.lines_of_code = lines;
  b.children = std::move(children);
  return b;
}

TEST(PruneBlockListByLines, BoundsApplyAtEveryLevel) {
  EXPECT_TRUE(prune_block_list_by_lines({}, 1, std::nullopt).empty());

  // The tree mixes blocks below the minimum, above the maximum and without a count, both at the
  // top and nested, so each bound is exercised at more than one depth.
  std::vector<BuildingBlock> blocks = {
      sized("big", 500, {sized("small", 5), sized("mid", 50, {sized("tiny", 1), sized("ok", 20)}), sized("none", {})}),
      sized("unknown", std::nullopt, {sized("ok", 20)}),
      sized("huge", 5000),
  };
  // With bounds 10 and 1000, huge (5000) is too large, small (5) and tiny (1) too small, and a
  // block without a count fails the minimum. Removing a block takes its children along: the ok
  // block of 20 lines under unknown disappears although it fits the bounds itself.
  std::vector<BuildingBlock> want = {sized("big", 500, {sized("mid", 50, {sized("ok", 20)})})};
  // Passes a copy because the same input is needed again below.
  EXPECT_EQ(prune_block_list_by_lines(std::vector<BuildingBlock>(blocks), 10, 1000), want);

  // Without a minimum, a block without a count reads as 0 lines and stays.
  want = {sized("big", 500, {sized("small", 5), sized("mid", 50, {sized("tiny", 1), sized("ok", 20)}),
                             sized("none", {})}),
          sized("unknown", std::nullopt, {sized("ok", 20)})};
  EXPECT_EQ(prune_block_list_by_lines(std::vector<BuildingBlock>(blocks), std::nullopt, 1000), want);
  // This is the last use, so the input can be moved. The minimum lies above even the 5000 lines of
  // huge, and nothing is left.
  EXPECT_TRUE(prune_block_list_by_lines(std::move(blocks), 10000, std::nullopt).empty());
}

TEST(StripPrefixWherePresent, BytewisePrefixOnly) {
  std::vector<CountedItem> items = {{"shop/cart.rs", 1}, {"shop", 2}, {"shop/", 3}, {"other/shop/x", 4}};
  // The prefix is removed only at the start and only in full: "shop" lacks the slash and stays,
  // "shop/" becomes empty but keeps its entry, and "other/shop/x" has it in the middle. The counts
  // pass through unchanged.
  EXPECT_EQ(strip_prefix_where_present(std::move(items), "shop/"),
            (std::vector<CountedItem>{{"cart.rs", 1}, {"shop", 2}, {"", 3}, {"other/shop/x", 4}}));
}

TEST(SortOrders, LocationAndEvidence) {
  std::vector<SourceLocation> locations = {{"b.rs", "x", 1}, {"a.rs", "second", 10}, {"a.rs", "first", 9},
                                           {"a.rs", "again", 10}, {"B.rs", "", 3}};
  // The comparison looks at file and line but not at the statement, so a stable sort is needed to
  // keep "second" ahead of "again", both at a.rs:10.
  std::stable_sort(locations.begin(), locations.end(), location_order_less);
  // Lines compare as numbers: 9 comes before 10, where a comparison as text would reverse them.
  // B.rs leads because file names compare by byte.
  EXPECT_EQ(locations, (std::vector<SourceLocation>{{"B.rs", "", 3},
                                                    {"a.rs", "first", 9},
                                                    {"a.rs", "second", 10},
                                                    {"a.rs", "again", 10},
                                                    {"b.rs", "x", 1}}));

  std::vector<EvidenceReference> refs = {
      {"m", "core::db", "Pool", SourceLocation{"a.rs", "", 2}},
      {"m", "core::db", "Repo", std::nullopt},
      {"m", "core", "Repo", std::nullopt},
      {"m", "core", "Pool", SourceLocation{"a.rs", "", 2}},
      {"m", "x", "A", SourceLocation{"a.rs", "", 1}},
  };
  std::stable_sort(refs.begin(), refs.end(), evidence_order_less);
  EXPECT_EQ(refs, (std::vector<EvidenceReference>{
                      {"m", "core", "Repo", std::nullopt},
                      {"m", "core::db", "Repo", std::nullopt},
                      {"m", "x", "A", SourceLocation{"a.rs", "", 1}},
                      {"m", "core", "Pool", SourceLocation{"a.rs", "", 2}},
                      {"m", "core::db", "Pool", SourceLocation{"a.rs", "", 2}},
                  }));
}

}  // namespace
}  // namespace velkor::validation
