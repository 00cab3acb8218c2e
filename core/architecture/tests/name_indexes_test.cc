/*
 * Checks the lookup maps keyed by name, the filter that drops saved views by name, and the
 * counters behind node and edge ids. Several map checks compare addresses, so those maps must
 * point into the vectors passed in, and the vectors have to outlive them. The counters belong to
 * the caller and are changed by reference.
 */
#include "core/architecture/name_indexes.h"

#include <gtest/gtest.h>

#include <limits>

#include "model/internal_error.h"

namespace velkor::architecture {
namespace {

TEST(NameIndexes, LaterRecordsWithTheSameNameWin) {
  const std::vector<LayerUnit> units = {{std::nullopt, "a", {"first"}, false}, {std::nullopt, "a", {"second"}, false}};
  const auto paths = str_map_from_iter_layers(units);
  ASSERT_EQ(paths.size(), 1u);
  // Comparing addresses shows both that the second record replaced the first and that the map
  // refers to the caller's element, not to a copy.
  EXPECT_EQ(paths.at("a"), &units[1].segments);
  EXPECT_TRUE(str_map_from_iter_layers({}).empty());

  const std::vector<LayerUnitRow> rows = {{1, "r", "Core", 0, 0, 0, false}, {2, "r", "Apps", 1, 0, 0, false}};
  EXPECT_EQ(str_map_from_iter_suggest(rows).at("r"), &rows[1]);

  const std::vector<BuildingBlock> blocks = {BuildingBlock("b", "x", BuildingBlockKind::Package, Language::Go),
                                             BuildingBlock("b", "y", BuildingBlockKind::Package, Language::Go)};
  EXPECT_EQ(str_map_from_blocks_diff(blocks).at("b")->path, "y");
}

TEST(NameIndexes, PositionsCountFromTheStart) {
  const std::vector<std::string> texts = {"a", "b", "a"};
  // The second argument is added to each index: "a" at 0 and 2 gives 3, then 5, and the later one
  // wins; "b" at 1 gives 4.
  const auto positions = str_map_from_iter_cuts(texts, 3);
  EXPECT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions.at("a"), 5u);
  EXPECT_EQ(positions.at("b"), 4u);
}

SavedView named(const char* name) {
  SavedView view;
  view.name = name;
  return view;
}

TEST(RetainViewsNotNamedIn, FoldsAsciiCaseOnly) {
  // "Main" removes "MAIN" but not "Main2", because whole names are compared, not prefixes.
  std::vector<SavedView> kept = retain_views_not_named_in({named("MAIN"), named("Main2"), named("ÄB"), named("x")},
                                                          {named("Main"), named("äb")});
  std::vector<std::string> names;
  for (const SavedView& view : kept) names.push_back(view.name);
  // Ä and ä differ outside ASCII, so that view stays.
  EXPECT_EQ(names, (std::vector<std::string>{"Main2", "ÄB", "x"}));
  EXPECT_EQ(retain_views_not_named_in({named("a"), named("b")}, {}).size(), 2u);
}

TEST(IdentifierCounters, IndependentNeverResetAndNeverWrap) {
  std::int32_t nodes = 0;
  std::int32_t edges = 0;
  EXPECT_EQ(next_node_id(nodes), "node_1");
  EXPECT_EQ(next_node_id(nodes), "node_2");
  EXPECT_EQ(next_edge_id(edges), "edge_1");
  EXPECT_EQ(nodes, 2);

  // Starting one below the maximum, the first call may still count up to 2147483647; the second
  // must throw before it touches the counter.
  std::int32_t last = std::numeric_limits<std::int32_t>::max() - 1;
  EXPECT_EQ(next_edge_id(last), "edge_2147483647");
  EXPECT_THROW(next_edge_id(last), InternalError);
  EXPECT_EQ(last, std::numeric_limits<std::int32_t>::max());  // left as it was
}

}  // namespace
}  // namespace velkor::architecture
