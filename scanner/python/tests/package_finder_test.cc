// Which packages a Python workspace holds, and what each package's module
// scan takes in and leaves out.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scanner/python/module_scan.h"
#include "scanner/python/package_finder.h"
#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/testing/tree_text.h"

namespace velkor::scanner::python {
namespace {

using velkor::scanner::testing::LogCapture;
using velkor::scanner::testing::TempTree;

// Each block as its name and its references' targets, or the error.
std::vector<std::string> names_of(const Result<std::vector<BuildingBlock>>& blocks) {
  std::vector<std::string> out;
  if (!blocks.ok()) return {"error: " + blocks.error()};
  for (const BuildingBlock& block : blocks.value()) {
    std::string text = block.name;
    for (const DependencyReference& r : block.references) text += " " + r.target;
    out.push_back(text);
  }
  return out;
}

using Names = std::vector<std::string>;

// The manifests are tried in a fixed order; a broken pyproject.toml is
// passed over, a setup.py without a name too.
TEST(PythonDiscovery, FirstManifestThatNamesAPackageDecides) {
  TempTree tree;
  tree.write("pyproject.toml", "[project\nbroken");
  tree.write("setup.py", "setup(\n  name=\"demo\",\n  install_requires=['click'],\n)\n");
  tree.write("setup.cfg", "[metadata]\nname = later\n");
  tree.write("requirements.txt", "flask\n");
  EXPECT_EQ(names_of(discover_python_packages(tree.root())), Names{"demo click"});

  TempTree cfg;
  cfg.write("setup.py", "from setuptools import setup\nsetup()\n");
  cfg.write("setup.cfg", "[metadata]\nname = cfgpkg\n");
  EXPECT_EQ(names_of(discover_python_packages(cfg.root())), Names{"cfgpkg"});

  TempTree folders;
  folders.write("beta/__init__.py");
  folders.write("alpha/__init__.py");
  folders.write("venv/x.py");
  folders.write("requirements.txt", "flask\n");
  EXPECT_EQ(names_of(discover_python_packages(folders.root())), (Names{"alpha", "beta"}));
  folders.write("__init__.py");
  std::string root_name = folders.root().filename().string();
  EXPECT_EQ(names_of(discover_python_packages(folders.root())), Names{root_name + " flask"});
}

// The last steps, and the failures that end the search.
TEST(PythonDiscovery, PipfileSourcesAndTheErrors) {
  TempTree pipfile;
  pipfile.write("Pipfile", "[packages]\nrequests = \"*\"\n[dev-packages]\npytest = \"*\"\n");
  EXPECT_EQ(names_of(discover_python_packages(pipfile.root())),
            Names{pipfile.root().filename().string() + " requests pytest"});

  TempTree broken;
  broken.write("Pipfile", "[packages\n");
  Names got = names_of(discover_python_packages(broken.root()));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("error: " + (broken.root() / "Pipfile").string() + ": ", 0), 0u) << got[0];

  TempTree sources;
  sources.write("tools/run.py");
  EXPECT_EQ(names_of(discover_python_packages(sources.root())), Names{sources.root().filename().string()});

  TempTree empty;
  empty.write("README.md");
  EXPECT_EQ(names_of(discover_python_packages(empty.root())),
            Names{"error: No Python package found at " + empty.root().string() +
                  ". Expected pyproject.toml, setup.py, setup.cfg, requirements.txt, Pipfile, or Python source files"});

  TempTree unreadable;
  unreadable.mkdir("setup.py");  // exists, but is no regular file
  got = names_of(discover_python_packages(unreadable.root()));
  EXPECT_EQ(got[0].rfind("error: ", 0), 0u);
}

// A manifest that is a device link or a FIFO is refused before a byte is
// read, and the error names it.
TEST(PythonDiscovery, ManifestsThatAreNotRegularFilesAreRefusedByName) {
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"app\"\n");
  tree.write("app/__init__.py");
  std::filesystem::create_symlink("/dev/zero", tree.path("app/setup.py"));
  ScanResult result = PythonPackageFinder().find_packages(tree.root(), ScanOptions{});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), tree.path("app/setup.py").string() + ": not a regular file");

  TempTree fifo;
  ASSERT_EQ(0, ::mkfifo(fifo.path("requirements.txt").c_str(), 0600));
  fifo.write("main.py");
  Result<std::vector<BuildingBlock>> refused = discover_python_packages(fifo.root());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), fifo.path("requirements.txt").string() + ": not a regular file");
}

// Where each layout's modules are read from.
TEST(PythonModuleScan, ScanRootFollowsTheLayout) {
  TempTree tree;
  tree.write("a/src/my_lib/__init__.py");
  tree.write("b/src/my_lib/__init__.py");
  tree.write("b/src/other/__init__.py");
  tree.write("c/src/README.md");
  tree.write("c/lib/x.py");
  tree.write("d/top.py");
  tree.write("e/venv/x.py");
  auto scan_root = [&](const char* dir) { return python_scan_root(tree.path(dir), "my-lib"); };
  EXPECT_EQ(scan_root("a")->dir, tree.path("a/src/my_lib"));
  EXPECT_TRUE(scan_root("a")->is_package_folder);
  EXPECT_EQ(scan_root("b")->dir, tree.path("b/src"));
  EXPECT_FALSE(scan_root("b")->is_package_folder);
  EXPECT_EQ(scan_root("c")->dir, tree.path("c/lib"));
  EXPECT_EQ(scan_root("d")->dir, tree.path("d"));
  EXPECT_FALSE(scan_root("e").has_value());
}

