/*
 * Checks the orders and in-place filters applied to lists of blocks, paths, references and names.
 * Small helpers build blocks from names and turn them back into names, so each expectation reads
 * as a plain list. Sorting keeps equal elements in input order, and the filters keep the order of
 * what remains.
 */
#include "scanner/common/sort_orders.h"

#include <gtest/gtest.h>

namespace velkor::scanner {
namespace {

std::vector<BuildingBlock> blocks_named(std::initializer_list<const char*> names) {
  std::vector<BuildingBlock> out;
  for (const char* name : names) out.emplace_back(name, std::string("p/") + name, BuildingBlockKind::Package, Language::Rust);
  return out;
}

std::vector<std::string> names_of(const std::vector<BuildingBlock>& blocks) {
  std::vector<std::string> out;
  for (const BuildingBlock& b : blocks) out.push_back(b.name);
  return out;
}

TEST(SortBlocksByName, BytewiseAndStable) {
  std::vector<BuildingBlock> blocks = blocks_named({"core_utils", "core", "Core", "core-utils"});
  sort_blocks_by_name(blocks);
  // Byte values decide: "C" (0x43) comes before "c" (0x63), and "-" (0x2D) before "_" (0x5F). A
  // name that is a prefix of another comes first.
  EXPECT_EQ((std::vector<std::string>{"Core", "core", "core-utils", "core_utils"}), names_of(blocks));

  std::vector<BuildingBlock> same = blocks_named({"b", "a", "a"});
  // The two blocks named a differ only in path, which shows whether their input order survives.
  same[1].path = "first";
  same[2].path = "second";
  sort_blocks_by_name(same);
  EXPECT_EQ("first", same[0].path);
  EXPECT_EQ("second", same[1].path);
}

TEST(ComparePaths, ComponentOrder) {
  struct Case { const char* a; const char* b; int want; };
  // Plain text order would put "a-b" before "a/b", since "-" (0x2D) is below "/" (0x2F). Comparing
  // components sets "a" against "a-b" instead, and the shorter one wins.
  const Case cases[] = {
      {"a/b", "a-b", -1},   // component a is a prefix of a-b
      {"a/b", "a\\b", 0},   {"a/b", "a//b", 0},  {"a/./b", "a/b", 0},
      {"a", "a/b", -1},     {"/x", "x", -1},     // the root ranks before names
      {"./a", "a", -1},     {"../a", "a", -1},   {"C:\\a", "/a", -1},
      {"B", "a", -1},       {"a.txt", "b", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, compare_paths(c.a, c.b)) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, as a sort needs a consistent order.
    EXPECT_EQ(-c.want, compare_paths(c.b, c.a)) << c.b << " vs " << c.a;
  }
}

TEST(SortPaths, StableAndByComponents) {
  std::vector<std::filesystem::path> paths = {"a-b", "a\\b", "a/b"};
  sort_paths(paths);
  // "a\b" and "a/b" compare equal, so they stay in input order, both ahead of "a-b".
  EXPECT_EQ((std::vector<std::filesystem::path>{"a\\b", "a/b", "a-b"}), paths);

  std::vector<DirectoryEntry> entries = {{"d/b"}, {"d/a"}, {"d/a.txt"}};
  sort_dir_entries_by_path(entries);
  EXPECT_EQ("d/a", entries[0].path);
  EXPECT_EQ("d/a.txt", entries[1].path);
  EXPECT_EQ("d/b", entries[2].path);
}

TEST(RetainSelectedPackages, ExactNamesInFinderOrder) {
  std::vector<BuildingBlock> packages = blocks_named({"core", "api", "web"});
  // The selection's own order and its repeated "web" have no effect on the result.
  retain_selected_packages(packages, {"web", "core", "web"});
  EXPECT_EQ((std::vector<std::string>{"core", "web"}), names_of(packages));

  std::vector<BuildingBlock> dashed = blocks_named({"my_pkg"});
  // Dashes and underscores are not treated as equal here.
  retain_selected_packages(dashed, {"my-pkg"});
  EXPECT_TRUE(dashed.empty());

  std::vector<BuildingBlock> all = blocks_named({"a"});
  // An empty selection keeps nothing; it does not mean "all".
  retain_selected_packages(all, {});
  EXPECT_TRUE(all.empty());
}

TEST(RetainFilters, BlocksReferencesAndNames) {
  std::vector<BuildingBlock> blocks = blocks_named({"a", "b"});
  // The name b is harmless; the node_modules component in the path removes the block.
  blocks[1].path = "x/node_modules/b";
  retain_unignored_blocks(blocks, ScanOptions{});
  EXPECT_EQ((std::vector<std::string>{"a"}), names_of(blocks));

  std::vector<DependencyReference> refs = {DependencyReference::plain("core", "use core"),
                                           DependencyReference::plain("core::db", "use core::db")};
  std::vector<DependencyReference> copy = refs;
  // Targets must match whole, so "core" does not keep "core::db".
  retain_references_to_names(copy, {"core"});
  ASSERT_EQ(1u, copy.size());
  EXPECT_EQ("core", copy[0].target);
  retain_references_to_names(refs, {});
  EXPECT_TRUE(refs.empty());

  std::vector<DependencyReference> mixed = {DependencyReference::plain("app", "s"),
                                            DependencyReference::plain("core_lib", "s"),
                                            DependencyReference::plain("serde", "s")};
  retain_non_external_references(mixed, "app", {"app", "core-lib", "core_lib"});
  ASSERT_EQ(2u, mixed.size());
  EXPECT_EQ("core_lib", mixed[1].target);

  std::unordered_set<std::string> seen;
  std::vector<std::string> names = {"app", "lib", "app"};
  // The second "app" goes because the first was already seen. Below, "lib" goes too, since the set
  // holds it beforehand.
  retain_unseen_names(names, seen);
  EXPECT_EQ((std::vector<std::string>{"app", "lib"}), names);
  std::unordered_set<std::string> has_lib = {"lib"};
  std::vector<std::string> again = {"app", "lib", "app"};
  retain_unseen_names(again, has_lib);
  EXPECT_EQ((std::vector<std::string>{"app"}), again);
}

}  // namespace
}  // namespace velkor::scanner
