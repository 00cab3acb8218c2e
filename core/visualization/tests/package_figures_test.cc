#include "core/visualization/package_figures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/visualization/tests/graph_trees.h"

namespace velkor::visualization {
namespace {

using testing::Tree;

// app::a refers to lib twice, to react (outside) and to its own package;
// app::b to lib's testHelper.
std::vector<BuildingBlock> sample() {
  Tree t;
  t.block("app::a").block("app::b").block("lib");
  t.ref("app::a", "lib", std::nullopt, "x")
      .ref("app::a", "lib", "core", "y")
      .ref("app::a", "react", std::nullopt, "useState")
      .ref("app::a", "app", "b", "z")
      .ref("app::b", "lib", std::nullopt, "testHelper");
  return t.packages();
}

TEST(CountPackageReferences, PerRootWithoutTheRootsOwnPackage) {
  const PackageReferenceTable table = count_package_references(sample());
  EXPECT_EQ(table, (PackageReferenceTable{{"app", {{"lib", 3}, {"react", 1}}}, {"lib", {}}}));

  Tree dashed;
  dashed.block("my-app::a").ref("my-app::a", "my_app", std::nullopt, "x");
  EXPECT_EQ(count_package_references(dashed.packages()), (PackageReferenceTable{{"my-app", {}}}));
}

TEST(PackageFanFigures, WorkedByHand) {
  // Without externals and tests: app::a keeps lib, lib and app (3 kept, 2
  // distinct), app::b keeps nothing. N = 2: 3/2, 2/2 and 1.5.
  EXPECT_EQ(package_fan_figures(sample(), {}), (FanFigures{1.5, 1.0, 1.5}));
  // With both: 4 kept and 3 distinct, 1 kept and 1 distinct: 5/2, 4/2, 1.25.
  EXPECT_EQ(package_fan_figures(sample(), {true, true}), (FanFigures{2.5, 2.0, 1.25}));
}

TEST(PackageFanFigures, RepeatedPathsAndEmptyWorkspaces) {
  BuildingBlock root("app", "app", BuildingBlockKind::Package, Language::JavaScript);
  root.children.emplace_back("a", "a1", BuildingBlockKind::Module, Language::JavaScript);
  root.children.emplace_back("a", "a2", BuildingBlockKind::Module, Language::JavaScript);
  root.children[0].references.emplace_back("lib", std::nullopt, "x");
  root.children[1].references.emplace_back("lib", std::nullopt, "y");
  root.children[1].references.emplace_back("react", std::nullopt, "z");
  BuildingBlock lib("lib", "lib", BuildingBlockKind::Package, Language::JavaScript);
  // One node: the later fan-out (2), all three references.
  EXPECT_EQ(package_fan_figures({root, lib}, {true, false}), (FanFigures{3.0, 2.0, 1.5}));

  EXPECT_EQ(package_fan_figures({lib}, {}), (FanFigures{0, 0, 0}));
  EXPECT_EQ(count_package_references({lib}), (PackageReferenceTable{{"lib", {}}}));
  // Nodes without kept references: all three figures are 0.
  Tree t;
  t.block("app::a").ref("app::a", "react", std::nullopt, "x");
  EXPECT_EQ(package_fan_figures(t.packages(), {}), (FanFigures{0, 0, 0}));
}

}  // namespace
}  // namespace velkor::visualization
