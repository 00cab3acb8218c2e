// Python imports traced to module paths: targets from each statement form,
// relative imports climbing the file's package, and the references that
// name package blocks.

#include <gtest/gtest.h>

#include "scanner/python/import_references.h"

namespace velkor::scanner::python {
namespace {

using Targets = std::vector<std::string>;

// Static imports come first in document order, wherever they stand, then the
// import_module calls; names that only look like imports give nothing.
TEST(PythonImportTargets, EveryStatementFormInDocumentOrderThenDynamicImports) {
  const std::string source =
      "from __future__ import annotations\n"
      "import os.path\n"
      "import a.b as ab, c\n"
      "from shop.orders import Order\n"
      "from .models import User\n"
      "from ..core import x\n"
      "from . import forms, admin as adm\n"
      "from . import *\n"
      "from importlib import import_module as load\n"
      "def f():\n"
      "    import inner\n"
      "    load('shop.plugins')\n"
      "    importlib.import_module(\"shop.cart\")\n"
      "    importlib.import_module(f\"shop.{name}\")\n"
      "    importlib.import_module('.relative')\n"
      "    importlib.import_module(name)\n"
      "    other('not.this')\n"
      "class Late:\n"
      "    def f(self):\n"
      "        import late\n";
  // forms and admin are modules of the package shop.sub.
  auto is_scanned = [](std::string_view dotted) { return dotted == "shop.sub.forms" || dotted == "shop.sub.admin"; };
  EXPECT_EQ(collect_python_import_targets(source, {"shop", "sub"}, is_scanned),
            (Targets{"__future__", "os.path", "a.b", "c", "shop.orders", "shop.sub.models", "shop.core", "shop.sub.forms",
                     "shop.sub.admin", "importlib", "inner", "late", "shop.plugins", "shop.cart"}));
}

// Signed arithmetic: a level beyond the package's depth gives no module
// rather than a count that wrapped around.
TEST(PythonImportTargets, RelativeImportsThatClimbAboveThePackageNameNothing) {
  // One dot is the file's own package; each further dot its parent.
  EXPECT_EQ(resolve_relative_module(1, "m", {"shop", "sub"}), "shop.sub.m");
  EXPECT_EQ(resolve_relative_module(2, "m", {"shop", "sub"}), "shop.m");
  EXPECT_EQ(resolve_relative_module(2, "", {"shop", "sub"}), "shop");
  EXPECT_EQ(resolve_relative_module(3, "m", {"shop", "sub"}), std::nullopt);
  EXPECT_EQ(resolve_relative_module(40, "m", {"shop"}), std::nullopt);
  EXPECT_EQ(resolve_relative_module(1, "m", {}), std::nullopt);  // a top-level module has no package
  EXPECT_EQ(collect_python_import_targets("from ... import x\nfrom .... import y\n", {"shop", "sub"}), Targets{});
}

// The call is found by the local name even where "import_module" is
// never written.
TEST(PythonImportTargets, AliasedImportModuleIsFoundInStatementsThatDoNotNameIt) {
  EXPECT_EQ(collect_python_import_targets("from importlib import import_module as load\n"
                                          "class A:\n    x = load('pkg.mod')\n",
                                          {}),
            (Targets{"importlib", "pkg.mod"}));
}

// A broken file is walked node by node: what the parser recovered still
// counts, and deep nesting stays cheap.
TEST(PythonImportTargets, FileThatDoesNotParseCleanlyKeepsItsReadableImports) {
  EXPECT_EQ(collect_python_import_targets("import os\ndef broken(:\n    import sys\n", {}),
            (Targets{"os", "sys"}));
  EXPECT_EQ(collect_python_import_targets("", {}), Targets{});
  // Unclosed brackets nest without end; the imports are still read.
  std::string nested = "import importlib\nx = " + std::string(20000, '[') + "importlib.import_module('deep')\n";
  EXPECT_EQ(collect_python_import_targets(nested, {}), (Targets{"importlib", "deep"}));
}

struct ReferenceCase {
  const char* target;
  const char* want_target;
  std::optional<std::string> want_path;
};

// Each target names the block that holds it: the standard library and
// outside packages by their top-level name, workspace modules by package
// and the path below it.
TEST(PythonImportReference, NamesThePackageBlockAndThePathBelowIt) {
  const std::vector<std::string> packages = {"shop", "billing", "my-lib"};
  const std::unordered_set<std::string> top_level = {"conftest"};
  // shop's own folder is its scan root; the flat package "tools" keeps two
  // top-level names in its scan root; my-lib's folder is my_lib.
  const ImportRoots own = {{"shop", {"shop", true}}};
  const ImportRoots workspace = {{"shop", {"shop", true}},
                                 {"common", {"tools", false}},
                                 {"scripts", {"tools", false}},
                                 {"my_lib", {"my-lib", true}}};
  PythonFileContext context{"shop", &packages, &top_level, &own, &workspace, {"shop"}};
  const ReferenceCase cases[] = {
      {"os.path", "os", std::nullopt},
      {"__future__", "__future__", std::nullopt},
      {"numpy.linalg", "numpy", std::nullopt},
      {"shop", "shop", std::nullopt},
      {"shop.orders.models", "shop", "orders::models"},
      {"common.text", "tools", "common::text"},
      {"my_lib.cart", "my-lib", "cart"},
      {"billing.invoice", "billing", "invoice"},
      {"conftest", "shop", "conftest"},
  };
  for (const ReferenceCase& c : cases) {
    DependencyReference reference = python_import_reference(c.target, context);
    EXPECT_EQ(reference.target, c.want_target) << c.target;
    EXPECT_EQ(reference.module_path, c.want_path) << c.target;
    EXPECT_EQ(reference.symbol, "*");
    EXPECT_FALSE(reference.location.has_value());
  }
}

// A package name with a dot is not split at it.
TEST(PythonImportReference, DottedPackageNameIsMatchedWhole) {
  const std::vector<std::string> packages = {"zope.interface"};
  PythonFileContext context{"zope.interface", &packages, nullptr, nullptr, nullptr, {}};
  DependencyReference reference = python_import_reference("zope.interface.adapters", context);
  EXPECT_EQ(reference.target, "zope.interface");
  EXPECT_EQ(reference.module_path, "adapters");
}

// Two imports of one module are two references; nothing merges them.
TEST(PythonImportReference, FileReferencesKeepDuplicates) {
  const std::vector<std::string> packages = {"shop"};
  const ImportRoots roots = {{"shop", {"shop", true}}};
  const std::unordered_set<std::string> scanned = {"shop", "shop::a", "shop::b"};
  PythonFileContext context{"shop", &packages, nullptr, &roots, &roots, {"shop"}, &scanned};
  std::vector<DependencyReference> references =
      python_file_references("import shop.a\nimport shop.a\nfrom . import b\n", context);
  ASSERT_EQ(references.size(), 3u);
  EXPECT_EQ(references[0], references[1]);
  EXPECT_EQ(references[2].module_path, "b");
}

// Names outside the fixed list are outside packages, whatever Python
// version ships them.
TEST(PythonStdlib, ListIsExactAndCaseSensitive) {
  for (const char* name : {"gc", "os", "_thread", "multiprocessing", "tomllib", "zlib", "test"}) {
    EXPECT_TRUE(is_python_stdlib_module(name)) << name;
  }
  for (const char* name : {"zoneinfo", "contextvars", "OS", "", "numpy"}) {
    EXPECT_FALSE(is_python_stdlib_module(name)) << name;
  }
}

// Every query text compiles against the grammar the build links.
TEST(PythonQueries, CompileAgainstTheLinkedGrammar) { EXPECT_NO_THROW(compile_python_queries()); }

}  // namespace
}  // namespace velkor::scanner::python
