/*
 * Tests the C# walk filter both through a real directory walk and by calling it on hand-built
 * entries, then the component check it relies on.
 */
#include "scanner/csharp/source_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::csharp {
namespace {

using testing::TempTree;

// Paths are made relative to the tree's root, so expectations do not depend on the temporary
// folder; the root itself becomes ".".
std::vector<std::string> walk(const TempTree& tree, WalkFilter filter) {
  std::vector<std::string> out;
  DirectoryWalker walker(tree.root(), std::nullopt, std::move(filter));
  while (std::optional<WalkItem> item = walker.next()) {
    if (const WalkEntry* entry = std::get_if<WalkEntry>(&*item)) {
      std::string text = entry->path.lexically_relative(tree.root()).generic_string();
      out.push_back(text);
    }
  }
  return out;
}

TEST(CSharpSourceWalk, BuildOutputAndIgnorePathsLeftOut) {
  TempTree tree;
  tree.write("gen/a.rs");
  tree.write("src/b.rs");
  tree.write("src/bin/c.cs");
  tree.write("src/obj/d.cs");
  ScanOptions options;
  options.ignore_paths = std::vector<std::string>{"gen"};
  // The .rs file stays because the filter judges folders and ignore paths, not extensions.
  EXPECT_EQ((std::vector<std::string>{".", "src", "src/b.rs"}),
            walk(tree, walk_csharp_sources_not_ignored(tree.root(), tree.root(), &options)));
}

TEST(CSharpSourceWalk, BuildOutputCountsOnlyBelowTheProject) {
  TempTree tree;
  tree.write("bin/ws/App/a.cs");
  tree.write("bin/ws/App/obj/b.cs");
  const std::filesystem::path project = tree.path("bin/ws/App");
  // Null options mean no ignore paths, so only the build output rule can refuse these entries.
  WalkFilter filter = walk_csharp_sources_not_ignored(project, tree.path("bin/ws"), nullptr);
  EXPECT_TRUE(filter(WalkEntry{project / "a.cs", 1, false, false}));
  EXPECT_FALSE(filter(WalkEntry{project / "obj", 1, true, false}));
  // Refused by its own path, even without the walker having pruned obj first.
  EXPECT_FALSE(filter(WalkEntry{project / "obj/b.cs", 2, false, false}));
}

// This check sees the whole path, which is why the filter strips the project folder before calling
// it.
TEST(HasBinOrObjComponent, WholePathExactNames) {
  EXPECT_TRUE(has_bin_or_obj_component("/home/bin/proj/a.cs"));
  EXPECT_TRUE(has_bin_or_obj_component("proj/obj/a.cs"));
  EXPECT_FALSE(has_bin_or_obj_component("proj/Bin/a.cs"));
  EXPECT_FALSE(has_bin_or_obj_component("proj/binary/a.cs"));
}

}  // namespace
}  // namespace velkor::scanner::csharp
