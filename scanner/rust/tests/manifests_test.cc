// Cargo manifests: crates of a workspace, declared dependencies, library
// names and the workspace-root probe.

#include <gtest/gtest.h>

#include "scanner/common/tests/temp_tree.h"
#include "scanner/rust/manifests.h"
#include "scanner/rust/tests/warning_capture.h"

namespace velkor::scanner::rust {
namespace {

using velkor::testing::TempTree;
using testing::WarningCapture;


std::string package(std::string_view name, std::string_view extra = "") {
  return "[package]\nname = \"" + std::string(name) + "\"\n" + std::string(extra);
}

std::vector<std::string> names(const std::vector<BuildingBlock>& crates) {
  std::vector<std::string> out;
  for (const BuildingBlock& crate : crates) out.push_back(crate.name);
  return out;
}

Result<std::vector<BuildingBlock>> discover(const TempTree& tree, const ScanOptions& options = {}) {
  files::WorkspaceRoot root(tree.root());
  return discover_crates(tree.root(), options, &root);
}

TEST(DiscoverCrates, RootPackageFirstThenMembersInOrder) {
  TempTree tree;
  tree.file("Cargo.toml", package("root") + "[workspace]\nmembers = [\"b\", \"crates/*\", \"a\", \"b\", 7]\n");
  tree.file("a/Cargo.toml", package("a"));
  tree.file("b/Cargo.toml", package("b"));
  tree.file("crates/x/Cargo.toml", package("x"));
  tree.file("crates/x/deep/Cargo.toml", package("deep"));
  tree.file("crates/x/deep/deeper/Cargo.toml", package("too-deep"));
  tree.file("crates/dup/Cargo.toml", package("a"));
  tree.file("crates/target/Cargo.toml", package("built"));
  tree.file("crates/.hidden/Cargo.toml", package("hidden"));
  tree.file("crates/broken/Cargo.toml", "not toml [");
  Result<std::vector<BuildingBlock>> crates = discover(tree);
  ASSERT_TRUE(crates.ok()) << crates.error();
  EXPECT_EQ(names(*crates), (std::vector<std::string>{"root", "b", "a", "x", "deep"}));
  EXPECT_EQ((*crates)[0].path, tree.root().native());
  EXPECT_EQ((*crates)[3].path, (tree.root() / "crates/x").native());
}

TEST(DiscoverCrates, VirtualManifestAndMembersLeavingTheRoot) {
  TempTree outer;
  outer.file("shared/Cargo.toml", package("shared"));
  outer.file("ws/Cargo.toml", "[workspace]\nmembers = [\"../shared\", \"../*\", \"" +
                                  (outer.root() / "shared").native() + "\", \"a\", \"missing\", \"gone/*\"]\n");
  outer.file("ws/a/Cargo.toml", package("a"));
  files::WorkspaceRoot root(outer.root() / "ws");
  WarningCapture warnings;
  Result<std::vector<BuildingBlock>> crates = discover_crates(outer.root() / "ws", {}, &root);
  ASSERT_TRUE(crates.ok()) << crates.error();
  EXPECT_EQ(names(*crates), (std::vector<std::string>{"a"}));
  EXPECT_EQ(warnings.lines, (std::vector<std::string>{
                                "Skipping workspace member outside the workspace root: ../shared",
                                "Skipping workspace member outside the workspace root: ../*",
                                "Skipping workspace member outside the workspace root: " +
                                    (outer.root() / "shared").native()}));
}

TEST(DiscoverCrates, StarWalksTheRootAndIgnorePathsApply) {
  TempTree tree;
  tree.file("Cargo.toml", package("root") + "[workspace]\nmembers = [\"*\", \"legacy/old\"]\n");
  tree.file("one/Cargo.toml", package("one"));
  tree.file("legacy/old/Cargo.toml", package("old"));
  ScanOptions options;
  options.ignore_paths = std::vector<std::string>{"legacy"};
  Result<std::vector<BuildingBlock>> crates = discover(tree, options);
  ASSERT_TRUE(crates.ok()) << crates.error();
  EXPECT_EQ(names(*crates), (std::vector<std::string>{"root", "one"}));
}

TEST(DiscoverCrates, Failures) {
  struct Case {
    const char* manifest;  // nullptr: no Cargo.toml
    const char* prefix;
  };
  const Case cases[] = {
      {nullptr, "Cargo.toml not found at "},
      {"[dependencies]\nserde = \"1\"\n", "Invalid Cargo.toml: no [workspace] or [package] section found"},
      {"[package]\nversion = \"1\"\n", "Package name not found or not a string"},
      {"[package\n", ""},
  };
  for (const Case& c : cases) {
    TempTree tree;
    if (c.manifest) tree.file("Cargo.toml", c.manifest);
    Result<std::vector<BuildingBlock>> crates = discover(tree);
    ASSERT_FALSE(crates.ok()) << (c.manifest ? c.manifest : "(none)");
    EXPECT_TRUE(crates.error().starts_with(c.prefix)) << crates.error();
  }
}

TEST(CrateBlock, DeclaredDependenciesInTableThenKeyOrder) {
  toml::table manifest = toml::parse(
      "[package]\nname = \"my-crate\"\n"
      "[dependencies]\nzeta = \"1\"\nalpha = { package = \"other\" }\njson-reader = \"2\"\n"
      "[dev-dependencies]\nmock-kit = \"1\"\n[build-dependencies]\nalpha = \"1\"\n"
      "[target.'cfg(unix)'.dependencies]\nlibc = \"1\"\n");
  Result<BuildingBlock> crate = crate_block_from_manifest("/ws/c", manifest);
  ASSERT_TRUE(crate.ok());
  std::vector<std::string> targets;
  for (const DependencyReference& r : crate->references) {
    EXPECT_EQ(r.target, r.symbol);
    EXPECT_FALSE(r.module_path);
    targets.push_back(r.target);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"alpha", "json-reader", "zeta", "mock-kit", "alpha"}));
  EXPECT_EQ(crate->kind, BuildingBlockKind::Package);
  EXPECT_EQ(crate->language, Language::Rust);
}

TEST(LibNames, OnlyWhereTheLibraryNameDiffers) {
  TempTree tree;
  tree.file("a/Cargo.toml", package("my-crate", "[lib]\nname = \"my_crate\"\n"));
  tree.file("b/Cargo.toml", package("my-core", "[lib]\nname = \"core_lib\"\n"));
  tree.file("c/Cargo.toml", package("plain"));
  PackageDirectoryMap packages{{"my-crate", tree.path("a")}, {"my-core", tree.path("b")}, {"plain", tree.path("c")},
                               {"gone", tree.path("d")}};
  files::WorkspaceRoot root(tree.root());
  EXPECT_EQ(map_crate_lib_names(packages, &root), (LibNames{{"core_lib", "my-core"}}));
}

TEST(WorkspaceRoot, AnyWorkspaceValueCounts) {
  TempTree tree;
  tree.file("a/Cargo.toml", "[workspace]\n");
  tree.file("b/Cargo.toml", "workspace = 1\n");
  tree.file("c/Cargo.toml", package("c"));
  tree.file("d/Cargo.toml", "[workspace\n");
  EXPECT_TRUE(is_rust_workspace_root(tree.path("a")));
  EXPECT_TRUE(is_rust_workspace_root(tree.path("b")));
  EXPECT_FALSE(is_rust_workspace_root(tree.path("c")));
  EXPECT_FALSE(is_rust_workspace_root(tree.path("d")));
  EXPECT_FALSE(is_rust_workspace_root(tree.path("e")));
}

}  // namespace
}  // namespace velkor::scanner::rust
