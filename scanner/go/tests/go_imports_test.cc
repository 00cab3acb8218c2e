// Go imports: the grammar and the line-based reader, and what each imported
// path refers to.

#include <algorithm>

#include <gtest/gtest.h>

#include "scanner/go/go_imports.h"

namespace velkor::scanner::go {
namespace {

using Paths = std::vector<std::string>;

// Keeps the keys and drops the occurrences. They come out in the map's iteration order, so the
// expected lists below are written in path order, not in source order.
Paths paths_of(const ImportMap& imports) {
  Paths paths;
  for (const auto& [path, occurrences] : imports) paths.push_back(path);
  return paths;
}

// Building the query fails on a node name the linked grammar does not have, so calling it is
// already a test. The single capture is the one the reader relies on.
TEST(GoImportQuery, CompilesAgainstTheLinkedGrammar) {
  EXPECT_EQ(go_import_query().capture_count(), 1u);
}

TEST(ReadGoImports, GrammarAndFallbackAgreeOnEveryImportForm) {
  const char* source =
      "package main\n"
      "\n"
      "import \"fmt\"\n"
      "import (\n"
      "\tdb \"example.com/acme/payments/internal/db\"\n"
      "\t_ \"embed\"\n"
      "\t. \"example.com/acme/ledger\" // dot import\n"
      "\t\"\"\n"
      "\t\"fmt\"\n"
      ")\n"
      "\n"
      "func main() {}\n";
  const Paths want = {"embed", "example.com/acme/ledger", "example.com/acme/payments/internal/db", "fmt"};
  ImportMap grammar = read_go_imports(source);
  ImportMap fallback = scan_imports_text(source);
  EXPECT_EQ(paths_of(grammar), want);
  EXPECT_EQ(paths_of(fallback), want);
  const std::vector<ImportOccurrence> fmt = {{3, "import \"fmt\""}, {9, "\"fmt\""}};
  EXPECT_EQ(grammar["fmt"], fmt);
  EXPECT_EQ(fallback["fmt"], fmt);
  EXPECT_EQ(grammar["example.com/acme/ledger"].front(),
            (ImportOccurrence{7, ". \"example.com/acme/ledger\" // dot import"}));
}

TEST(ReadGoImports, AFileThatDoesNotParseIsReadLineByLine) {
  // The import block is cut off mid-edit; the grammar would recover only
  // part of it.
  const char* source =
      "package api\n"
      "import (\n"
      "\t\"example.com/acme/ledger\n"
      "\t\"example.com/acme/payments/x\"\n"
      ")\n"
      "func {\n";
  EXPECT_EQ(paths_of(read_go_imports(source)), Paths{"example.com/acme/payments/x"});
}

TEST(ScanImportsText, OnlyTheExactBlockOpenerOpensABlock) {
  // A path on the opener's own line means no block is opened, so a.b/c is not read and d.e/f
  // stands outside any block. The single import after them is read as usual.
  EXPECT_EQ(paths_of(scan_imports_text("import ( \"a.b/c\"\n\"d.e/f\"\n)\nimport \"g.h/i\"\n")), Paths{"g.h/i"});
  // Inside a block a comment line gives nothing, and a quoted text after the trailing // is not
  // taken for a second path.
  EXPECT_EQ(paths_of(scan_imports_text("import (\n// \"x.y/z\"\n\"a.b/c\" // \"q.r/s\"\n)\n")), Paths{"a.b/c"});
  // An empty result stands both for an empty pair of quotes and for a line whose quotes lie in a
  // comment.
  EXPECT_EQ(quoted_import_path("x \"\" y"), "");
  EXPECT_EQ(quoted_import_path("// \"a\""), "");
  EXPECT_EQ(quoted_import_path("name \"a/b\" // c"), "a/b");
}

// Writes a reference as target, symbol, module path, then file and line, with "-" where there is
// no module path. Example: "payments db internal::db @h.go:2".
std::vector<std::string> render(const std::vector<DependencyReference>& refs) {
  std::vector<std::string> out;
  for (const DependencyReference& r : refs) {
    std::string text = r.target + " " + r.symbol + " " + r.module_path.value_or("-");
    if (r.location) text += " @" + r.location->file + ":" + std::to_string(r.location->line);
    out.push_back(text);
  }
  return out;
}

// Gives each path its position in the list, from 1, as its line. The map reorders the paths but
// not these numbers, so the line in an expected reference tells which import it came from. A path
// listed twice gets two occurrences under one key.
ImportMap imports_of(const Paths& paths) {
  ImportMap imports;
  std::uint64_t line = 1;
  for (const std::string& path : paths) imports[path].push_back({line++, "\"" + path + "\""});
  return imports;
}

TEST(BuildImportReferences, OwnModuleWorkspaceModuleStandardLibraryExternal) {
  const std::vector<WorkspaceModule> workspace = {{"ledger", "example.com/acme/ledger"},
                                                  {"client", "example.com/acme/api-client"}};
  const ImportMap imports = imports_of({
      "fmt",                                     // 1
      "example.com/acme/payments/internal/db",   // 2
      "example.com/acme/payments",               // 3
      "example.com/acme/payments/internal/api",  // 4 own directory
      "example.com/acme/ledger/client",          // 5
      "example.com/acme/ledger",                 // 6
      "example.org/tools/uuid",                  // 7
      "example.com/acme/paymentsx/y",            // 8 not below the own module
  });
  const std::string file = "payments/internal/api/h.go";
  const std::string dir = "example.com/acme/payments/internal/api";
  // In path order.
  const std::vector<std::string> want = {
      "ledger ledger - @payments/internal/api/h.go:6",
      "ledger client client @payments/internal/api/h.go:5",
      "payments payments - @payments/internal/api/h.go:3",
      "payments db internal::db @payments/internal/api/h.go:2",
  };
  // With external references off, four of the eight imports give nothing: fmt, the file's own
  // directory, and the two outside the known modules. Below a module, the module path is the rest
  // of the import joined with "::", so internal/db becomes internal::db; an import of the module
  // itself has none.
  EXPECT_EQ(render(build_import_references(imports, dir, "example.com/acme/payments", workspace, false, file)), want);

  std::vector<std::string> got =
      render(build_import_references(imports, dir, "example.com/acme/payments", workspace, true, file));
  // The four references from before plus two external ones, for imports 7 and 8. Their target is
  // the host and their symbol the last segment. Asking for external references does not bring in
  // fmt or the own directory.
  EXPECT_EQ(got.size(), 6u);
  EXPECT_NE(std::find(got.begin(), got.end(), "example.org uuid - @payments/internal/api/h.go:7"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "example.com y - @payments/internal/api/h.go:8"), got.end());
}

TEST(BuildImportReferences, APathsFirstOccurrenceIsItsLocation) {
  // A path imported twice (two import blocks) is located at its first
  // import; a path without occurrences gives nothing.
  ImportMap imports;
  imports["example.com/own/a"] = {{4, "\"example.com/own/a\""}, {9, "x \"example.com/own/a\""}};
  imports["example.com/own/b"] = {};
  const std::vector<DependencyReference> got =
      build_import_references(imports, "example.com/own", "example.com/own", {}, false, "f.go");
  EXPECT_EQ(render(got), (std::vector<std::string>{"own a a @f.go:4"}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].location->line_text, "\"example.com/own/a\"");
}

TEST(BuildImportReferences, DotlessModulePathKeepsItsImports) {
  // `module myapp`: its own imports have no dot either, and must not be
  // taken for the standard library.
  const std::vector<WorkspaceModule> workspace = {{"tools", "tools"}};
  const ImportMap imports = imports_of({"myapp/internal/db", "os/exec", "tools/gen", "myappx/z"});
  // os/exec has no dot and lies under no known module, so it is dropped. So is myappx/z, which
  // shares the letters of myapp but has no slash after them.
  EXPECT_EQ(render(build_import_references(imports, "myapp", "myapp", workspace, false, "main.go")),
            (std::vector<std::string>{"myapp db internal::db @main.go:1", "tools gen gen @main.go:3"}));
}

// The text example.com/acme/api begins both imports, but the next character is "-" in one and "x"
// in the other. The first therefore passes the own module by and reaches api-client, and the
// second belongs to no module.
TEST(BuildImportReferences, PrefixOnlyAtASlashBoundary) {
  const std::vector<WorkspaceModule> workspace = {{"api", "example.com/acme/api"},
                                                  {"api-client", "example.com/acme/api-client"}};
  const ImportMap imports = imports_of({"example.com/acme/api-client/x", "example.com/acme/apix"});
  EXPECT_EQ(render(build_import_references(imports, "example.com/acme/api", "example.com/acme/api", workspace, false,
                                           "a.go")),
            (std::vector<std::string>{"api-client x x @a.go:1"}));
}

TEST(BuildImportReferences, OwnModuleBeforeWorkspaceModulesAndOneReferencePerKey) {
  // An import below the own module is never a cross reference; two
  // workspace modules of one name share their keys.
  const std::vector<WorkspaceModule> workspace = {{"api", "example.com/a/api"}, {"api", "example.com/b/api"},
                                                  {"nested", "example.com/own/nested"}};
  const ImportMap imports =
      imports_of({"example.com/a/api/v", "example.com/b/api/v", "example.com/own/nested/q"});
  EXPECT_EQ(render(build_import_references(imports, "example.com/own", "example.com/own", workspace, false, "f.go")),
            (std::vector<std::string>{"api v v @f.go:1", "own q nested::q @f.go:3"}));
}

TEST(BuildImportReferences, ManyImportsStillGiveOneReferencePerKey) {
  // Twenty keys, each reached by two imports: more than a short list holds.
  const std::vector<WorkspaceModule> workspace = {{"api", "example.com/a/api"}, {"api", "example.com/b/api"}};
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) paths.push_back("example.com/a/api/p" + std::to_string(i));
  for (int i = 0; i < 20; ++i) paths.push_back("example.com/b/api/p" + std::to_string(i));
  std::vector<std::string> want;
  for (int i = 0; i < 20; ++i) {
    const std::string p = "p" + std::to_string(i);
    want.push_back("api " + p + " " + p + " @f.go:" + std::to_string(i + 1));
  }
  // Path order is by text, with p10 before p2, so both lists are sorted to compare them whatever
  // order the keys come in.
  std::sort(want.begin(), want.end());
  std::vector<std::string> got = render(
      build_import_references(imports_of(paths), "example.com/own", "example.com/own", workspace, false, "f.go"));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST(BuildImportReferences, TheFirstWorkspaceModuleInPackageOrderOwnsAnImport) {
  // Nested and repeated module paths: the first module in package order
  // that the import lies under decides, not the longest path.
  struct Case {
    std::vector<WorkspaceModule> workspace;
    std::string import;
    std::string want;  // the reference's target, or "" for none
  };
  // The third case misses inner because yz is not below y, and falls through to outer. In the
  // fifth an empty module path owns nothing, and a path ending in a slash still needs another
  // slash after it, which "x//q" has.
  const std::vector<Case> cases = {
      {{{"outer", "example.com/x"}, {"inner", "example.com/x/y"}}, "example.com/x/y/z", "outer"},
      {{{"inner", "example.com/x/y"}, {"outer", "example.com/x"}}, "example.com/x/y/z", "inner"},
      {{{"inner", "example.com/x/y"}, {"outer", "example.com/x"}}, "example.com/x/yz", "outer"},
      {{{"a", "example.com/x"}, {"b", "example.com/x"}}, "example.com/x", "a"},
      {{{"none", ""}, {"b", "example.com/x/"}}, "example.com/x//q", "b"},
      {{{"a", "example.com/x"}}, "example.com/xy", ""},
  };
  for (const Case& c : cases) {
    const ImportMap imports = imports_of({c.import});
    const std::vector<DependencyReference> got =
        build_import_references(imports, "example.com/own", "example.com/own", c.workspace, false, "f.go");
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty()) << c.import;
    } else {
      // Stops the test here on a wrong count, since the next line reads the first element.
      ASSERT_EQ(got.size(), 1u) << c.import;
      EXPECT_EQ(got[0].target, c.want) << c.import;
    }
  }
}

}  // namespace
}  // namespace velkor::scanner::go
