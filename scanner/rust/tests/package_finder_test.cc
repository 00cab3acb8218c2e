// The Rust package finder over whole temporary workspaces: the package
// filter, crates outside the search, manifests that cannot be read, and a
// second scan that finds the parses of the first.

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "scanner/rust/file_facts.h"
#include "scanner/rust/package_finder.h"
#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/testing/tree_text.h"

namespace velkor::scanner::rust {
namespace {

namespace fs = std::filesystem;
using velkor::scanner::testing::LogCapture;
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

// The tables of headers and dotted keys were once read without a bound on
// their depth: fifty thousand of them overflowed the stack and ended the
// process. A manifest nested deeper than 128 levels is skipped, named in a
// warning; a root manifest of that kind fails the scan with the place.
TEST(RustPackageFinder, ManifestsNestedTooDeepAreSkippedWithAWarning) {
  std::string deep_key = "a";
  for (int i = 0; i < 50000; ++i) deep_key += ".a";
  TempTree tree;
  tree.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  tree.write("crates/api/Cargo.toml", package("api"));
  tree.write("crates/api/src/lib.rs", "pub fn f() {}\n");
  const fs::path header = tree.write("crates/header/Cargo.toml", package("header") + "[" + deep_key + "]\n");
  tree.write("crates/header/src/lib.rs", "pub fn f() {}\n");
  const fs::path dotted = tree.write("crates/dotted/Cargo.toml", package("dotted") + "x = { " + deep_key + " = 1 }\n");
  tree.write("crates/dotted/src/lib.rs", "pub fn f() {}\n");
  LogCapture log("velkor_scanner::rust::module_scanner");
  ScanResult scanned = RustPackageFinder().find_packages(tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  ASSERT_EQ(scanned->size(), 1u);
  EXPECT_EQ((*scanned)[0].name, "api");
  std::vector<std::string> warnings = log.lines();  // written from the pool
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, (std::vector<std::string>{
                             "WARN Skipped " + dotted.string() + ": recursion limit exceeded at line 3 column 263",
                             "WARN Skipped " + header.string() + ": recursion limit exceeded at line 3 column 258",
                         }));

  TempTree root;
  root.write("Cargo.toml", package("app") + deep_key + " = 1\n");
  scanned = RustPackageFinder().find_packages(root.root(), ScanOptions{});
  ASSERT_FALSE(scanned.ok());
  EXPECT_EQ(scanned.error(), root.path("Cargo.toml").string() + ": recursion limit exceeded at line 3 column 257");
}

// A manifest that is gone when it is read (removed since its directory was
// listed, as a link to nothing is) is skipped and named; the scan goes on.
TEST(RustPackageFinder, AManifestGoneWhenReadIsSkippedWithAWarning) {
  TempTree tree;
  tree.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  tree.write("crates/api/Cargo.toml", package("api"));
  tree.write("crates/api/src/lib.rs", "pub fn f() {}\n");
  tree.mkdir("crates/gone/src");
  fs::create_symlink(tree.path("crates/gone/removed.toml"), tree.path("crates/gone/Cargo.toml"));
  LogCapture log("velkor_scanner::rust::module_scanner");
  ScanResult scanned = RustPackageFinder().find_packages(tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  ASSERT_EQ(scanned->size(), 1u);
  EXPECT_EQ((*scanned)[0].name, "api");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARN Skipped " + tree.path("crates/gone/Cargo.toml").string() +
                                                   ": No such file or directory"}));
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

// The same bytes in two crates resolve against each crate (uses, paths in
// code, an inline module, a file that does not parse, a re-export that
// another crate goes through); a second scan answers as a fresh one, and a
// file whose bytes changed is parsed anew.
TEST(RustPackageFinder, SecondScanAnswersAsAFreshOne) {
  TempTree tree;
  tree.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  for (std::string name : {"a", "b"}) {
    tree.write("crates/" + name + "/Cargo.toml", package(name));
    tree.write("crates/" + name + "/src/lib.rs",
               "mod net;\nmod broken;\npub use crate::net::wire::Frame;\n"
               "mod inner { fn f() { super::net::open(); } }\n");
    tree.write("crates/" + name + "/src/net.rs", "pub mod wire;\npub fn open() { self::wire::send(); }\n");
    tree.write("crates/" + name + "/src/net/wire.rs", "pub struct Frame;\npub fn send() {}\n");
    tree.write("crates/" + name + "/src/broken.rs", "use crate::net::open;\nfn (\n");
  }
  tree.write("crates/user/Cargo.toml", package("user") + "[dependencies]\nb = { path = \"../b\" }\n");
  tree.write("crates/user/src/lib.rs", "use b::Frame;\n");
  auto scan_text = [&] {
    ScanResult result = RustPackageFinder().find_packages(tree.root(), ScanOptions{});
    return result.ok() ? testing::render_tree(result.value()) : "error: " + result.error();
  };
  forget_parsed_rust_sources();
  const std::string first = scan_text();
  for (std::string name : {"a", "b"}) {
    for (std::string reference : {"-> " + name + " net::mod open @crates/" + name + "/src/lib.rs:4",
                                  "-> " + name + " net::wire send @crates/" + name + "/src/net.rs:2",
                                  "-> " + name + " net::mod open @crates/" + name + "/src/broken.rs:1"}) {
      EXPECT_NE(first.find(reference), std::string::npos) << reference << "\n" << first;
    }
  }
  EXPECT_NE(first.find("-> b net::wire Frame @crates/user/src/lib.rs:1"), std::string::npos) << first;
  EXPECT_EQ(scan_text(), first);
  tree.write("crates/b/src/lib.rs", "mod net;\nmod broken;\npub use crate::net::Frame;\n");
  const std::string changed = scan_text();
  EXPECT_NE(changed.find("-> b net::mod Frame @crates/user/src/lib.rs:1"), std::string::npos) << changed;
  forget_parsed_rust_sources();
  EXPECT_EQ(scan_text(), changed);
}

}  // namespace
}  // namespace velkor::scanner::rust
