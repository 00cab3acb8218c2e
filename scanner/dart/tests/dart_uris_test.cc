// Dart directives read through the grammar and line by line, and what
// their URIs refer to.

#include <gtest/gtest.h>

#include "scanner/dart/dart_uris.h"

namespace velkor::scanner::dart {
namespace {

using Uris = std::vector<std::string>;

// A tree-sitter query is checked against the grammar when it is built, so a grammar with renamed
// nodes shows up here first. The counts fix its form at five patterns and one capture.
TEST(DartUriQuery, CompilesAgainstTheLinkedGrammar) {
  EXPECT_EQ(dart_uri_query().capture_count(), 1u);
  EXPECT_EQ(ts_query_pattern_count(dart_uri_query().get()), 5u);
}

// The same source goes through three routes: the query on a clean tree, the walk on a broken one,
// and the line reader. The first two must agree fully; the line reader may find less.
TEST(ReadDartUris, EveryDirectiveKind) {
  const char* source =
      "library app;\n"
      "import 'dart:async';\n"
      "import \"package:app/src/a.dart\" show A;\n"
      "import 'src/b.dart' as b;\n"
      "import 'src/lazy.dart' deferred as lazy;\n"
      "import 'src/io_stub.dart'\n"
      "    if (dart.library.io) 'src/io.dart'\n"
      "    if (dart.library.html) 'src/web.dart';\n"
      "import 'src/b.dart';\n"
      "export 'src/c.dart' hide C;\n"
      "part 'main.g.dart';\n"
      "part 'parts/p.dart';\n"
      "\n"
      "void main() {}\n";
  UriOccurrences uris = read_dart_uris(source);
  // Each URI is listed once, at its first appearance. "src/b.dart" is imported twice but stays one
  // entry, at index 2, with both places kept in its occurrences.
  EXPECT_EQ(uris.uris(), (Uris{"dart:async", "package:app/src/a.dart", "src/b.dart", "src/lazy.dart",
                               "src/io_stub.dart", "src/io.dart", "src/web.dart", "src/c.dart", "main.g.dart",
                               "parts/p.dart"}));
  const UriOccurrences::Entry& b = uris.entries()[2];
  EXPECT_EQ(b.occurrences, (std::vector<UriOccurrence>{{4, "import 'src/b.dart' as b;"}, {9, "import 'src/b.dart';"}}));
  EXPECT_EQ(uris.entries()[5].occurrences.front(), (UriOccurrence{7, "if (dart.library.io) 'src/io.dart'"}));

  // A tree with a syntax error is walked instead of queried, and gives the
  // same URIs in the same order.
  const std::string broken = std::string(source) + "class Broken { void f( {\n";
  // The broken class is added after the last directive, so the line numbers of the occurrences
  // stay comparable too.
  EXPECT_EQ(read_dart_uris(broken).uris(), uris.uris());
  EXPECT_EQ(read_dart_uris(broken).entries()[2].occurrences, b.occurrences);

  // The line reader takes the first quoted string of each directive line.
  EXPECT_EQ(scan_dart_imports_fallback(source).uris(),
            (Uris{"dart:async", "package:app/src/a.dart", "src/b.dart", "src/lazy.dart", "src/io_stub.dart",
                  "src/c.dart", "main.g.dart", "parts/p.dart"}));
}

TEST(ReadDartUris, PartOfIsNotADependency) {
  EXPECT_TRUE(read_dart_uris("part of 'main.dart';\nclass A {}\n").uris().empty());
  // An empty quoted URI and an import without quotes must not produce entries either.
  EXPECT_TRUE(scan_dart_imports_fallback("part of 'main.dart';\nimport '';\nimport x;\n").uris().empty());
}

// Flattens each reference to one line of text, with "-" for a missing module path. It reads the
// location unchecked, so it may be given only references that have one.
std::vector<std::string> render(const std::vector<DependencyReference>& refs) {
  std::vector<std::string> out;
  for (const DependencyReference& r : refs) {
    out.push_back(r.target + " " + r.symbol + " " + r.module_path.value_or("-") + " @" + r.location->file + ":" +
                  std::to_string(r.location->line) + " " + r.location->line_text);
  }
  return out;
}

// Gives the URIs the line numbers 1, 2, 3 and so on, so the line in an expected reference tells
// which input it came from.
UriOccurrences occurrences(const Uris& uris) {
  UriOccurrences out;
  std::uint64_t line = 1;
  for (const std::string& uri : uris) {
    out.add(uri, line, "import '" + uri + "';");
    ++line;
  }
  return out;
}

// The importing file is lib/x/main.dart in package own, so relative URIs start from lib/x while
// `package:own/` URIs start from lib.
TEST(ResolveDartUris, PackageRelativePlatformGeneratedAndEscaping) {
  const PackageNames workspace = {"own", "core"};
  const UriOccurrences uris = occurrences({
      "package:own/src/a.dart",   // 1
      "dart:async",               // 2
      "package:core/core.dart",   // 3
      "package:http/http.dart",   // 4 outside the workspace
      "src/a.dart",               // 5
      "../b.dart",                // 6
      "../../../c.dart",          // 7 leaves the package
      "x.g.dart",                 // 8
      "./src/a.dart",             // 9 same key as 5
      "package:nopath",           // 10
      "package:own/src/a.dart.dart",  // 11 same key as 1
  });
  EXPECT_EQ(render(resolve_dart_uris(uris, "own", workspace, "lib/x/main.dart", false, "pk/lib/x/main.dart")),
            (std::vector<std::string>{
                "own a lib::src::a @pk/lib/x/main.dart:1 import 'package:own/src/a.dart';",
                "core core lib::core @pk/lib/x/main.dart:3 import 'package:core/core.dart';",
                "own a lib::x::src::a @pk/lib/x/main.dart:5 import 'src/a.dart';",
                "own b lib::b @pk/lib/x/main.dart:6 import '../b.dart';",
            }));
  std::vector<std::string> external =
      render(resolve_dart_uris(uris, "own", workspace, "lib/x/main.dart", true, "pk/lib/x/main.dart"));
  ASSERT_EQ(external.size(), 5u);
  EXPECT_EQ(external[2], "http http - @pk/lib/x/main.dart:4 import 'package:http/http.dart';");
}

}  // namespace
}  // namespace velkor::scanner::dart
