/*
 * Checks how an import specifier becomes a target package, a module path and a symbol. The small
 * steps come first: dropping a source suffix and walking a relative path from the importing
 * module. The fixture then builds packages on disk and runs whole specifiers through
 * resolve_import and resolve_named_import, which must agree on everything but the symbol. Real
 * files are needed because a path naming a directory gains "::index" only when an index file is
 * found there.
 */
#include "scanner/javascript/import_resolution.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::javascript {
namespace {

using testing::TempTree;

// One suffix is removed, the longest that fits: "page.svelte.ts" loses ".svelte.ts" at once and
// gives "page", not "page.svelte". In "types.d.ts" just ".ts" is known, so ".d" stays. The
// suffixes .cjs, .cts and .json are left alone, and a name that is nothing but a suffix becomes
// empty.
TEST(StripSourceExtension, LongestKnownSuffixOnly) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"page.svelte.ts", "page"}, {"store.svelte.js", "store"}, {"App.svelte", "App"},
      {"Button.vue", "Button"},   {"Button.tsx", "Button"},     {"a.jsx", "a"},
      {"a.mts", "a"},             {"a.mjs", "a"},               {"types.d.ts", "types.d"},
      {"util.test.ts", "util.test"}, {"a.js", "a"},             {"a.cjs", "a.cjs"},
      {"a.cts", "a.cts"},         {"data.json", "data.json"},   {".ts", ""},
      {"ts", "ts"},               {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_source_extension(c.text), c.want) << c.text;
}

// The importer's first segment is the package and its last the module itself; the walk starts from
// what lies between. For "../lib/api.ts" in ui::src::components::Card it starts at
// src::components, ".." leaves src, and the result is src::lib::api. Empty and "." segments are
// skipped, and an empty result stands for the package directory.
TEST(ResolveRelativeSpecifier, WalksFromTheImportersDirectory) {
  struct Case {
    const char* specifier;
    const char* importer;
    const char* want;
  };
  const Case cases[] = {
      {"./Button", "ui::src::components::Card", "src::components::Button"},
      {"../lib/api.ts", "ui::src::components::Card", "src::lib::api"},
      {"../../../x", "ui::src::components::Card", "x"},  // extra ".." stop at the package
      {".//a/./b", "ui::src::Card", "src::a::b"},
      {"./a", "ui::index", "a"},                         // importer at the package root
      {"./a", "ui", "a"},
      {".", "ui::index", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_relative_specifier(c.specifier, c.importer), c.want) << c.specifier << " from " << c.importer;
  }
}

// Only index files are written, as these decide between a module and a directory; a target such as
// ./Button resolves without existing. Names in the package map count as workspace packages, while
// others, such as extlib, are external and get no module path.
class ResolveImportTest : public ::testing::Test {
 protected:
  ResolveImportTest() {
    ui_.write("src/components/icons/index.ts", "export {}\n");
    ui_.write("lib/stores/auth/index.ts", "export {}\n");
    ui_.write("index.ts", "export {}\n");
    ui_.write("src/stores/cart/index.ts", "export {}\n");
    org_ui_.write("src/icons/index.ts", "export {}\n");
    shared_.write("utils/format.ts", "export {}\n");
    shared_.write("utils/dates/index.js", "export {}\n");
    // The scoped name is a key of its own, so "@org/ui" must not be taken for the importing
    // package "ui".
    packages_ = {{"ui", ui_.root()}, {"@org/ui", org_ui_.root()}, {"shared", shared_.root()}};
    context_.module_path = "ui::src::components::Card";
    context_.package_name = "ui";
    context_.workspace_packages = &packages_;
    context_.file_path = "src/components/Card.tsx";
    context_.package_dir = ui_.root();
  }

  TempTree ui_;
  TempTree org_ui_;
  TempTree shared_;
  WorkspacePackages packages_;
  FileParseContext context_;
};

