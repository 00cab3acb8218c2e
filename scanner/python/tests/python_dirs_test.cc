/*
 * Checks which folders count as Python packages, using a temporary tree with skipped and
 * Python-free folders, and how package blocks take their name, path and language from plain path
 * strings.
 */
#include "scanner/python/python_dirs.h"

#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::python {
namespace {

using velkor::scanner::testing::TempTree;

TEST(PythonDirs, PackagesByInitFileOrSources) {
  TempTree tree;
  tree.write("beta/__init__.py");
  tree.write("alpha/deep/mod.pyi");
  tree.write("venv/lib/site.py");         // a skipped name
  tree.write("docs/readme.md");           // no Python inside
  tree.write("gamma/__pycache__/x.py");   // only inside a skipped directory
  tree.write("setup.py");
  EXPECT_TRUE(has_python_sources(tree.path("alpha")));
  EXPECT_FALSE(has_python_sources(tree.path("gamma")));
  // A Python file is not itself a package folder.
  EXPECT_FALSE(is_python_package_dir(tree.path("setup.py")));

  std::vector<std::filesystem::path> dirs = list_python_package_dirs(tree.root());
  // The result is sorted, since beta was written first, and alpha qualifies through a nested .pyi
  // file without any __init__.py.
  EXPECT_EQ((std::vector<std::filesystem::path>{tree.path("alpha"), tree.path("beta")}), dirs);
  std::vector<NamedDir> named = list_python_subpackages(tree.root());
  ASSERT_EQ(2u, named.size());
  EXPECT_EQ("alpha", named[0].name);
  // A missing folder gives an empty list.
  EXPECT_TRUE(list_python_subpackages(tree.path("missing")).empty());
}

TEST(PythonPackageBlocks, NamedByTheLastComponent) {
  std::vector<BuildingBlock> packages = python_package_blocks({"/ws/pkg_a", "/ws/"});
  EXPECT_EQ("pkg_a", packages[0].name);
  EXPECT_EQ("/ws/pkg_a", packages[0].path);
  EXPECT_EQ(Language::Python, packages[0].language);
  // The trailing slash in "/ws/" must not produce an empty name.
  EXPECT_EQ("ws", packages[1].name);
}

}  // namespace
}  // namespace velkor::scanner::python
