#include "scanner/go/registration.h"

#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::go {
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
      {"g1", "go.work", "go 1.22\n", true},
      {"g2", "go.mod", "module x\n", false},
  };
  for (const Case& c : cases) {
    tree.write(std::string(c.dir) + "/" + c.file, c.content);
    EXPECT_EQ(c.want, is_go_workspace_root(tree.path(c.dir))) << c.dir << "/" << c.file;
  }
}

}  // namespace
}  // namespace velkor::scanner::go
