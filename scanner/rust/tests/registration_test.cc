#include "scanner/rust/registration.h"

#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::rust {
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
      {"r1", "Cargo.toml", "[workspace]\nmembers = [\"a\"]\n", true},
      {"r2", "Cargo.toml", "workspace = true\n", true},
      {"r3", "Cargo.toml", "[package]\nname = \"a\"\n", false},
      {"r4", "Cargo.toml", "[workspace\n", false},
      {"r5", "Cargo.toml", "[workspace]\nx = \"\xff\"\n", false},
  };
  for (const Case& c : cases) {
    tree.write(std::string(c.dir) + "/" + c.file, c.content);
    EXPECT_EQ(c.want, is_rust_workspace_root(tree.path(c.dir))) << c.dir << "/" << c.file;
  }
  EXPECT_FALSE(is_rust_workspace_root(tree.path("missing")));
}

}  // namespace
}  // namespace velkor::scanner::rust
