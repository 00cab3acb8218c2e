/*
 * Checks which manifest files make a directory a workspace root for each language, and that
 * solution files are listed in name order. Each test builds a throw-away tree on disk, because the
 * probes take a directory path and look at real files; the tree is removed when the test ends.
 */
#include "scanner/common/workspace_root_probes.h"

#include <gtest/gtest.h>

#include "scanner/common/tests/temp_tree.h"

namespace velkor::scanner {
namespace {

using velkor::testing::TempTree;

TEST(WorkspaceRootProbes, ManifestsDecide) {
  TempTree tree;
  struct Case { const char* dir; const char* file; const char* content; bool (*probe)(const std::filesystem::path&); bool want; };
  // For Cargo.toml and package.json the key alone decides, whatever its value: true and null both
  // count. It must sit in a top-level table or object, so the array in j3 does not. Malformed TOML
  // and invalid UTF-8 give false, not an exception. The solution suffix is matched with its case.
  const Case cases[] = {
      {"r1", "Cargo.toml", "[workspace]\nmembers = [\"a\"]\n", is_rust_workspace_root, true},
      {"r2", "Cargo.toml", "workspace = true\n", is_rust_workspace_root, true},
      {"r3", "Cargo.toml", "[package]\nname = \"a\"\n", is_rust_workspace_root, false},
      {"r4", "Cargo.toml", "[workspace\n", is_rust_workspace_root, false},
      {"r5", "Cargo.toml", "[workspace]\nx = \"\xff\"\n", is_rust_workspace_root, false},
      {"j1", "package.json", "{\"workspaces\": [\"packages/*\"]}", is_javascript_workspace_root, true},
      {"j2", "package.json", "{\"workspaces\": null}", is_javascript_workspace_root, true},
      {"j3", "package.json", "[{\"workspaces\": []}]", is_javascript_workspace_root, false},
      {"j4", "package.json", "{\"name\": \"a\"}", is_javascript_workspace_root, false},
      {"j5", "pnpm-workspace.yaml", "", is_javascript_workspace_root, true},
      {"g1", "go.work", "go 1.22\n", is_go_workspace_root, true},
      {"g2", "go.mod", "module x\n", is_go_workspace_root, false},
      {"c1", "App.sln", "", is_csharp_workspace_root, true},
      {"c2", "App.slnx", "", is_csharp_workspace_root, true},
      {"c3", "App.csproj", "", is_csharp_workspace_root, false},
      {"c4", "APP.SLN", "", is_csharp_workspace_root, false},
  };
  // Every case has a directory of its own; in a shared one, an earlier manifest could answer for a
  // later case.
  for (const Case& c : cases) {
    tree.file(std::string(c.dir) + "/" + c.file, c.content);
    EXPECT_EQ(c.want, c.probe(tree.path(c.dir))) << c.dir << "/" << c.file;
  }
  // A directory that does not exist is simply not a root.
  EXPECT_FALSE(is_rust_workspace_root(tree.path("missing")));
  EXPECT_FALSE(is_csharp_workspace_root(tree.path("missing")));
}

TEST(ListSolutionFiles, SolutionsInNameOrder) {
  TempTree tree;
  // Created out of name order, so the order found below does not merely repeat the order of
  // creation.
  tree.file("b.slnx");
  tree.file("a.sln");
  tree.file("c.csproj");
  std::vector<std::filesystem::path> found = list_solution_files(tree.root());
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ("a.sln", found[0].filename());
  EXPECT_EQ("b.slnx", found[1].filename());
}

}  // namespace
}  // namespace velkor::scanner
