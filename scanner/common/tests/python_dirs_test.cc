/*
 * Builds a small directory tree and checks which directories count as Python packages, either
 * through an init file or through sources found deeper down.
 */
#include "scanner/common/python_dirs.h"

#include <gtest/gtest.h>

#include "scanner/common/tests/temp_tree.h"

namespace velkor::scanner {
namespace {

using velkor::testing::TempTree;

TEST(PythonDirs, PackagesByInitFileOrSources) {
  TempTree tree;
  tree.file("beta/__init__.py");
  // No __init__.py here: alpha qualifies by a stub file two levels down.
  tree.file("alpha/deep/mod.pyi");
  tree.file("venv/lib/site.py");         // a skipped name
  tree.file("docs/readme.md");           // no Python inside
  tree.file("gamma/__pycache__/x.py");   // only inside a skipped directory
  tree.file("setup.py");
  EXPECT_TRUE(has_python_sources(tree.path("alpha")));
  EXPECT_FALSE(has_python_sources(tree.path("gamma")));
  EXPECT_FALSE(is_python_package_dir(tree.path("setup.py")));

  std::vector<std::filesystem::path> dirs = list_python_package_dirs(tree.root());
  // beta was created first, so this order comes from sorting.
  EXPECT_EQ((std::vector<std::filesystem::path>{tree.path("alpha"), tree.path("beta")}), dirs);
  std::vector<NamedDir> named = list_python_subpackages(tree.root());
  ASSERT_EQ(2u, named.size());
  EXPECT_EQ("alpha", named[0].name);
  // A missing directory gives an empty list.
  EXPECT_TRUE(list_python_subpackages(tree.path("missing")).empty());
}

}  // namespace
}  // namespace velkor::scanner
