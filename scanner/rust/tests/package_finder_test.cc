// The Rust package finder over whole temporary workspaces: the package
// filter, crates outside the search, and manifests that cannot be read.

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "scanner/rust/package_finder.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::rust {
namespace {

namespace fs = std::filesystem;
using velkor::scanner::testing::TempTree;

std::string package(std::string_view name) { return "[package]\nname = \"" + std::string(name) + "\"\n"; }

TEST(RustPackageFinder, FilterAndPathsRelativeToTheRoot) {
  TempTree tree;
  tree.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  tree.write("crates/api/Cargo.toml", package("api"));
  tree.write("crates/api/src/lib.rs", "pub fn f() {}\n");
  tree.write("crates/core/Cargo.toml", package("core"));
  ScanOptions options;
  options.package_filter = std::vector<std::string>{"api"};
  ScanResult scanned = RustPackageFinder().find_packages(tree.root(), options);
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  ASSERT_EQ(scanned->size(), 1u);
  EXPECT_EQ((*scanned)[0].path, "crates/api");
  ASSERT_EQ((*scanned)[0].children.size(), 1u);
  EXPECT_EQ((*scanned)[0].children[0].path, "crates/api/src/lib.rs");

  options.package_filter = std::vector<std::string>{"none"};
  scanned = RustPackageFinder().find_packages(tree.root(), options);
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_TRUE(scanned->empty());
}

TEST(RustPackageFinder, AnUnreadableManifestBelowTheRootFailsTheScan) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  TempTree tree;
  tree.write("Cargo.toml", package("app"));
  fs::path locked = tree.write("tools/old/Cargo.toml", package("old"));
  fs::permissions(locked, fs::perms::none);
  ScanResult scanned = RustPackageFinder().find_packages(tree.root(), ScanOptions{});
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_FALSE(scanned.ok());
  EXPECT_NE(scanned.error().find("tools/old/Cargo.toml"), std::string::npos) << scanned.error();
}

TEST(RustPackageFinder, ManifestsThatAreNoWorkspaceFilesArePassedOver) {
  TempTree tree;
  TempTree outside;
  outside.write("Cargo.toml", package("secret"));
  tree.write("Cargo.toml", package("app"));
  tree.write("src/lib.rs", "fn f() {}\n");
  tree.mkdir("vendor2/Cargo.toml");  // a directory of that name
  tree.mkdir("linked");
  fs::create_symlink(outside.path("Cargo.toml"), tree.path("linked/Cargo.toml"));
  ScanResult scanned = RustPackageFinder().find_packages(tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  ASSERT_EQ(scanned->size(), 1u);
  EXPECT_EQ((*scanned)[0].name, "app");
}

}  // namespace
}  // namespace velkor::scanner::rust
