/*
 * Checks how JavaScript packages are found from a workspace root. Discovery reads package.json
 * and, if present, pnpm-workspace.yaml, turns their patterns into package blocks, and falls back
 * to the root package when the patterns give none. expand_workspace_pattern is tested alone for
 * the directories one pattern reaches, and JavaScriptPackageFinder for what it drops by ignore
 * path and package name. The helper listed() flattens a result to text, so successes and failures
 * are compared in the same way.
 */
#include "scanner/javascript/package_discovery.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::javascript {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempTree;

// "name@path" per package, in discovery order.
std::vector<std::string> listed(const Result<std::vector<BuildingBlock>>& packages) {
  std::vector<std::string> out;
  if (!packages.ok()) {
    // A failure becomes a one-element list with the prefix error:, so it cannot pass for an empty
    // result, and a table can hold errors next to package lists.
    out.push_back("error: " + packages.error());
    return out;
  }
  for (const BuildingBlock& block : *packages) out.push_back(block.name + "@" + block.path);
  return out;
}

void write_package(const TempTree& tree, const std::string& dir, const std::string& name) {
  // An empty dir puts the manifest at the tree root. The name goes into the JSON unescaped, so it
  // must not contain quotes or backslashes.
  tree.write(dir.empty() ? "package.json" : dir + "/package.json", "{\"name\": \"" + name + "\"}");
}

TEST(DiscoverJavaScriptPackages, SinglePackageWithDependencies) {
  TempTree tree;
  // The number under devDependencies is not a table of packages and is passed over without an
  // error. Three dependencies and one peer dependency give four references.
  tree.write("package.json",
             R"({"name": "solo", "dependencies": {"zod": "1", "axios": "1", "@s/x": "1"},
                 "devDependencies": 5, "peerDependencies": {"zod": "*"}})");
  Result<std::vector<BuildingBlock>> found = discover_javascript_packages(tree.root());
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->size(), 1u);
  const BuildingBlock& solo = found->at(0);
  EXPECT_EQ(solo.name, "solo");
  EXPECT_EQ(solo.path, "");
  EXPECT_EQ(solo.kind, BuildingBlockKind::Package);
  EXPECT_EQ(solo.language, Language::JavaScript);
  std::vector<std::string> names;
  for (const DependencyReference& r : solo.references) {
    // A manifest dependency names a package as a whole, so target and symbol are the same and
    // there is no module path.
    EXPECT_EQ(r.target, r.symbol);
    EXPECT_EQ(r.module_path, std::nullopt);
    names.push_back(r.target);
  }
  // Byte order within a section; a name in two sections is listed twice.
  EXPECT_THAT(names, ElementsAre("@s/x", "axios", "zod", "zod"));
}

TEST(DiscoverJavaScriptPackages, NameFallsBackToTheDirectory) {
  TempTree tree;
  tree.write("app/package.json", R"({"name": 7})");
  // A name that is not a string counts as absent, so the directory name app is used. The path is
  // empty because app is itself the root of this discovery.
  EXPECT_THAT(listed(discover_javascript_packages(tree.root() / "app")), ElementsAre("app@"));
  EXPECT_THAT(listed(discover_javascript_packages(tree.root() / "app" / "..")),
              ElementsAre(StartsWith("error: package.json not found at ")));
  // This write has to come after the check above, which needs the parent directory to have no
  // manifest. Now the manifest is found, but it has no name, and a path ending in two dots gives
  // no directory name to use instead.
  tree.write("package.json", "{}");
  EXPECT_THAT(listed(discover_javascript_packages(tree.root() / "app" / "..")),
              ElementsAre("error: Package name not found and directory name unusable"));
}

// A pnpm workspace file does not replace the root package.json, and text after the closing brace
// makes the manifest invalid. Both cases end discovery with an error that names the file.
TEST(DiscoverJavaScriptPackages, RootManifestFailures) {
  TempTree missing;
  missing.write("pnpm-workspace.yaml", "packages: ['a/*']\n");
  EXPECT_THAT(listed(discover_javascript_packages(missing.root())),
              ElementsAre("error: package.json not found at " + (missing.root() / "package.json").string()));

  TempTree broken;
  broken.write("package.json", "{\"name\": \"x\"} trailing");
  EXPECT_THAT(listed(discover_javascript_packages(broken.root())),
              ElementsAre(AllOf(HasSubstr("package.json"), HasSubstr("parse error"))));
}

