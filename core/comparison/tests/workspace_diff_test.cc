/*
 * Checks the diff of two workspaces: the status recorded for blocks and edges, the merged tree,
 * and the view reduced to changed packages and their neighbours. Trees are built by hand and the
 * status maps are compared by key, where "::" joins the names on a path and "=>" joins the two
 * ends of an edge. The cases also fix how names are spelled, ordered and matched, which decides
 * whether something counts as changed at all.
 */
#include "core/comparison/workspace_diff.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/comparison/tests/comparison_test_support.h"

namespace velkor::comparison {
namespace {

using namespace testing;
using Statuses = std::map<std::string, DiffStatus>;

// Reads the top level only and keeps its order, so the tests can check sorting as well as content.
std::vector<std::string> names_of(const std::vector<BuildingBlock>& blocks) {
  std::vector<std::string> names;
  for (const BuildingBlock& block : blocks) names.push_back(block.name);
  return names;
}

TEST(DiffWorkspaces, EmptySnapshotsGiveAnEmptyDiff) {
  const WorkspaceDiff diff = diff_workspaces({}, {});
  EXPECT_TRUE(diff.blocks.empty());
  EXPECT_TRUE(diff.block_status.empty());
  EXPECT_TRUE(diff.edge_status.empty());
  EXPECT_FALSE(has_structural_changes(diff));
  EXPECT_FALSE(has_new_entries(diff));
}

TEST(DiffWorkspaces, ANewPackageIsNewAtEveryDepthWithItsEdges) {
  const std::vector<BuildingBlock> before{package("core", {module("db")})};
  const std::vector<BuildingBlock> after{
      package("core", {module("db")}),
      package("web", {module("a", {ref_in("core", "db")}, {module("b", {ref("react")})})}),
  };
  const WorkspaceDiff diff = diff_workspaces(before, after);
  // The new package is recorded at all three depths; reducing this to the topmost changed block is
  // the report's work, not the diff's.
  EXPECT_EQ((Statuses{{"core", DiffStatus::InBoth},
                      {"core::db", DiffStatus::InBoth},
                      {"web", DiffStatus::New},
                      {"web::a", DiffStatus::New},
                      {"web::a::b", DiffStatus::New}}),
            diff.block_status);
  // The edge to react is recorded although no such package exists in the workspace. Edges start at
  // the block that holds the reference, so web::a does not inherit the one of its child b.
  EXPECT_EQ((Statuses{{"web::a=>core::db", DiffStatus::New}, {"web::a::b=>react", DiffStatus::New}}), diff.edge_status);
  EXPECT_TRUE(has_structural_changes(diff));
  EXPECT_TRUE(has_new_entries(diff));
  EXPECT_EQ((std::vector<std::string>{"core", "web"}), names_of(diff.blocks));
}

TEST(DiffWorkspaces, AnUnchangedWorkspaceRecordsEverythingInBoth) {
  // The packages are written in name order, as the merged tree comes out sorted by name and is
  // compared with this one below.
  const std::vector<BuildingBlock> tree{package("app", {module("main", {ref("lib"), ref_in("lib", "io")})}),
                                        package("lib", {module("io")})};
  const WorkspaceDiff diff = diff_workspaces(tree, tree);
  // The four keys are app, app::main, lib and lib::io. The references to lib and to lib::io remain
  // two separate edges.
  EXPECT_EQ(4u, diff.block_status.size());
  EXPECT_EQ((Statuses{{"app::main=>lib", DiffStatus::InBoth}, {"app::main=>lib::io", DiffStatus::InBoth}}),
            diff.edge_status);
  EXPECT_FALSE(has_structural_changes(diff));
  EXPECT_FALSE(has_new_entries(diff));
  // Merging a tree with itself must not double its references or children.
  EXPECT_EQ(tree, diff.blocks);
}

TEST(DiffWorkspaces, TargetsSpellPackagesTheWayTheAfterSnapshotDoes) {
  // Blocks match by exact name, so a-b and a_b are two packages; references
  // to either spelling resolve to the after snapshot's a_b.
  const std::vector<BuildingBlock> before{package("a-b"), package("app", {module("m", {ref("a-b")})}),
                                          package("my-pkg")};
  const std::vector<BuildingBlock> after{package("a_b"), package("app", {module("m", {ref("a_b")})}), package("my-pkg"),
                                         package("user", {module("u", {ref("my_pkg"), ref_in("my_pkg", "util::io")})})};
  const WorkspaceDiff diff = diff_workspaces(before, after);
  EXPECT_EQ(DiffStatus::Removed, diff.block_status.at("a-b"));
  EXPECT_EQ(DiffStatus::New, diff.block_status.at("a_b"));
  // The before snapshot refers to a-b and the after snapshot to a_b. Both resolve to a_b, so the
  // edge survives even though the blocks themselves count as one removed and one new.
  EXPECT_EQ(DiffStatus::InBoth, diff.edge_status.at("app::m=>a_b"));
  EXPECT_EQ(DiffStatus::New, diff.edge_status.at("user::u=>my-pkg"));
  // Only the package part is respelled. The module path is kept as written, and no block util::io
  // has to exist for the edge to be recorded.
  EXPECT_EQ(DiffStatus::New, diff.edge_status.at("user::u=>my-pkg::util::io"));

  // The key is the normalized name and the value is the spelling to be used in its place.
  PackageNameMap names{{"my_pkg", "my-pkg"}};
  EXPECT_EQ("my-pkg::util::io", lookup_by_normalized_name(ref_in("my_pkg", "util::io"), names));
  // Only a whole target that names a package is respelled.
  EXPECT_EQ("my_pkg::x", lookup_by_normalized_name(ref("my_pkg::x"), names));
}

TEST(DiffWorkspaces, MergedReferencesKeepTheAfterOnesAndAddMissingBeforeOnes) {
  BuildingBlock old_module = module("m", {ref("lib", "A"), ref("gone", "B")});
  // The two references to lib differ only in their line, 1 before and 7 after, which must not keep
  // them from matching.
  old_module.references[0].location = SourceLocation{"m.ts", "import A", 1};
  BuildingBlock new_module = module("m", {ref("lib", "A"), ref("extra", "C")});
  new_module.references[0].location = SourceLocation{"m.ts", "import A", 7};

  const WorkspaceDiff diff =
      diff_workspaces({package("app", {old_module}), package("lib")}, {package("app", {new_module}), package("lib")});
  EXPECT_EQ(DiffStatus::InBoth, diff.block_status.at("app::m"));
  EXPECT_EQ((Statuses{{"app::m=>extra", DiffStatus::New},
                      {"app::m=>gone", DiffStatus::Removed},
                      {"app::m=>lib", DiffStatus::InBoth}}),
            diff.edge_status);
  const std::vector<DependencyReference>& merged = diff.blocks[0].children[0].references;
  // This has to be an assertion that stops the test, as the lines below index into the list. The
  // after references come first in their own order, and the one found only before is appended.
  ASSERT_EQ(3u, merged.size());
  EXPECT_EQ(7u, merged[0].location->line) << "the after location wins";
  EXPECT_EQ("extra", merged[1].target);
  EXPECT_EQ("gone", merged[2].target);
}

TEST(DiffWorkspaces, GroupingBlocksCarryTheirParentsKey) {
  const std::vector<BuildingBlock> before{package("web", {group("src", {module("a")})})};
  const std::vector<BuildingBlock> after{package("web", {group("src", {module("a", {ref("core")})})}), package("core")};
  const WorkspaceDiff diff = diff_workspaces(before, after);
  // The group src has no key of its own: its module is recorded as web::a, not web::src::a.
  EXPECT_EQ((Statuses{{"core", DiffStatus::New}, {"web", DiffStatus::InBoth}, {"web::a", DiffStatus::InBoth}}),
            diff.block_status);
  EXPECT_EQ((Statuses{{"web::a=>core", DiffStatus::New}}), diff.edge_status);

  // Two groups share their parent's key, so their modules m meet at web::m;
  // as in a walk of the tree in name order, the later group's m decides.
  const WorkspaceDiff moved = diff_workspaces({package("web", {group("g1", {module("m")}), group("g2", {})})},
                                              {package("web", {group("g1", {}), group("g2", {module("m")})})});
  // The m under g1 is removed and the m under g2 is new, both at the same key. Since g2 is visited
  // later, its status replaces the earlier one.
  EXPECT_EQ(DiffStatus::New, moved.block_status.at("web::m"));
}

TEST(DiffWorkspaces, NamesOfALevelAreVisitedInByteOrder) {
  const std::vector<BuildingBlock> before{package("appweb"), package("core"), package("app_web")};
  const std::vector<BuildingBlock> after{package("app-web"), package("Core"), package("app")};
  const WorkspaceDiff diff = diff_workspaces(before, after);
  // In ASCII, capitals come before lower-case letters, so Core leads and core ends the list. After
  // the common prefix "app", the hyphen sorts before the underscore and the underscore before "w";
  // app itself comes first because it is a prefix of the others.
  EXPECT_EQ((std::vector<std::string>{"Core", "app", "app-web", "app_web", "appweb", "core"}), names_of(diff.blocks));
}

TEST(ChangedPackagesView, KeepsTouchedPackagesAndTheirNeighbours) {
  // The only change is a new module without references inside core; web
  // and db are linked to core, docs is not.
  const std::vector<BuildingBlock> before{package("core", {module("a", {ref("db")})}), package("db", {module("x")}),
                                          package("docs", {module("d", {ref("tools")})}), package("tools"),
                                          package("web", {module("w", {ref("core")})})};
  std::vector<BuildingBlock> after = before;
  // Index 0 is core, the only package touched. The new module has no references, so no edge
  // changes and the neighbours have to be found through unchanged edges.
  after[0].children.push_back(module("fresh"));
  const WorkspaceDiff view = changed_packages_view(diff_workspaces(before, after));
  // Links count in both directions: core refers to db, and web refers to core. The link between
  // docs and tools touches neither core nor its edges, so both are dropped.
  EXPECT_EQ((std::vector<std::string>{"core", "db", "web"}), names_of(view.blocks));
  EXPECT_EQ(2u, view.blocks[0].children.size()) << "kept packages stay whole";
  // Five packages, four old modules and the new core::fresh make 10 keys, so the entries of the
  // dropped packages docs and tools are still there.
  EXPECT_EQ(10u, view.block_status.size()) << "the maps are copied whole";

  // Neighbours are kept only on account of a changed package; with no change at all the view has
  // no blocks, although the edges exist.
  EXPECT_TRUE(changed_packages_view(diff_workspaces(before, before)).blocks.empty());
}

}  // namespace
}  // namespace velkor::comparison
