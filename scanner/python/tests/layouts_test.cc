// Python workspaces in every layout, scanned whole: each import of a
// workspace module must name exactly the module path of that module's
// block, so edges into nested modules are kept.

#include <gtest/gtest.h>

#include <set>

#include "scanner/testing/temp_tree.h"
#include "scanner/python/package_finder.h"

namespace velkor::scanner::python {
namespace {

using velkor::scanner::testing::TempTree;

ScanOptions scan_options() {
  ScanOptions options;
  options.include_tests = true;
  return options;
}

// Every block's module path: the package's name, then each name below it.
void collect_paths(const BuildingBlock& block, const std::string& path, std::set<std::string>& out) {
  out.insert(path);
  for (const BuildingBlock& child : block.children) collect_paths(child, path + "::" + child.name, out);
}

// Every reference of every module as "from -> target[::module path]".
void collect_edges(const BuildingBlock& block, const std::string& path, std::set<std::string>& out) {
  for (const DependencyReference& r : block.references) {
    out.insert(path + " -> " + r.target + (r.module_path ? "::" + *r.module_path : ""));
  }
  for (const BuildingBlock& child : block.children) collect_edges(child, path + "::" + child.name, out);
}

std::vector<std::string> targets_of(const BuildingBlock& package) {
  std::vector<std::string> out;
  for (const DependencyReference& r : package.references) out.push_back(r.target);
  return out;
}

struct Scan {
  std::set<std::string> modules;  // every block's module path
  std::set<std::string> edges;    // module references (package-level ones left out)
  std::vector<BuildingBlock> packages;
};

Scan scan(const TempTree& tree) {
  ScanResult result = PythonPackageFinder().find_packages(tree.root(), scan_options());
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  Scan out;
  if (!result.ok()) return out;
  out.packages = std::move(result).value();
  std::set<std::string> names;
  for (const BuildingBlock& package : out.packages) {
    names.insert(package.name);
    collect_paths(package, package.name, out.modules);
    for (const BuildingBlock& child : package.children) collect_edges(child, package.name + "::" + child.name, out.edges);
  }
  // The property every layout must keep: a reference into a workspace
  // package names a block that exists.
  for (const std::string& edge : out.edges) {
    std::string target = edge.substr(edge.find(" -> ") + 4);
    std::string package = target.substr(0, target.find("::"));
    if (names.contains(package)) {
      EXPECT_TRUE(out.modules.contains(target)) << edge;
    }
  }
  return out;
}

// The package's own folder under src/: nested modules are reached by
// absolute, relative and importlib imports alike.
TEST(PythonLayouts, SrcLayoutWithOnePackageAndNestedModules) {
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"shop\"\ndependencies = [\"requests>=2\"]\n");
  tree.write("src/shop/__init__.py");
  // Modules reached by imports, by relative from-imports that name them
  // and by importlib, and outside packages.
  tree.write("src/shop/cart.py",
            "import shop.plugins.loader\nfrom .plugins import loader\nfrom . import orders\n"
            "import importlib\nplugin = importlib.import_module('shop.plugins.hooks')\nimport requests\n");
  tree.write("src/shop/orders.py", "from .cart import Cart\n");
  tree.write("src/shop/plugins/__init__.py");
  tree.write("src/shop/plugins/loader.py", "from ..orders import Order\nfrom . import hooks\n");
  tree.write("src/shop/plugins/hooks.py", "# nothing\n");
  Scan result = scan(tree);
  ASSERT_EQ(result.packages.size(), 1u);
  EXPECT_EQ(result.packages[0].path, "");
  EXPECT_EQ(result.edges, (std::set<std::string>{
                              "shop::cart -> shop::orders",
                              "shop::cart -> shop::plugins::hooks",
                              "shop::cart -> shop::plugins::loader",
                              "shop::cart -> importlib",
                              "shop::cart -> requests",
                              "shop::orders -> shop::cart",
                              "shop::plugins::loader -> shop::orders",
                              "shop::plugins::loader -> shop::plugins::hooks",
                          }));
  // Every module block carries the package's path.
  EXPECT_EQ(result.packages[0].children[0].path, "");
}

// Two top-level packages under src/: each is a child of the package
// block, and imports between them name those children.
TEST(PythonLayouts, SrcLayoutWithSeveralTopLevelPackages) {
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"multi\"\n");
  tree.write("src/a/__init__.py");
  // "from .." climbs above the top-level package a: no reference.
  tree.write("src/a/x.py", "import b.y\nfrom . import z\nfrom .. import nothing\n");
  tree.write("src/a/z.py");
  tree.write("src/b/__init__.py");
  tree.write("src/b/y.py", "from a import x\nfrom a.x import f\n");
  Scan result = scan(tree);
  EXPECT_EQ(result.edges, (std::set<std::string>{"multi::a::x -> multi::b::y", "multi::a::x -> multi::a::z",
                                                 "multi::b::y -> multi::a::x"}));
}