// Two rules are easy to miss here. A specifier naming just a package, or $lib alone, gives the
// symbol "default" even though its module path ends in index, while "../.." gives "index". And
// "@/stores/cart" is found at src/stores/cart/index.ts, yet its module path is
// stores::cart::index; "@org/ui/icons" drops src the same way.
TEST_F(ResolveImportTest, EverySpecifierKind) {
  struct Case {
    const char* specifier;
    const char* target;
    std::optional<std::string> module_path;
    const char* derived_name;  // from resolve_import
  };
  const Case cases[] = {
      {"./Button", "ui", "src::components::Button", "Button"},
      {"./Button.vue", "ui", "src::components::Button", "Button"},
      {"../lib/api.ts", "ui", "src::lib::api", "api"},
      {"./icons", "ui", "src::components::icons::index", "index"},
      {"../../index", "ui", "index", "index"},
      {"../..", "ui", "index", "index"},  // the package directory's own index file
      {"$lib", "ui", "lib::index", "default"},
      {"$lib/stores/auth.svelte.ts", "ui", "lib::stores::auth::index", "index"},
      {"$lib/stores/session", "ui", "lib::stores::session", "session"},
      {"@/components/Button.vue", "ui", "components::Button", "Button"},
      {"~/components/Button.vue", "ui", "components::Button", "Button"},
      // An alias names the module without the flattened src directory.
      {"@/stores/cart", "ui", "stores::cart::index", "index"},
      {"extlib", "extlib", std::nullopt, "default"},
      {"extlib/fp", "extlib", std::nullopt, "default"},
      {"node:fs", "node:fs", std::nullopt, "default"},
      {"@vendor/core/testing", "@vendor/core", std::nullopt, "testing"},
      {"@vendor/core", "@vendor/core", std::nullopt, "default"},
      {"@scope", "@scope", std::nullopt, "default"},
      {"", "", std::nullopt, "default"},
      {"@org/ui", "@org/ui", "index", "default"},
      {"@org/ui/src/button", "@org/ui", "src::button", "button"},
      {"@org/ui/icons", "@org/ui", "icons::index", "index"},
      {"shared", "shared", "index", "default"},
      // Subpaths of workspace packages read like aliases of that package.
      {"shared/utils/format", "shared", "utils::format", "format"},
      {"shared/utils/format.ts", "shared", "utils::format", "format"},
      {"shared/utils/dates", "shared", "utils::dates::index", "index"},
  };
  for (const Case& c : cases) {
    DependencyReference got = resolve_import(c.specifier, context_);
    EXPECT_EQ(got.target, c.target) << c.specifier;
    EXPECT_EQ(got.module_path, c.module_path) << c.specifier;
    EXPECT_EQ(got.symbol, c.derived_name) << c.specifier;
    // Resolution sees just the specifier and the context, so it has no source line to record and
    // leaves the location unset.
    EXPECT_FALSE(got.location.has_value()) << c.specifier;

    // Naming the import replaces the derived symbol and nothing else; target and module path must
    // equal those of the unnamed call.
    DependencyReference named = resolve_named_import(c.specifier, "useThing", context_);
    EXPECT_EQ(named.target, c.target) << c.specifier;
    EXPECT_EQ(named.module_path, c.module_path) << c.specifier;
    EXPECT_EQ(named.symbol, "useThing") << c.specifier;
  }
}

// A path that gains no "::index" comes back unchanged, so equality with the input means that no
// index was accepted.
TEST_F(ResolveImportTest, IndexProbeNeverLeavesThePackage) {
  // The workspace root above the package holds an index file; an alias that
  // climbs there is not probed, and an absolute-looking one stays inside.
  TempTree outer;
  outer.write("index.ts", "export {}\n");
  std::filesystem::path package = outer.mkdir("pkg");
  EXPECT_EQ(resolve_index_module("..", package), "..");
  EXPECT_EQ(resolve_index_module("..::pkg", package), "..::pkg");
  // The same index file is found once its own directory is the package, which shows that the ".."
  // case above is refused for leaving the package and not for want of a file.
  EXPECT_EQ(resolve_index_module("", outer.root()), "index");
  EXPECT_EQ(resolve_index_module("", package), "");
  // "@//components/icons" gives the module path "::components::icons"; the
  // probe looks below the package directory, not at /components/icons.
  ui_.write("components/icons/index.ts", "export {}\n");
  // The leading "::" is an empty first segment. Joined as a path starting with "/", it would
  // replace the package directory instead of extending it. The result keeps the odd prefix and
  // just gains "::index".
  EXPECT_EQ(resolve_index_module("::components::icons", ui_.root()), "::components::icons::index");
}

// Without a separator the whole text is the last segment, and empty text stays empty.
TEST(LastModuleSegment, TextAfterTheLastSeparator) {
  EXPECT_EQ(last_module_segment("a::b::c"), "c");
  EXPECT_EQ(last_module_segment("abc"), "abc");
  EXPECT_EQ(last_module_segment(""), "");
}

}  // namespace
}  // namespace velkor::scanner::javascript
