/*
 * Checks which modules merge with their only child, what the merged block keeps, and that merging
 * goes on below a block that stays. The first test enters through the package-level function with
 * a group and a package on top; the others collapse a single block directly, so that one condition
 * can be looked at on its own.
 */
#include "core/comparison/module_chains.h"

#include <gtest/gtest.h>

#include "core/comparison/tests/comparison_test_support.h"

namespace velkor::comparison {
namespace {

using namespace testing;

// Adds the line count, which the tree builders do not set although the merge rule reads it.
BuildingBlock counted(BuildingBlock block, std::optional<std::uint64_t> lines) {
  block.lines_of_code = lines;
  return block;
}

TEST(CompactModuleChains, MergesSingleChildChainsBelowPackages) {
  // The chain is built from the bottom up because each parent takes a copy of its child. The
  // reference on d plays no part in the outcome: it is d's lack of children that ends the merging.
  BuildingBlock d = module("d", {ref("x")});
  BuildingBlock c = module("c", {}, {d});
  BuildingBlock b = module("b", {}, {c});
  BuildingBlock a = module("a", {}, {b});
  const std::vector<BuildingBlock> out = compact_module_chains({group("rust", {package("pkg", {a})})});

  const BuildingBlock& pkg = out[0].children[0];
  EXPECT_EQ("pkg", pkg.name) << "a package is never merged into its child";
  ASSERT_EQ(1u, pkg.children.size());
  const BuildingBlock& merged = pkg.children[0];
  // The merging stops at c: its only child d has no children.
  EXPECT_EQ("a::b::c", merged.name);
  EXPECT_EQ("c.ts", merged.path) << "the merged block is the child in all but its name";
  ASSERT_EQ(1u, merged.children.size());
  EXPECT_EQ(d, merged.children[0]);
}

TEST(CompactModuleChains, KeepsModulesThatCannotBeMerged) {
  struct Case {
    const char* what;
    BuildingBlock parent;
    bool merged;
  };
  const BuildingBlock grandchild = module("leaf");
  // The first four rows each break one condition of the merge. A count of 120 is neither 0 nor
  // equal to the child's 80, so that parent stays, while a missing count or 0 does not stand in
  // the way.
  const Case cases[] = {
      {"references", module("m", {ref("x")}, {module("c", {}, {grandchild})}), false},
      {"a leaf child", module("m", {}, {module("c")}), false},
      {"two children", module("m", {}, {module("c", {}, {grandchild}), module("e")}), false},
      {"bigger than its child", counted(module("m", {}, {counted(module("c", {}, {grandchild}), 80)}), 120), false},
      {"as big as its child", counted(module("m", {}, {counted(module("c", {}, {grandchild}), 80)}), 80), true},
      {"no count", module("m", {}, {counted(module("c", {}, {grandchild}), 80)}), true},
      {"count 0", counted(module("m", {}, {counted(module("c", {}, {grandchild}), 80)}), 0), true},
  };
  for (const Case& c : cases) {
    const BuildingBlock out = collapse_single_child_blocks(c.parent);
    EXPECT_EQ(c.merged ? "m::c" : "m", out.name) << c.what;
  }
}

TEST(CompactModuleChains, ChildrenAreCompactedAfterTheirParent) {
  // m has two children, so it stays; its child x collapses with y.
  BuildingBlock m = module("m", {}, {module("x", {}, {module("y", {}, {module("z")})}), module("w")});
  // Here x merges with y and stops there because z is a leaf. The leaf w keeps its name, and the
  // order of the two children is kept.
  const BuildingBlock out = collapse_single_child_blocks(m);
  ASSERT_EQ(2u, out.children.size());
  EXPECT_EQ("x::y", out.children[0].name);
  EXPECT_EQ("w", out.children[1].name);
}

}  // namespace
}  // namespace velkor::comparison