// `from P import n` points at the module that holds n: the submodule P.n
// when there is one, else P's __init__, else P itself; `from P.Q import`
// of a module and `import P.Q` keep naming P.Q.
TEST(PythonLayouts, FromImportNamesTheModuleThatHoldsTheName) {
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"pkg\"\n");
  tree.write("src/pkg/__init__.py", "from pkg.worker import run\n");
  tree.write("src/pkg/worker.py", "from pkg import Setting\n");
  tree.write("src/pkg/cli.py", "from . import Setting, worker, Other\nimport pkg.gram\n");
  tree.write("src/pkg/tree.py", "from .gram import driver\n");
  tree.write("src/pkg/star.py", "from .gram import *\nfrom .ns import *\n");
  tree.write("src/pkg/gram/__init__.py");
  tree.write("src/pkg/gram/driver.py", "from . import parse\nfrom ..tree import Node\n");
  tree.write("src/pkg/gram/parse.py", "from pkg.gram import Grammar\n");
  // A folder without __init__: its names come from nowhere the scan knows.
  tree.write("src/pkg/ns/helpers.py", "from . import missing\nfrom pkg.ns import other\n");
  Scan result = scan(tree);
  EXPECT_EQ(result.edges, (std::set<std::string>{
                              "pkg::__init__ -> pkg::worker",
                              "pkg::worker -> pkg::__init__",
                              "pkg::cli -> pkg::__init__",
                              "pkg::cli -> pkg::worker",
                              "pkg::cli -> pkg::gram",
                              "pkg::tree -> pkg::gram::driver",
                              "pkg::star -> pkg::gram::__init__",
                              "pkg::star -> pkg::ns",
                              "pkg::gram::driver -> pkg::gram::parse",
                              "pkg::gram::driver -> pkg::tree",
                              "pkg::gram::parse -> pkg::gram::__init__",
                              "pkg::ns::helpers -> pkg::ns",
                          }));
  // Names of one statement that live in P give one reference, not one each.
  const BuildingBlock* cli = nullptr;
  for (const BuildingBlock& child : result.packages[0].children) {
    if (child.name == "cli") cli = &child;
  }
  ASSERT_NE(cli, nullptr);
  EXPECT_EQ(cli->references.size(), 3u);
}

// lib/ layout with a dashed project name imported with an underscore.
TEST(PythonLayouts, LibLayoutWithADashedName) {
  TempTree tree;
  tree.write("pyproject.toml", "[tool.poetry]\nname = \"tool-kit\"\n");
  tree.write("lib/tool_kit/__init__.py");
  tree.write("lib/tool_kit/core.py", "import tool_kit.util\nfrom .util import helper\n");
  tree.write("lib/tool_kit/util.py");
  Scan result = scan(tree);
  EXPECT_EQ(result.edges, (std::set<std::string>{"tool-kit::core -> tool-kit::util"}));
}

// A flat layout named after the root folder, with its requirements.
TEST(PythonLayouts, FlatPackageWithRequirements) {
  TempTree tree;
  tree.write("requirements.txt", "flask>=2\n");
  tree.write("app/__init__.py");
  tree.write("app/main.py", "from app.services import run\nfrom .services import run\nimport flask\n");
  tree.write("app/services.py");
  tree.write("manage.py", "import app.main\n");
  Scan result = scan(tree);
  ASSERT_EQ(result.packages.size(), 1u);
  const std::string p = result.packages[0].name;
  EXPECT_EQ(targets_of(result.packages[0]), std::vector<std::string>{"flask"});
  EXPECT_EQ(result.edges, (std::set<std::string>{p + "::app::main -> " + p + "::app::services",
                                                 p + "::app::main -> flask", p + "::manage -> " + p + "::app::main"}));
}

// The package's folder beside another package: the folder is a child of
// its own name, and both import forms reach it.
TEST(PythonLayouts, PackageFolderBesideAnotherKeepsItsOwnName) {
  // src holds shop and tests: the scan root is src, so the package's own
  // folder is one of its children (shop::shop::cart), and imports say so.
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"shop\"\n");
  tree.write("src/shop/__init__.py");
  tree.write("src/shop/cart.py");
  tree.write("src/shop/views.py", "from .cart import Cart\nimport shop.cart\n");
  tree.write("src/tests/test_cart.py", "from shop.cart import Cart\n");
  Scan result = scan(tree);
  EXPECT_EQ(result.edges, (std::set<std::string>{"shop::shop::views -> shop::shop::cart",
                                                 "shop::tests::test_cart -> shop::shop::cart"}));
}

// Two packages in folders of their own import each other.
TEST(PythonLayouts, WorkspaceOfTwoPyprojectPackages) {
  TempTree tree;
  tree.write("alpha/pyproject.toml", "[project]\nname = \"alpha\"\n");
  tree.write("alpha/src/alpha/__init__.py");
  tree.write("alpha/src/alpha/core.py", "from beta_tools.run import main\n");
  tree.write("beta/pyproject.toml", "[project]\nname = \"beta-tools\"\n");
  tree.write("beta/beta_tools/__init__.py");
  tree.write("beta/beta_tools/run.py", "from alpha.core import C\nimport beta_tools\n");
  Scan result = scan(tree);
  ASSERT_EQ(result.packages.size(), 2u);
  EXPECT_EQ(result.packages[0].path, "alpha");
  EXPECT_EQ(result.packages[1].path, "beta");
  EXPECT_EQ(result.edges, (std::set<std::string>{"alpha::core -> beta::beta_tools::run",
                                                 "beta::beta_tools::run -> alpha::core",
                                                 "beta::beta_tools::run -> beta::beta_tools"}));
}

}  // namespace
}  // namespace velkor::scanner::python
