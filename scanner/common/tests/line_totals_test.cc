/*
 * Checks that a line total adds up the blocks without children and ignores counts carried by their
 * parents.
 */
#include "scanner/common/line_totals.h"

#include <gtest/gtest.h>

namespace velkor::scanner {
namespace {

BuildingBlock leaf(std::optional<std::uint64_t> lines) {
  BuildingBlock b("m", "m", BuildingBlockKind::Module, Language::Go);
  b.lines_of_code = lines;
  return b;
}

TEST(TotalLineCount, CountsOnlyLeaves) {
  EXPECT_EQ(0u, total_line_count({}));
  // A leaf without a count adds nothing.
  EXPECT_EQ(0u, total_line_count({leaf(std::nullopt)}));

  BuildingBlock package = leaf(500);
  package.children = {leaf(10), leaf(20)};
  // The package's own 500 is ignored because it has children: 10 + 20 = 30.
  EXPECT_EQ(30u, total_line_count({package}));

  BuildingBlock group = leaf(std::nullopt);
  group.children = {leaf(1), leaf(2)};
  BuildingBlock outer = leaf(99);
  outer.children = {group, leaf(4)};
  EXPECT_EQ(10u, total_line_count({outer, leaf(3)}));  // 1 + 2 + 4 + 3; 99 is hidden
}

}  // namespace
}  // namespace velkor::scanner
