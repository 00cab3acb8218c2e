/*
 * Tests small helpers that turn blocks, snarvels and components into name maps, pair sets and name
 * lists. Each test feeds one helper, or two that work on the same data, with hand-made input and
 * checks which entries stay, which are dropped and which spelling wins.
 */
#include "core/validation/name_sets.h"

#include <gtest/gtest.h>

#include "model/internal_error.h"

namespace velkor::validation {
namespace {

TEST(NamesByForm, LaterBlockWins) {
  BuildingBlock under("my_pkg", "a", BuildingBlockKind::Package, Language::JavaScript);
  BuildingBlock dash("my-pkg", "b", BuildingBlockKind::Package, Language::JavaScript);
  const std::vector<const BuildingBlock*> blocks = {&under, &dash};
  // Both names have the dash form my-pkg, so they share one key; the value is the real name of the
  // block that came last.
  const auto by_dash = names_by_dash_form(blocks);
  ASSERT_EQ(1u, by_dash.size());
  EXPECT_EQ("my-pkg", by_dash.at("my-pkg"));
  // The list is reversed here, so the underscore spelling comes last and wins.
  const auto by_underscore = names_by_underscore_form({&dash, &under});
  ASSERT_EQ(1u, by_underscore.size());
  EXPECT_EQ("my_pkg", by_underscore.at("my_pkg"));
}

TEST(SuggestedSymbolSet, OnlyThePrintedTen) {
  std::vector<cycles::SymbolMove> moves;
  // Twelve moves, S0 to S11, exceed the limit of ten by two; the first ten in the given order, S0
  // to S9, must remain.
  for (int i = 0; i < 12; ++i) {
    std::string symbol = "S";
    symbol += std::to_string(i);
    moves.push_back({symbol, "m", {"a", "b"}, 1});
  }
  std::vector<TextPairSet> sets;
  sets.push_back(suggested_symbol_set(std::move(moves)));
  EXPECT_EQ(10u, sets[0].size());
  EXPECT_TRUE(sets[0].count({"m", "S9"}));
  EXPECT_FALSE(sets[0].count({"m", "S10"}));

  TextPairSet other;
  other.emplace("n", "T");
  sets.push_back(other);
  sets.push_back(TextPairSet{{"unused", "U"}});
  // The positions pick sets 0 and 1, giving 10 + 1 = 11 pairs. Set 2 is not picked, so its pair
  // must be absent.
  const TextPairSet coarser = symbols_suggested_by_coarser_views({0, 1}, sets);
  EXPECT_EQ(11u, coarser.size());
  EXPECT_FALSE(coarser.count({"unused", "U"}));
}

TEST(EdgesListedByCoarserViews, EdgePairsOfTheGivenSnarvels) {
  std::vector<cycles::CircularDependency> snarvels(3);
  snarvels[0].deep_edges = {{"a", "b", {}, {}}, {"b", "a", {}, {}}};
  snarvels[0].representative_edges = {{"r", "s", {}}};  // not what the appendix lists
  snarvels[2].deep_edges = {{"x", "y", {}, {}}};
  // Just position 0 is given, so the edge x -> y of the third snarvel stays out.
  const TextPairSet edges = edges_listed_by_coarser_views({0}, snarvels);
  EXPECT_EQ(2u, edges.size());
  EXPECT_TRUE(edges.count({"b", "a"}));
  EXPECT_FALSE(edges.count({"r", "s"}));
  EXPECT_FALSE(edges.count({"x", "y"}));
}

TEST(NeighbourCounts, AscendingNames) {
  // A name without neighbours is kept with the count 0 rather than dropped.
  const std::map<std::string, std::set<std::string>> neighbours = {{"b", {"x", "y"}}, {"a", {}}};
  const std::vector<std::pair<std::string, std::size_t>> want = {{"a", 0}, {"b", 2}};
  EXPECT_EQ(want, neighbour_counts(neighbours));
}

TEST(CollectPathsOutsidePrefix, SegmentPrefixWithDashAndUnderscoreAlike) {
  // Whole segments are compared: app::core and everything below it go, while app_core::x stays
  // because its first segment is app_core, not app.
  EXPECT_EQ((std::vector<std::string>{"app::web", "app_core::x"}),
            collect_paths_outside_prefix({"app::core", "app::core::db", "app::web", "app_core::x"}, "app::core"));
  EXPECT_EQ((std::vector<std::string>{"other"}), collect_paths_outside_prefix({"my_app::db", "other"}, "my-app"));
}

TEST(LayerInferenceSteps, ComponentsAndCandidates) {
  const std::vector<Component> components = {{"x"}, {"y", "z"}, {"w"}};
  EXPECT_EQ((std::vector<Component>{{"y", "z"}}), collect_multi_member_components(components));
  // The second argument gives one level per component. Level 0 belongs to the first and third, so
  // their members x and w come out in component order.
  EXPECT_EQ((std::vector<std::string_view>{"x", "w"}), collect_layer_candidates(components, {0, 1, 0}, 0));
  EXPECT_EQ((std::vector<std::string_view>{"y", "z"}), collect_layer_candidates(components, {0, 1, 0}, 1));
  // Two levels for three components cannot be matched up, and the helper throws instead of
  // guessing.
  EXPECT_THROW(collect_layer_candidates(components, {0, 1}, 0), InternalError);
}

TEST(CollectClonedStringsFiltered, OneSegmentPathsOnly) {
  BuildingBlock core("core", "a", BuildingBlockKind::Package, Language::JavaScript);
  BuildingBlock web("web", "b", BuildingBlockKind::Package, Language::JavaScript);
  // Blocks and paths are paired by position. The path of web has two segments, so web is dropped;
  // core is paired twice and appears twice. The fourth path has no block and adds nothing.
  EXPECT_EQ((std::vector<std::string>{"core", "core"}),
            collect_cloned_strings_filtered({&core, &web, &core}, {{"core"}, {"apps", "web"}, {"core"}, {}}));
}

}  // namespace
}  // namespace velkor::validation
