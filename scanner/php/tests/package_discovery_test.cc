// The PHP package finder: composer.json's name and PSR-4 map.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scanner/php/package_discovery.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/testing/tree_text.h"
#include "scanner/testing/log_capture.h"

namespace velkor::scanner::php {
namespace {

namespace fs = std::filesystem;
using testing::render_tree;
using testing::TempTree;

// The wrong types matter because get_ref would throw on them: 42, null and the object must stop at
// the is_string check, and the array manifest at is_object. A name that ends in a slash is still a
// string, so it gives an empty name and not "unknown".
TEST(ComposerPackageName, TextAfterTheLastSlashOrUnknown) {
  struct Case {
    const char* manifest;
    const char* want;
  };
  const Case cases[] = {
      {R"({"name": "acme/blog"})", "blog"},
      {R"({"name": "blog"})", "blog"},
      {R"({"name": "acme/tools/cli"})", "cli"},
      {R"({"name": "acme/"})", ""},
      {R"({})", "unknown"},
      {R"({"name": 42})", "unknown"},
      {R"({"name": null})", "unknown"},
      {R"({"name": {"a": "b"}})", "unknown"},
      {R"(["acme/blog"])", "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composer_package_name(nlohmann::json::parse(c.manifest)), c.want) << c.manifest;
  }
}

// The array value is enough for discovery, which only asks whether "psr-4" has a member.
// read_psr4_map would skip the same entry.
TEST(ReadComposerPackage, OnePackageBlockWhenPsr4HasAMember) {
  TempTree tree;
  tree.write("composer.json", R"({"name": "acme/blog", "autoload": {"psr-4": {"App\\": ["src/", "lib/"]}}})");
  Result<std::vector<BuildingBlock>> packages = read_composer_package(tree.root());
  ASSERT_TRUE(packages.ok()) << packages.error();
  // Must hold before the first element is read below.
  ASSERT_EQ(packages->size(), 1u);
  EXPECT_EQ((*packages)[0], BuildingBlock("blog", "", BuildingBlockKind::Package, Language::Php));
}

TEST(ReadComposerPackage, Failures) {
  struct Case {
    const char* manifest;
    const char* want;  // nullptr: the JSON reader's text, naming the file
  };
  // The cases walk through psr4_member: an empty object, no "autoload", a "psr-4" or "autoload" of
  // the wrong type, another key in their place, and a manifest that is an array. The last one is
  // cut off, so it fails in the parser first.
  const Case cases[] = {
      {R"({"autoload": {"psr-4": {}}})", "No PSR-4 autoload mappings found in composer.json"},
      {R"({"name": "acme/blog"})", "No PSR-4 autoload mappings found in composer.json"},
      {R"({"autoload": {"psr-4": ["src/"]}})", "No PSR-4 autoload mappings found in composer.json"},
      {R"({"autoload": {"classmap": ["src/"]}})", "No PSR-4 autoload mappings found in composer.json"},
      {R"({"autoload": "src/"})", "No PSR-4 autoload mappings found in composer.json"},
      {R"({"autoload-dev": {"psr-4": {"Tests\\": "tests/"}}})", "No PSR-4 autoload mappings found in composer.json"},
      {R"([{"autoload": {"psr-4": {"App\\": "src/"}}}])", "No PSR-4 autoload mappings found in composer.json"},
      {R"({"name": "acme/blog",)", nullptr},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case, so that no manifest is left over from the one before.
    TempTree tree;
    tree.write("composer.json", c.manifest);
    Result<std::vector<BuildingBlock>> packages = read_composer_package(tree.root());
    ASSERT_FALSE(packages.ok()) << c.manifest;
    if (c.want != nullptr) {
      EXPECT_EQ(packages.error(), c.want) << c.manifest;
    } else {
      // Only the start is compared, as the rest is the JSON parser's own wording.
      EXPECT_TRUE(packages.error().starts_with((tree.root() / "composer.json").string() + ": parse error"))
          << packages.error();
    }
  }
}

TEST(ReadComposerPackage, MissingUnreadableOrNotUtf8) {
  TempTree tree;
  // A lock file alone does not stand in for the manifest.
  tree.write("composer.lock", "{}");
  fs::path file = tree.root() / "composer.json";
  EXPECT_EQ(read_composer_package(tree.root()).error(), "composer.json not found at " + file.string());

  // The text is also complete JSON, so the failure can come only from its encoding.
  tree.write("composer.json", "{\"name\": \"caf\xe9\"}");
  EXPECT_EQ(read_composer_package(tree.root()).error(), file.string() + ": stream did not contain valid UTF-8");

  // The file has to go before a directory can take its name. That directory passes the existence
  // check, so the failure comes from reading it and not from "not found".
  fs::remove(file);
  tree.mkdir("composer.json");
  EXPECT_EQ(read_composer_package(tree.root()).error(), file.string() + ": Is a directory");
}

// "App\\" is written before "App" in the manifest, yet its directory lib/ wins, which shows that
// key order decides and not the order in the file. After JSON decoding the Lead key ends in two
// backslashes, and both are stripped. The array and null members leave no entry.
TEST(ReadPsr4Map, StringMembersInKeyOrderWithoutTrailingBackslashes) {
  TempTree tree;
  tree.write("composer.json", R"({
    "autoload": {"psr-4": {
      "App\\": "lib/",
      "App": "src/",
      "\\Lead\\Models\\\\": "models",
      "Multi\\": ["a/", "b/"],
      "Null\\": null,
      "Root\\": ""
    }},
    "autoload-dev": {"psr-4": {"Tests\\": "tests/"}}
  })");
  Result<Psr4Map> map = read_psr4_map(tree.root());
  ASSERT_TRUE(map.ok()) << map.error();
  // "App" sorts before "App\\", so the second wins; leading backslashes stay.
  Psr4Map want = {{"App", tree.root() / "lib/"},
                  {"\\Lead\\Models", tree.root() / "models"},
                  {"Root", tree.root() / ""}};
  // Paths compare by their components, and a trailing slash counts as one, so "lib/" and "lib"
  // would differ. The expected values keep the slash as the manifest has it.
  EXPECT_EQ(*map, want);
}

// The same missing file is a failure in read_composer_package; here it only means that there are
// no mappings.
TEST(ReadPsr4Map, EmptyWithoutComposerJson) {
  TempTree tree;
  Result<Psr4Map> map = read_psr4_map(tree.root());
  ASSERT_TRUE(map.ok());
  EXPECT_TRUE(map->empty());
}

TEST(PhpPackageFinder, ListsTheArrayOnlyPackageWithoutModules) {
  // The map passes discovery (it has a member) but gives no directory.
  TempTree tree;
  tree.write("composer.json", R"({"name": "acme/blog", "autoload": {"psr-4": {"App\\": ["src/", "lib/"]}}})");
  // A real PHP file in the listed directory, so an empty result can come only from the skipped
  // array value.
  tree.write("src/A.php", "<?php\n");
  ScanResult scanned = PhpPackageFinder().find_packages(tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_EQ(render_tree(*scanned, testing::SymbolText::kNamed), "package blog path= lines=-\n");
}

TEST(PhpPackageFinder, PackageFilter) {
  TempTree tree;
  tree.write("composer.json", R"({"name": "acme/blog", "autoload": {"psr-4": {"App\\": "src/"}}})");
  tree.write("src/A.php", "<?php\n");
  ScanOptions options;
  // A filter that matches nothing gives an empty list and success, not a failure.
  options.package_filter = std::vector<std::string>{"other"};
  ScanResult none = PhpPackageFinder().find_packages(tree.root(), options);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->empty());

  // The filter compares with the short name, "blog", not with "acme/blog" from the manifest.
  options.package_filter = std::vector<std::string>{"other", "blog"};
  ScanResult kept = PhpPackageFinder().find_packages(tree.root(), options);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(render_tree(*kept, testing::SymbolText::kNamed),
            "package blog path= lines=1\n"
            "  module src path=src lines=1\n"
            "    module A path=src/A.php lines=1\n");
}

TEST(PhpPackageFinder, NeverAWorkspaceRoot) {
  TempTree tree;
  tree.write("composer.json", R"({"name": "acme/blog", "autoload": {"psr-4": {"App\\": "src/"}}})");
  // Holds even with a valid manifest in place, for a finder made here and for the shared one.
  EXPECT_FALSE(PhpPackageFinder().is_workspace_root(tree.root()));
  EXPECT_FALSE(php_package_finder().is_workspace_root(tree.root()));
}

TEST(PhpPackageFinder, SharedFinderScansLikeAnyOther) {
  TempTree tree;
  // The tree is empty, so the shared finder has to fail with the text of read_composer_package,
  // which shows that it runs the same steps.
  EXPECT_EQ(php_package_finder().find_packages(tree.root(), ScanOptions{}).error(),
            "composer.json not found at " + (tree.root() / "composer.json").string());
}

}  // namespace
}  // namespace velkor::scanner::php
