// Whole scans of the js_* fixture workspaces, each compared with the
// expected.txt beside it. Set VELKOR_UPDATE_EXPECTED=1 to rewrite the
// expected files from the current output (then read the diff).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "scanner/javascript/package_discovery.h"
#include "scanner/testing/fixtures.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/testing/tree_text.h"

namespace velkor::scanner::javascript {
namespace {

namespace fs = std::filesystem;
using testing::render_tree;
using testing::TempTree;

using testing::fixture;
using testing::read_file;

// Scans `root` and compares the tree with the fixture's expected.txt.
void expect_scan_matches(const fs::path& root, const std::string& name) {
  Result<std::vector<BuildingBlock>> scanned = JavaScriptPackageFinder().find_packages(root, ScanOptions{});
  ASSERT_TRUE(scanned.ok()) << name << ": " << scanned.error();
  std::string actual = render_tree(*scanned);
  fs::path expected_file = fixture(name) / "expected.txt";
  const char* update = std::getenv("VELKOR_UPDATE_EXPECTED");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(expected_file, std::ios::binary) << actual;
  }
  EXPECT_EQ(actual, read_file(expected_file)) << name;
}

TEST(JavaScriptFixtures, ScanAsExpected) {
  for (const char* name : {"js_single_package", "js_npm_workspaces", "js_yarn_workspaces", "js_pnpm_workspace",
                           "js_tsconfig_aliases", "js_dynamic_glob", "js_components"}) {
    expect_scan_matches(fixture(name), name);
  }
}

// The real-world shape: build output, caches, a nested tool package, a
// package under a skipped name, and link loops made here (git keeps no
// links). The copy lives below a directory named "build", which must not
// matter: only names below the workspace root count.
TEST(JavaScriptFixtures, RealWorldWithLinkLoopsAndBuildOutput) {
  TempTree temp;
  fs::path root = temp.root() / "build" / "ws";
  fs::create_directories(root.parent_path());
  fs::copy(fixture("js_real_world"), root, fs::copy_options::recursive);
  fs::remove(root / "expected.txt");
  temp.write("elsewhere/secret.ts", "import 'outside'\n");

  fs::create_directory_symlink("..", root / "apps/storefront/src/loop");  // back to the package
  fs::create_directory_symlink(".", root / "packages/ui/src/self");       // to itself
  fs::create_directory_symlink("..", root / "apps/loop");                 // to the workspace root
  fs::create_directory_symlink(temp.root() / "elsewhere", root / "apps/storefront/src/outside");
  fs::create_symlink(temp.root() / "elsewhere/secret.ts", root / "apps/storefront/src/secret.ts");

  expect_scan_matches(root, "js_real_world");
}

}  // namespace
}  // namespace velkor::scanner::javascript