// What a package's module scan takes in and leaves out.
TEST(PythonModuleScan, LinesTestsSkippedFoldersAndOneUnreadableFolder) {
  EXPECT_EQ(count_python_lines("# comment\n\n    # indented\n\"\"\"doc\"\"\"\nx = 1\ny = 2\n"), 3u);
  EXPECT_EQ(count_python_lines(""), 0u);

  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"app\"\n");
  tree.write("app/__init__.py");
  tree.write("app/core.py", "x = 1\n");
  // Test files and test_* folders are left out without include_tests;
  // "tests" and "testing.py" are not test names.
  tree.write("app/test_core.py", "x = 1\n");
  tree.write("app/core_test.py", "x = 1\n");
  tree.write("app/tests.py", "x = 1\n");
  tree.write("app/testing.py", "x = 1\n");
  tree.write("app/test_data/a.py", "x = 1\n");
  tree.write("app/tests/b.py", "x = 1\n");
  tree.write("app/__pycache__/c.py", "x = 1\n");
  tree.write("app/docs/readme.md");
  tree.write("app/stubs/s.pyi", "def f() -> int: ...\n");
  tree.write("app/locked/d.py", "x = 1\n");
  ::chmod(tree.path("app/locked").c_str(), 0);
  const bool can_refuse = ::access(tree.path("app/locked").c_str(), R_OK) != 0;  // root reads anything

  LogCapture log("velkor_scanner::python::module_scanner");
  ScanOptions options;  // test sources left out
  ScanResult result = PythonPackageFinder().find_packages(tree.root(), options);
  ::chmod(tree.path("app/locked").c_str(), 0755);
  ASSERT_TRUE(result.ok()) << result.error();
  std::string text = testing::render_tree(result.value());
  EXPECT_EQ(text,
            std::string(can_refuse ? "package app path= lines=4\n" : "package app path= lines=5\n") +
                std::string(
                        "  module __init__ path= lines=0\n"
                        "  module core path= lines=1\n") +
                (can_refuse ? "" : "  module locked path= lines=1\n    module d path= lines=1\n") +
                "  module stubs path= lines=1\n"
                "    module s.pyi path= lines=1\n"
                "  module testing path= lines=1\n"
                "  module tests path= lines=1\n"
                "    module b path= lines=1\n")
      << text;
  if (can_refuse) {
    EXPECT_EQ(log.lines(), std::vector<std::string>{"WARN Skipped unreadable Python folder " +
                                                    tree.path("app/locked").string()});
  }
}

// A second scan finds the parses of the first; it answers as a fresh scan,
// and a file whose bytes changed, or a module that moved, is read anew.
TEST(PythonModuleScan, SecondScanAnswersAsAFreshOne) {
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"app\"\n");
  tree.write("src/app/__init__.py");
  tree.write("src/app/a/x.py", "from . import y\nfrom ..b import z\n");
  tree.write("src/app/a/y.py", "x = 1\n");
  tree.write("src/app/b/x.py", "from . import y\nfrom ..b import z\n");  // the same bytes
  auto scan_text = [&] {
    ScanResult result = PythonPackageFinder().find_packages(tree.root(), ScanOptions{});
    return result.ok() ? testing::render_tree(result.value()) : "error: " + result.error();
  };
  forget_parsed_python_sources();
  const std::string first = scan_text();
  // The same bytes in two folders resolve against each file's own folder
  // (b has no module y, so y is a name of the folder b).
  EXPECT_NE(first.find("  module a path= lines=3\n    module x path= lines=2\n      -> app a::y *"), std::string::npos)
      << first;
  EXPECT_NE(first.find("  module b path= lines=2\n    module x path= lines=2\n      -> app b *"), std::string::npos)
      << first;
  EXPECT_EQ(scan_text(), first);
  tree.write("src/app/a/y.py", "import os\nx = 1\n");
  const std::string changed = scan_text();
  EXPECT_NE(changed.find("-> os "), std::string::npos) << changed;
  forget_parsed_python_sources();
  EXPECT_EQ(scan_text(), changed);
}

// Links: a folder reached twice is scanned once, a link loop ends, and a
// link out of the workspace is not followed.
TEST(PythonModuleScan, LinkedFolderIsScannedOnceAndNeverOutsideTheRoot) {
  TempTree outside;
  outside.write("secret/leak.py", "import os\n");
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"app\"\n");
  tree.write("src/app/__init__.py");
  tree.write("src/app/real/mod.py", "x = 1\n");
  // "again" comes before "real" by name, so that route keeps the folder.
  tree.link("src/app/again", "real");
  tree.link("src/app/loop", ".");
  tree.link("src/app/out", outside.path("secret").string());
  ScanResult result = PythonPackageFinder().find_packages(tree.root(), ScanOptions{});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(testing::render_tree(result.value()),
            "package app path= lines=1\n"
            "  module __init__ path= lines=0\n"
            "  module again path= lines=1\n"
            "    module mod path= lines=1\n");
}

// A Python import of an outside package names that package whether or not
// external references are asked for, and so do the manifest's requirements.
TEST(PythonModuleScan, OutsideImportsDoNotDependOnIncludeExternal) {
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"app\"\ndependencies = [\"requests>=2\"]\n");
  tree.write("app.py", "import requests\n");
  const std::string expected =
      "package app path= lines=1\n"
      "  -> requests - requests\n"
      "  module app path= lines=1\n"
      "    -> requests - *\n";
  for (bool include_external : {false, true}) {
    ScanOptions options;
    options.include_external = include_external;
    ScanResult result = PythonPackageFinder().find_packages(tree.root(), options);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(testing::render_tree(result.value()), expected) << include_external;
  }
}

}  // namespace
}  // namespace velkor::scanner::python