TEST(DiscoverJavaScriptPackages, WorkspacesShapes) {
  struct Case {
    const char* workspaces;
    std::vector<std::string> want;
  };
  // Entries that are not strings, such as 42, are skipped. The two error texts separate a value of
  // the wrong kind (null or a string) from an object whose packages field is missing or is not an
  // array.
  const Case cases[] = {
      {"[\"packages/*\", 42]", {"a@packages/a", "b@packages/b"}},
      {"{\"packages\": [\"packages/b\"], \"nohoist\": []}", {"b@packages/b"}},
      {"[]", {"root@"}},               // matches nothing: the root package alone
      {"[\"missing/*\"]", {"root@"}},
      {"null", {"error: Invalid workspaces format in package.json"}},
      {"\"packages/*\"", {"error: Invalid workspaces format in package.json"}},
      {"{}", {"error: Invalid workspaces configuration in package.json"}},
      {"{\"packages\": \"packages/*\"}", {"error: Invalid workspaces configuration in package.json"}},
      // A directory reached twice is listed once, where it was first found.
      {"[\"packages/b\", \"packages/*\", \"./packages/a\"]", {"b@packages/b", "a@packages/a"}},
      // Patterns leave neither the root nor go above it.
      {"[\"../*\", \"/tmp/*\", \"packages/../../x\"]", {"root@"}},
  };
  for (const Case& c : cases) {
    TempTree tree;
    // The workspaces text is spliced in as raw JSON, so a case can supply a value of another type.
    tree.write("package.json", std::string("{\"name\": \"root\", \"workspaces\": ") + c.workspaces + "}");
    write_package(tree, "packages/a", "a");
    write_package(tree, "packages/b", "b");
    EXPECT_EQ(listed(discover_javascript_packages(tree.root())), c.want) << c.workspaces;
  }
}

TEST(DiscoverJavaScriptPackages, EmptyWorkspacesWithoutAUsableRootGiveNoPackage) {
  TempTree tree;
  fs::path root = tree.mkdir("ws");
  tree.write("ws/package.json", "{\"workspaces\": []}");
  // Without "name" the root is named by its directory; a root path that ends
  // in ".." has no name to give, and then there is no package at all.
  EXPECT_THAT(listed(discover_javascript_packages(root)), ElementsAre("ws@"));
  // The file exists just to create ws/sub, since the path below passes through that directory and
  // the system can resolve the dots after it only if it exists.
  tree.write("ws/sub/.keep", "");
  tree.write("package.json", "{\"workspaces\": []}");
  // From ws/sub the two parent steps lead to the tree root, so the manifest written last is the
  // one read, not ws/package.json.
  EXPECT_THAT(listed(discover_javascript_packages(root / "sub" / ".." / "..")), ElementsAre());
}

