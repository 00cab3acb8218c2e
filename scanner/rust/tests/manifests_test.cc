// Cargo manifests: crates of a workspace, declared dependencies, library
// names and the workspace-root probe.

#include <gtest/gtest.h>

#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/rust/manifests.h"

namespace velkor::scanner::rust {
namespace {

using velkor::scanner::testing::LogCapture;
using velkor::scanner::testing::TempTree;


std::string package(std::string_view name, std::string_view extra = "") {
  return "[package]\nname = \"" + std::string(name) + "\"\n" + std::string(extra);
}

// Keeps the order and any repeats of the found crates, so one comparison checks both the order of
// discovery and that a name is listed once.
std::vector<std::string> names(const std::vector<BuildingBlock>& crates) {
  std::vector<std::string> out;
  for (const BuildingBlock& crate : crates) out.push_back(crate.name);
  return out;
}

// The workspace root is the tree's own directory here. A test that needs files beside the
// workspace, outside its root, builds the root itself and calls discover_crates directly.
Result<std::vector<BuildingBlock>> discover(const TempTree& tree, const ScanOptions& options = {}) {
  files::WorkspaceRoot root(tree.root());
  return discover_crates(tree.root(), options, &root);
}

TEST(DiscoverCrates, RootPackageFirstThenMembersInOrder) {
  TempTree tree;
  tree.write("Cargo.toml", package("root") + "[workspace]\nmembers = [\"b\", \"crates/*\", \"a\", \"b\", 7]\n");
  tree.write("a/Cargo.toml", package("a"));
  tree.write("b/Cargo.toml", package("b"));
  tree.write("crates/x/Cargo.toml", package("x"));
  tree.write("crates/x/deep/Cargo.toml", package("deep"));
  tree.write("crates/x/deep/deeper/Cargo.toml", package("too-deep"));
  tree.write("crates/dup/Cargo.toml", package("a"));
  tree.write("crates/target/Cargo.toml", package("built"));
  tree.write("crates/.hidden/Cargo.toml", package("hidden"));
  tree.write("crates/broken/Cargo.toml", "not toml [");
  Result<std::vector<BuildingBlock>> crates = discover(tree);
  ASSERT_TRUE(crates.ok()) << crates.error();
  EXPECT_EQ(names(*crates), (std::vector<std::string>{"root", "b", "a", "x", "deep"}));
  // Discovery gives the directory as it is on disk. Paths relative to the root appear only in the
  // results of the package finder.
  EXPECT_EQ((*crates)[0].path, tree.root().native());
  EXPECT_EQ((*crates)[3].path, (tree.root() / "crates/x").native());
}

// The directory shared exists and holds a valid manifest, so nothing but the root's bound keeps it
// out. A relative path, a star pattern and an absolute path must each be stopped. A manifest
// without [package] adds no crate of its own, so the list starts with a.
TEST(DiscoverCrates, VirtualManifestAndMembersLeavingTheRoot) {
  TempTree outer;
  outer.write("shared/Cargo.toml", package("shared"));
  outer.write("ws/Cargo.toml", "[workspace]\nmembers = [\"../shared\", \"../*\", \"" +
                                  (outer.root() / "shared").native() + "\", \"a\", \"missing\", \"gone/*\"]\n");
  outer.write("ws/a/Cargo.toml", package("a"));
  // The root is ws, one level below the temporary tree, which is what puts shared outside it.
  files::WorkspaceRoot root(outer.root() / "ws");
  LogCapture warnings("velkor_scanner::rust::module_scanner");
  Result<std::vector<BuildingBlock>> crates = discover_crates(outer.root() / "ws", {}, &root);
  ASSERT_TRUE(crates.ok()) << crates.error();
  EXPECT_EQ(names(*crates), (std::vector<std::string>{"a"}));
  EXPECT_EQ(warnings.lines(), (std::vector<std::string>{
                                "WARN Skipping workspace member outside the workspace root: ../shared",
                                "WARN Skipping workspace member outside the workspace root: ../*",
                                "WARN Skipping workspace member outside the workspace root: " +
                                    (outer.root() / "shared").native()}));
}

// The crate legacy/old lies two levels below the root, within reach of the star, and is also named
// outright. Ignoring its parent folder has to shut out both ways in. The root package is listed
// once although the star starts in its own directory.
TEST(DiscoverCrates, StarWalksTheRootAndIgnorePathsApply) {
  TempTree tree;
  tree.write("Cargo.toml", package("root") + "[workspace]\nmembers = [\"*\", \"legacy/old\"]\n");
  tree.write("one/Cargo.toml", package("one"));
  tree.write("legacy/old/Cargo.toml", package("old"));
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
  // Only the start of each message is compared, since the first one goes on with a path that
  // differs on every run. The empty prefix of the last case matches every text, so that case
  // checks only that a broken manifest fails.
  const Case cases[] = {
      {nullptr, "Cargo.toml not found at "},
      {"[dependencies]\nserde = \"1\"\n", "Invalid Cargo.toml: no [workspace] or [package] section found"},
      {"[package]\nversion = \"1\"\n", "Package name not found or not a string"},
      {"[package\n", ""},
  };
  // Each case gets a fresh tree, so no manifest of another case can answer for it.
  for (const Case& c : cases) {
    TempTree tree;
    if (c.manifest) tree.write("Cargo.toml", c.manifest);
    Result<std::vector<BuildingBlock>> crates = discover(tree);
    ASSERT_FALSE(crates.ok()) << (c.manifest ? c.manifest : "(none)");
    EXPECT_TRUE(crates.error().starts_with(c.prefix)) << crates.error();
  }
}

// TOML's integers are 64-bit signed and its floats doubles: a manifest
// holding a number beyond either is refused at the number, as Cargo
// refuses it; one nested too deep is refused at the text that opens the
// level too many, and marked so.
TEST(ParseManifest, RefusalsNameTheFileAndThePlace) {
  struct Case {
    std::string text;
    std::string message;
    bool too_deep;
  };
  const Case cases[] = {
      {package("x") + "v = 9223372036854775808\n", "/ws/Cargo.toml: integer number overflowed at line 3 column 5", false},
      {package("x") + "v = [-9223372036854775809]\n", "/ws/Cargo.toml: integer number overflowed at line 3 column 6",
       false},
      {package("x") + "[lib]\nv = 1e400\n", "/ws/Cargo.toml: floating-point number overflowed at line 4 column 5",
       false},
      {package("x") + "v = " + std::string(200, '[') + std::string(200, ']') + "\n",
       "/ws/Cargo.toml: recursion limit exceeded at line 3 column 131", true},
      {"[package\n", "/ws/Cargo.toml: expected `]` at line 1 column 9", false},
  };
  for (const Case& c : cases) {
    Result<toml::Value, ManifestFault> parsed = parse_manifest(c.text, "/ws/Cargo.toml");
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().message, c.message) << c.text;
    EXPECT_EQ(parsed.error().too_deep, c.too_deep) << c.text;
  }
  // The largest numbers that fit are read.
  EXPECT_TRUE(parse_manifest(package("x") + "a = 9223372036854775807\nb = -9223372036854775808\nc = 1.7e308\n",
                             "/ws/Cargo.toml")
                  .ok());
}

// The manifest lists zeta before alpha to show that keys are sorted within a table, while the
// tables keep a fixed order: normal, dev, build. A name in two tables is kept twice, as alpha is.
// The key counts, not the package it renames, so "other" does not appear, and '-' stays as
// written. The dependency under [target] gives no reference.
TEST(CrateBlock, DeclaredDependenciesInTableThenKeyOrder) {
  Result<toml::Value, ManifestFault> manifest = parse_manifest(
      "[package]\nname = \"my-crate\"\n"
      "[dependencies]\nzeta = \"1\"\nalpha = { package = \"other\" }\njson-reader = \"2\"\n"
      "[dev-dependencies]\nmock-kit = \"1\"\n[build-dependencies]\nalpha = \"1\"\n"
      "[target.'cfg(unix)'.dependencies]\nlibc = \"1\"\n",
      "/ws/c/Cargo.toml");
  ASSERT_TRUE(manifest.ok());
  Result<BuildingBlock> crate = crate_block_from_manifest("/ws/c", manifest.value());
  ASSERT_TRUE(crate.ok());
  std::vector<std::string> targets;
  for (const DependencyReference& r : crate->references) {
    // A declared dependency names a whole crate, so target and symbol are the same and there is no
    // module path.
    EXPECT_EQ(r.target, r.symbol);
    EXPECT_FALSE(r.module_path);
    targets.push_back(r.target);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"alpha", "json-reader", "zeta", "mock-kit", "alpha"}));
  EXPECT_EQ(crate->kind, BuildingBlockKind::Package);
  EXPECT_EQ(crate->language, Language::Rust);
}

// Each package stands for one case: my_crate differs from its package only in '-' versus '_' and
// is left out, core_lib really differs and is mapped back to my-core, and plain names no library
// at all. The directory of "gone" was never written, so a map entry without a manifest must be
// passed over.
TEST(LibNames, OnlyWhereTheLibraryNameDiffers) {
  TempTree tree;
  tree.write("a/Cargo.toml", package("my-crate", "[lib]\nname = \"my_crate\"\n"));
  tree.write("b/Cargo.toml", package("my-core", "[lib]\nname = \"core_lib\"\n"));
  tree.write("c/Cargo.toml", package("plain"));
  PackageDirectoryMap packages{{"my-crate", tree.path("a")}, {"my-core", tree.path("b")}, {"plain", tree.path("c")},
                               {"gone", tree.path("d")}};
  files::WorkspaceRoot root(tree.root());
  EXPECT_EQ(map_crate_lib_names(packages, &root), (LibNames{{"core_lib", "my-core"}}));
}

}  // namespace
}  // namespace velkor::scanner::rust
