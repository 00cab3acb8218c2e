#include "scanner/common/dir_listings.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/common/dir_walk.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

namespace fs = std::filesystem;
using velkor::scanner::testing::TempTree;

// A listing answers what the queries of one name, one extension or one
// level of subdirectories answer, for every kind of entry: files,
// directories, links to either, a dangling link, a link back up.
TEST(ListedDir, AnswersAsTheFileSystemQueries) {
  TempTree tree;
  tree.write("ws/Cargo.toml");
  tree.write("ws/App.sln");
  tree.write("ws/.csproj");
  tree.write("ws/lib/a.dart");
  tree.mkdir("ws/zeta");
  tree.mkdir("ws/Beta");
  tree.link("ws/to_lib", "lib");
  tree.link("ws/up", "..");
  tree.link("ws/dangling", "missing");
  fs::create_symlink("Cargo.toml", tree.path("ws/to_file"));
  const fs::path ws = tree.path("ws");

  DirListings listings;
  const ListedDir& dir = listings.dir(ws);
  dir.read_with_subdirectories();
  for (const char* name : {"Cargo.toml", "lib", "to_lib", "up", "dangling", "to_file", "cargo.toml", "a.dart",
                           "missing"}) {
    EXPECT_EQ(entry_exists(ws, name), dir.has(name)) << name;
  }
  for (const char* extension : {"sln", "csproj", "toml", "dart", "SLN"}) {
    EXPECT_EQ(dir_has_file_with_any_extension(ws, {extension}), dir.has_extension({extension})) << extension;
  }
  EXPECT_EQ(list_subdirectories(ws), dir.subdirectory_paths());
  ASSERT_EQ(5u, dir.subdirectory_count());  // Beta lib to_lib up zeta
  EXPECT_TRUE(dir.subdirectory(1).has("a.dart"));  // "lib", after "Beta"
  EXPECT_EQ(&listings.dir(ws / "lib"), &dir.subdirectory(1));
  EXPECT_TRUE(dir.has_path("to_lib/a.dart"));
  EXPECT_FALSE(dir.error());

  const ListedDir& missing = listings.dir(tree.path("missing"));
  missing.read();
  EXPECT_FALSE(missing.has("Cargo.toml"));
  EXPECT_EQ(0u, missing.subdirectory_count());
  EXPECT_TRUE(missing.error());
}

// A directory is read once: what it held then answers every later question
// of the same listings. Until it is read, a name is asked of the file system.
TEST(ListedDir, ReadOnceOnFirstUse) {
  TempTree tree;
  tree.mkdir("ws");
  DirListings listings;
  const ListedDir& dir = listings.dir(tree.path("ws"));
  tree.write("ws/build.mod");
  EXPECT_TRUE(dir.has("build.mod"));
  fs::remove(tree.path("ws/build.mod"));
  EXPECT_FALSE(dir.has("build.mod"));
  EXPECT_FALSE(dir.has_extension({"mod"}));  // reads it
  tree.write("ws/build.mod");
  EXPECT_FALSE(dir.has("build.mod"));
  EXPECT_FALSE(dir.has_extension({"mod"}));
  DirListings fresh;
  EXPECT_TRUE(fresh.dir(tree.path("ws")).has_extension({"mod"}));
}

// A directory that may be searched but not read still shows the names in
// it, and says why it could not be listed.
TEST(ListedDir, UnreadableDirectoryAsksByName) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempTree tree;
  tree.write("ws/build.gradle");
  tree.mkdir("ws/src");
  fs::permissions(tree.path("ws"), fs::perms::owner_write | fs::perms::owner_exec);
  DirListings listings;
  const ListedDir& dir = listings.dir(tree.path("ws"));
  dir.read();
  const bool has_build_file = dir.has("build.gradle");
  const bool has_settings = dir.has("settings.gradle");
  fs::permissions(tree.path("ws"), fs::perms::owner_all);
  EXPECT_TRUE(has_build_file);
  EXPECT_FALSE(has_settings);
  EXPECT_EQ(0u, dir.subdirectory_count());
  EXPECT_EQ(std::errc::permission_denied, dir.error());
}

}  // namespace
}  // namespace velkor::scanner
