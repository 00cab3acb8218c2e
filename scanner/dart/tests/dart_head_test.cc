// Dart URIs read from a file's head: the same as the whole read wherever the
// head is taken, and the whole read wherever it does not end cleanly.

#include <gtest/gtest.h>

#include <string>

#include "scanner/dart/dart_head.h"
#include "scanner/dart/dart_uris.h"

namespace velkor::scanner::dart {
namespace {

bool same(const UriOccurrences& a, const UriOccurrences& b) {
  if (a.entries().size() != b.entries().size()) return false;
  for (std::size_t i = 0; i < a.entries().size(); ++i) {
    if (a.entries()[i].uri != b.entries()[i].uri || a.entries()[i].occurrences != b.entries()[i].occurrences) {
      return false;
    }
  }
  return true;
}

TEST(ReadDartHeadUris, GivesWhatTheWholeReadGivesOrLeavesTheFileToIt) {
  struct Case {
    std::string text;
    bool head;  // whether the head alone is read
  };
  const std::string body = "class A {\n  final String id = 'x';\n  int f() => id.length;\n}\n";
  const Case cases[] = {
      {"// Copyright\nlibrary shop;\n\nimport 'dart:async';\nimport 'package:http/http.dart' as http\n"
       "    show Client, Response;\nimport 'src/a.dart' deferred as a;\nexport 'src/b.dart' hide B;\n"
       "import 'c.dart' if (dart.library.io) 'c_io.dart';\n/* a /* nested */ comment */\npart 'shop.g.dart';\n\n" + body,
       true},
      {"#!/usr/bin/env dart\nimport 'dart:io';\n\nvoid main() {\n  print(1);\n}\n", true},
      {"import 'a.dart';\r\n\r\nclass B {}\r\n", true},
      {"import 'a.dart';\nexport 'b.dart';\n", true},              // no declaration: the head is the whole text
      {"import 'a.dart';\n\nclass B {\n  void f( {\n", true},      // a body that does not parse changes nothing
      {"class A {}\n", true},
      {"import 'a.dart';\n" + body + "// part of the story, import it\n", true},
      // Not clean: the whole text is read.
      {"import 'a.dart';\n" + body + "import 'late.dart';\n", false},
      {"import 'a.dart';\n" + body + "// part 'b.dart';\n", false},
      {"import 'a.dart';\n" + body + "const s = r'x'; // export\n", false},
      {"import 'a.dart';\n" + body + "export /* c */ 'b.dart';\n", false},
      {"import 'a.dart'; class B {}\n", false},
      {"import 'a.dart'\nclass B {}\n", false},
      {"import 'a$b.dart';\n" + body, false},
      {"import '''a.dart''';\n" + body, false},
      {"import 'a.dart';\n/* open\n" + body, false},
      {"import 'a.dart' show;\n" + body, false},
  };
  for (const Case& c : cases) {
    std::optional<UriOccurrences> head = read_dart_head_uris(c.text);
    EXPECT_EQ(head.has_value(), c.head) << c.text;
    if (head) {
      EXPECT_TRUE(same(*head, read_dart_uris(c.text))) << c.text;
    }
  }
}

}  // namespace
}  // namespace velkor::scanner::dart
