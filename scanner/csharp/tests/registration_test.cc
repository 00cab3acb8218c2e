/*
 * Checks which file name makes a folder a C# workspace root, and that the solution listing omits
 * project files and is sorted by name.
 */
#include "scanner/csharp/registration.h"

#include <gtest/gtest.h>

#include "scanner/testing/probe_cases.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::csharp {
namespace {

using testing::TempTree;

TEST(WorkspaceRootProbe, ManifestsDecide) {
  // Extensions match by exact case, so APP.SLN does not count.
  const testing::ProbeCase cases[] = {
      {"c1", "App.sln", "", true},
      {"c2", "App.slnx", "", true},
      {"c3", "App.csproj", "", false},
      {"c4", "APP.SLN", "", false},
  };
  testing::expect_probe_cases(cases, is_csharp_workspace_root);
}

TEST(ListSolutionFiles, SolutionsInNameOrder) {
  TempTree tree;
  // Written before a.sln so that creation order differs from name order.
  tree.write("b.slnx");
  tree.write("a.sln");
  tree.write("c.csproj");
  std::vector<std::filesystem::path> found = list_solution_files(tree.root());
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ("a.sln", found[0].filename());
  EXPECT_EQ("b.slnx", found[1].filename());
}

}  // namespace
}  // namespace velkor::scanner::csharp
