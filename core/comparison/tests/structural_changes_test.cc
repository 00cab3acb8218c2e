/*
 * Compares rendered reports with the expected text, starting from hand-built trees for the two
 * snapshots. The trees pass through the real diff first, so filtering, sorting, cutting of paths
 * and section order are checked together. The last tests look at the length limit of a section and
 * at the line formatters, which are also called directly.
 */
#include "core/comparison/structural_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/comparison/tests/comparison_test_support.h"

namespace velkor::comparison {
namespace {

using namespace testing;

TEST(RenderStructuralChanges, PackageModuleAndComponentLines) {
  // The dependency a → b exists in both trees, so the added reference from a::x::inner to b::w
  // shows up as a module line. The pair b → a goes away because b::w loses its only reference. The
  // reference to react leaves the workspace and a::new → a::x stays inside a, so neither gets a
  // line; d::m is covered by the line for d.
  const std::vector<BuildingBlock> before{
      package("a", {module("x", {}, {module("inner", {ref_in("b", "y::z")})}), module("old")}),
      package("b", {module("y", {}, {module("z")}), module("w", {ref("a")})}),
  };
  const std::vector<BuildingBlock> after{
      package("a", {module("x", {}, {module("inner", {ref_in("b", "y::z"), ref_in("b", "w"), ref("react")})}),
                    module("new", {ref_in("a", "x")})}),
      package("b", {module("y", {}, {module("z")}), module("w")}),
      package("d", {module("m", {ref("a")})}),
  };
  EXPECT_EQ(
      "# Structural changes: main → feature\n"
      "\n## Dependencies between packages\n"
      "- d → a (new)\n"
      "- b → a (removed)\n"
      "\n## Dependencies between modules\n"
      "Inside package dependencies that already existed.\n"
      "- a::x → b::w (new)\n"
      "\n## Components\n"
      "- a::new (new)\n"
      "- d (new)\n"
      "- a::old (removed)\n",
      render_structural_changes(diff_workspaces(before, after), "main", "feature"));
}

TEST(RenderStructuralChanges, NothingChangedIsOneLine) {
  const std::vector<BuildingBlock> tree{package("a", {module("x", {ref("b"), ref("serde")})}), package("b")};
  EXPECT_EQ("No structural changes: v1 → v2.\n", render_structural_changes(diff_workspaces(tree, tree), "v1", "v2"));
  // Changes to outside libraries and inside one package leave no line.
  const std::vector<BuildingBlock> changed{package("a", {module("x", {ref("b"), ref("tokio"), ref_in("a", "y")})}),
                                           package("b")};
  EXPECT_EQ("No structural changes: v1 → v2.\n", render_structural_changes(diff_workspaces(tree, changed), "v1", "v2"));
}

// Two new edges, to b::y::z and b::y::w, are cut to the same ends and must give one line. The
// removed edge from a::a comes last although its text sorts first, because the status is compared
// before the text.
TEST(RenderStructuralChanges, ModuleLinesAreCutSortedAndMerged) {
  // Every pair already depended on each other in both snapshots.
  const std::vector<BuildingBlock> before{
      package("a", {module("a", {ref_in("b", "b")}), module("x", {ref_in("b", "keep")})}),
      package("b"),
      package("y"),
      package("z", {module("a", {ref_in("y", "keep")})}),
  };
  const std::vector<BuildingBlock> after{
      package("a", {module("a", {}),
                    module("x", {ref_in("b", "keep")},
                           {module("inner", {ref_in("b", "y::z")}), module("other", {ref_in("b", "y::w")})})}),
      package("b"),
      package("y"),
      package("z", {module("a", {ref_in("y", "keep"), ref_in("y", "b")})}),
  };
  // a::a -> b::b vanished, but a -> b still holds through a::x.
  EXPECT_EQ(
      "# Structural changes: before → after\n"
      "\n## Dependencies between modules\n"
      "Inside package dependencies that already existed.\n"
      "- a::x → b::y (new)\n"
      "- z::a → y::b (new)\n"
      "- a::a → b::b (removed)\n"
      "\n## Components\n"
      "- a::x::inner (new)\n"
      "- a::x::other (new)\n",
      render_structural_changes(diff_workspaces(before, after), "before", "after"));
}

TEST(RenderChangeSection, ListsAtMost25Lines) {
  std::vector<BuildingBlock> after;
  // Numbers from 10 to 39 all have two digits, so text order equals number order. Of the 30
  // packages the first 25, p10 to p34, are printed and 5 remain. The module in each package adds
  // no line, as its package is new too.
  for (int i = 10; i < 40; ++i) after.push_back(package("p" + std::to_string(i), {module("m")}));
  const std::string report = render_structural_changes(diff_workspaces({}, after), "a", "b");
  EXPECT_NE(std::string::npos, report.find("- p34 (new)\n- … and 5 more\n")) << report;
  EXPECT_EQ(std::string::npos, report.find("p35"));

  std::string out;
  // An empty list must leave out even the title.
  render_change_section(out, "Empty", std::nullopt, {});
  EXPECT_EQ("", out);
}

// The removed entry comes first in one input and last in the other: the formatters keep the order
// they are given, and sorting is left to the caller.
TEST(FormatDiffLines, WordTheStatus) {
  EXPECT_EQ((std::vector<std::string>{"a → b (removed)", "c → d (new)"}),
            format_diff_entries({{"a", "b", DiffStatus::Removed}, {"c", "d", DiffStatus::New}}));
  EXPECT_EQ((std::vector<std::string>{"pkg (new)", "pkg::m (removed)"}),
            format_diff_paths({{DiffStatus::New, "pkg"}, {DiffStatus::Removed, "pkg::m"}}));
}

}  // namespace
}  // namespace velkor::comparison
