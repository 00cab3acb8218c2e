#include "scanner/javascript/registration.h"

#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::javascript {
namespace {

using testing::TempTree;

TEST(WorkspaceRootProbe, ManifestsDecide) {
  TempTree tree;
  struct Case {
    const char* dir;
    const char* file;
    const char* content;
    bool want;
  };
  const Case cases[] = {
      {"j1", "package.json", "{\"workspaces\": [\"packages/*\"]}", true},
      {"j2", "package.json", "{\"workspaces\": null}", true},
      {"j3", "package.json", "[{\"workspaces\": []}]", false},
      {"j4", "package.json", "{\"name\": \"a\"}", false},
      {"j5", "pnpm-workspace.yaml", "", true},
  };
  for (const Case& c : cases) {
    tree.write(std::string(c.dir) + "/" + c.file, c.content);
    EXPECT_EQ(c.want, is_javascript_workspace_root(tree.path(c.dir))) << c.dir << "/" << c.file;
  }
}

}  // namespace
}  // namespace velkor::scanner::javascript