TEST(DiscoverJavaScriptPackages, PnpmWorkspace) {
  struct Case {
    const char* yaml;
    std::vector<std::string> want;
  };
  // The two files point to different directories, so the result shows which one was used: core
  // comes from the pnpm file, web from package.json. Patterns that match nothing also hand over to
  // package.json, but a malformed pnpm file is an error and does not.
  const Case cases[] = {
      {"packages:\n  - 'packages/*'\n  - '!packages/legacy'\n", {"core@packages/core"}},
      // Only exclusions: package.json decides.
      {"packages:\n  - '!packages/legacy'\n", {"web@apps/web"}},
      {"packages: []\n", {"web@apps/web"}},
      {"other: 1\n", {"web@apps/web"}},
      {"packages:\n  - 'nothing/*'\n", {"web@apps/web"}},
      {"packages: 'packages/*'\n", {"error: Failed to parse pnpm-workspace.yaml: "}},
      {"packages: ['a/*']\n---\npackages: ['b/*']\n", {"error: Failed to parse pnpm-workspace.yaml: "}},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.write("package.json", R"({"name": "root", "workspaces": ["apps/*"]})");
    tree.write("pnpm-workspace.yaml", c.yaml);
    write_package(tree, "apps/web", "web");
    write_package(tree, "packages/core", "core");
    write_package(tree, "packages/legacy", "legacy");
    std::vector<std::string> got = listed(discover_javascript_packages(tree.root()));
    // The sizes must agree before the loop, because it indexes both vectors.
    ASSERT_EQ(got.size(), c.want.size()) << c.yaml;
    // Just the beginning is compared, because the YAML error text continues with details after the
    // shared prefix. For packages the prefix is the whole name and path.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_THAT(got[i], StartsWith(c.want[i])) << c.yaml;
  }
}

TEST(ExpandWorkspacePattern, CandidatesByParentPartAndDepth) {
  TempTree tree;
  write_package(tree, "", "root");
  write_package(tree, "packages", "packages");
  write_package(tree, "packages/a", "a");
  write_package(tree, "packages/a/tools", "a-tools");
  write_package(tree, "packages/a/tools/deep", "a-deep");
  write_package(tree, "packages/a/node_modules/dep", "dep");
  write_package(tree, "apps/x/web", "web");
  tree.write("packages/broken/package.json", "{");
  struct Case {
    const char* pattern;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"packages/*", {"packages@packages", "a@packages/a", "a-tools@packages/a/tools"}},
      {"packages/app-*", {"packages@packages", "a@packages/a", "a-tools@packages/a/tools"}},
      {"packages/**", {"packages@packages", "a@packages/a", "a-tools@packages/a/tools", "a-deep@packages/a/tools/deep"}},
      {"*", {"packages@packages", "a@packages/a"}},  // apps/x/web is three levels down
      {"apps/*/web", {}},
      {"packages/**/*", {}},
      {"packages/a", {"a@packages/a"}},
      {"packages/broken", {}},
      {"packages/none", {}},
      {".", {"root@"}},
      {"..", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listed(expand_workspace_pattern(tree.root(), c.pattern)), c.want) << c.pattern;
  }
}

TEST(ExpandWorkspacePattern, LinksStayInsideTheWorkspace) {
  TempTree outside;
  write_package(outside, "lib", "outside-lib");
  TempTree tree;
  write_package(tree, "", "root");
  write_package(tree, "packages/a", "a");
  fs::create_directory_symlink(outside.root() / "lib", tree.root() / "packages/ext");
  // The link target is relative to the directory holding the link, so two dots from packages mean
  // the tree root. The root package must not turn up again through it.
  fs::create_directory_symlink("..", tree.root() / "packages/up");  // back to the root
  fs::create_directory_symlink("a", tree.root() / "packages/alias");  // the same package again
  fs::create_directory_symlink(outside.root(), tree.root() / "vendored");
  // Within one pattern a package and its alias are both listed, each under the path that reached
  // it. The link ext is dropped because its target lies outside the workspace.
  EXPECT_THAT(listed(expand_workspace_pattern(tree.root(), "packages/*")),
              ElementsAre("a@packages/a", "a@packages/alias"));
  EXPECT_THAT(listed(expand_workspace_pattern(tree.root(), "packages/ext")), ElementsAre());
  // Here the parent part of the pattern is the link that leads outside, so nothing below it is
  // considered.
  EXPECT_THAT(listed(expand_workspace_pattern(tree.root(), "vendored/*")), ElementsAre());
  // Across patterns one directory is one package.
  tree.write("package.json", R"({"name": "root", "workspaces": ["packages/*"]})");
  EXPECT_THAT(listed(discover_javascript_packages(tree.root())), ElementsAre("a@packages/a"));
}

TEST(JavaScriptPackageFinder, DropsIgnoredAndUnselectedPackages) {
  TempTree tree;
  tree.write("package.json", R"({"name": "root", "workspaces": ["tools/*", "packages/*"]})");
  write_package(tree, "tools/build", "builder");
  write_package(tree, "packages/a", "a");
  write_package(tree, "packages/b", "b");
  write_package(tree, "packages/legacy", "legacy");
  ScanOptions options;
  options.ignore_paths = std::vector<std::string>{"packages/legacy"};
  // The package in tools/build is absent although just packages/legacy is ignored. It stays absent
  // below, where the filter asks for builder by name.
  EXPECT_THAT(listed(JavaScriptPackageFinder().find_packages(tree.root(), options)),
              ElementsAre("a@packages/a", "b@packages/b"));
  // The filter compares package names, not directories, and works together with the ignore paths
  // still set in options.
  options.package_filter = std::vector<std::string>{"b", "builder"};
  EXPECT_THAT(listed(JavaScriptPackageFinder().find_packages(tree.root(), options)), ElementsAre("b@packages/b"));
}

TEST(JavaScriptPackageFinder, WorkspaceRootProbe) {
  TempTree plain, pnpm, npm, broken, null_workspaces;
  plain.write("package.json", R"({"name": "x"})");
  pnpm.write("pnpm-workspace.yaml", "");
  npm.write("package.json", R"({"workspaces": ["a/*"]})");
  broken.write("package.json", R"({"workspaces": )");
  null_workspaces.write("package.json", R"({"workspaces": null})");
  // The downcast is unchecked, so it holds only as long as the accessor returns an object of this
  // class.
  const JavaScriptPackageFinder& finder = static_cast<const JavaScriptPackageFinder&>(javascript_package_finder());
  EXPECT_FALSE(finder.is_workspace_root(plain.root()));
  EXPECT_TRUE(finder.is_workspace_root(pnpm.root()));
  EXPECT_TRUE(finder.is_workspace_root(npm.root()));
  EXPECT_FALSE(finder.is_workspace_root(broken.root()));
  // The presence of the key decides, not its value. Discovery on the same manifest fails with a
  // format error, so a positive probe does not promise that packages can be found. An unparsable
  // manifest or a missing directory gives false here.
  EXPECT_TRUE(finder.is_workspace_root(null_workspaces.root()));
  EXPECT_FALSE(finder.is_workspace_root(plain.root() / "missing"));
}

}  // namespace
}  // namespace velkor::scanner::javascript
