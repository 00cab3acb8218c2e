// Python's line reader against the grammar: the same records for the same
// texts, and the comment lines the parser is spared.

#include <gtest/gtest.h>

#include <string>

#include "scanner/python/line_reader.h"

namespace velkor::scanner::python {
namespace {

// One record per line: "module|level|name,name" for statements, "dyn:x" for
// import_module literals.
std::string describe(const PythonImports& imports) {
  std::string out;
  for (const PythonImport& import : imports.statements) {
    out += import.module + "|" + std::to_string(import.level) + "|";
    for (std::size_t i = 0; i < import.names.size(); ++i) out += (i > 0 ? "," : "") + import.names[i];
    out += "\n";
  }
  for (const std::string& name : imports.dynamic) out += "dyn:" + name + "\n";
  return out;
}

struct Case {
  const char* what;
  const char* source;
  const char* want;
};

// Each text read both ways gives the same records, and those are the ones
// written here.
TEST(PythonLineReader, AgreesWithTheGrammarOnEveryStatementForm) {
  const Case cases[] = {
      {"plain and aliased", "import os\nimport a.b as ab, c\n", "os|0|\na.b|0|\nc|0|\n"},
      {"future", "from __future__ import annotations\n", "__future__|0|\n"},
      {"absolute from", "from shop.orders import Order, Cart as C\n", "shop.orders|0|Order,Cart\n"},
      {"relative dots", "from .models import User\nfrom ..core import x\nfrom ... import y\n",
       "models|1|User\ncore|2|x\n|3|y\n"},
      {"bare dots name the modules", "from . import forms, admin as adm\n", "|1|forms,admin\n"},
      {"wildcards", "from . import *\nfrom .x import *\nfrom os import *\n", "|1|*\nx|1|*\nos|0|*\n"},
      {"parenthesised over lines", "from . import (\n    a,  # first\n    b as bee,\n)\nimport z\n",
       "|1|a,b\nz|0|\n"},
      {"backslash continuation", "import a, \\\n    b\nfrom x \\\n  import y\n", "a|0|\nb|0|\nx|0|y\n"},
      {"semicolons and compound headers",
       "import a; import b\ntry: import c\nexcept ImportError: import d\nif x: from e import f\n",
       "a|0|\nb|0|\nc|0|\nd|0|\ne|0|f\n"},
      {"nested blocks", "def f():\n    import inner\nclass A:\n    def g(self):\n        from .late import h\n",
       "inner|0|\nlate|1|h\n"},
      {"strings and comments yield nothing",
       "# import no1\nx = 'import no2'\ny = \"\"\"\nimport no3\nfrom no4 import z\n\"\"\"\n"
       "z = r'\\' import no5'\nw = f\"{a} import no6\"\nimport yes  # import no7\n",
       "yes|0|\n"},
      {"string prefixes and escapes", "s = b'\\''\nt = Rb\"\"\"a\"\"\"\nimport after\n", "after|0|\n"},
      {"keywords inside other statements", "raise E from err\nyield_from = 1\nx.import_ = 2\nimport k\n",
       "k|0|\n"},
      {"import_module literals",
       "import importlib\nfrom importlib import import_module as load\n"
       "importlib.import_module('shop.cart')\nload(\"shop.plugins\")\n"
       "importlib.import_module(f'shop.{n}')\nimportlib.import_module('.rel')\nload(name)\n"
       "other.load('no')\nimportlib.import_module('a' 'b')\n",
       "importlib|0|\nimportlib|0|import_module\ndyn:shop.cart\ndyn:shop.plugins\n"},
      {"lazy imports", "lazy import json\nlazy from pkg.sub import (\n    a,\n)\nlazy = 1\n", "json|0|\npkg.sub|0|a\n"},
      {"comment lines between imports", "import a\n# one\n    # two\n#\nimport b\n", "a|0|\nb|0|\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(read_python_imports_by_lines(c.source)), c.want) << c.what;
    EXPECT_EQ(describe(read_python_imports(c.source)), c.want) << c.what;
    // Every cut of the text (an open string, a backslash or a bracket at the
    // very end) is read without running past it, and blanking keeps its size.
    const std::string_view whole = c.source;
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      (void)read_python_imports_by_lines(whole.substr(0, n));
      EXPECT_EQ(blank_python_comment_lines(whole.substr(0, n)).size(), n) << c.what;
    }
  }
}

// Only comments that open their line go, and only their bytes: offsets,
// line breaks and code stay; a "#" in a string is no comment.
TEST(PythonLineReader, BlanksCommentLinesOnly) {
  EXPECT_EQ(blank_python_comment_lines("import a\n# c\n  # d\r\nx = 1  # e\n"),
            "import a\n   \n     \r\nx = 1  # e\n");
  const std::string in_string = "s = '''\n# not a comment\n'''\n";
  EXPECT_EQ(blank_python_comment_lines(in_string), in_string);
  EXPECT_EQ(blank_python_comment_lines(""), "");
}

// A file of one import and a long run of comment lines keeps its imports
// both ways (the benchmark measures that it scans in linear time).
TEST(PythonLineReader, LongCommentRunKeepsItsImports) {
  std::string source = "import first\n";
  for (int i = 0; i < 2000; ++i) source += "# comment line " + std::to_string(i) + "\n";
  source += "from .last import x\n";
  EXPECT_EQ(describe(read_python_imports(source)), "first|0|\nlast|1|x\n");
  EXPECT_EQ(describe(read_python_imports_by_lines(source)), "first|0|\nlast|1|x\n");
}

}  // namespace
}  // namespace velkor::scanner::python
