// Java and Kotlin packages and imports read from a file's head: the same as
// the whole read wherever the head is taken, and the whole read wherever it
// does not end cleanly.

#include <gtest/gtest.h>

#include <string>

#include "scanner/jvm/source_head.h"

namespace velkor::scanner::jvm {
namespace {

struct Case {
  std::string text;
  bool head;  // whether the head alone is read
};

TEST(ReadJavaHead, GivesWhatTheWholeReadGivesOrLeavesTheFileToIt) {
  const std::string body = "public class A {\n  /** Package-private, not imported. */\n  int f() { return 1; }\n}\n";
  const Case cases[] = {
      {"/*\n * Licence /* not nested\n */\npackage com.acme.app;\n\nimport com.acme.core.Util;\nimport com.acme.core.*;\n"
       "import static com.acme.core.Util.run;\nimport java.util.List; // platform\n\n" + body, true},
      {"package a;\nimport b.C;\n", true},                                    // no declaration
      {"package a;\nimport b.C;\n\nclass A {\n  void f( {\n", true},          // a body that does not parse
      {"import b.C;\n@Deprecated\npublic class A {}\n", true},
      {body, true},
      // Not clean: the whole text is read.
      {"package a;\nimport b.C;\n" + body + "import late.D;\n", false},
      {"package a;\nimport b.C;\n" + body + "// see package com.other\n", false},
      {"package a;\nimport b.C\nclass A {}\n", false},
      {"package a;\nimport b.C;\n/* open\nclass A {}\n", false},
      {"package a;\nimport b.C;;\n" + body, false},
  };
  for (const Case& c : cases) {
    std::optional<JavaFileInfo> head = read_java_head(c.text);
    EXPECT_EQ(head.has_value(), c.head) << c.text;
    if (head) {
      JavaFileInfo whole = parse_java_source(c.text);
      EXPECT_EQ(head->package_name, whole.package_name) << c.text;
      EXPECT_EQ(head->imports, whole.imports) << c.text;
    }
  }
}

TEST(ReadKotlinHead, GivesWhatTheWholeReadGivesOrLeavesTheFileToIt) {
  const std::string body = "class A {\n  fun f(): Int = 1 // package-private in Java\n}\n";
  const Case cases[] = {
      {"/* a /* nested */ licence */\n@file:JvmName(\"Util\")\n@file:Suppress(\"A\", \"B\")\npackage com.acme.app\n\n"
       "import com.acme.core.Util\nimport com.acme.core.*\nimport com.acme.Foo as Baz\nimport kotlin.io.println;\n\n" + body,
       true},
      {"package a\nimport b.C\n", true},
      {"package a\n\nimport b.C\n\nclass A {\n  fun f( {\n", true},
      {"import b.C\n\n@JvmInline\nvalue class A(val x: Int)\n", true},
      // Not clean: the whole text is read.
      {"package a\nimport b.C\n" + body + "import late.D\n", false},
      {"package a\nimport b.\n  C\n" + body, false},
      {"package a\nimport b.C\n.also { }\n", false},
      {"@file:JvmName(\"U$x\")\npackage a\n" + body, false},
      {"package a\nimport b.C\n/* open /* */\n" + body, false},
  };
  for (const Case& c : cases) {
    std::optional<KotlinFileInfo> head = read_kotlin_head(c.text);
    EXPECT_EQ(head.has_value(), c.head) << c.text;
    std::optional<KotlinFileInfo> whole = parse_kotlin_source(c.text);
    if (head && whole) {
      EXPECT_EQ(head->package_name, whole->package_name) << c.text;
      EXPECT_EQ(head->imports, whole->imports) << c.text;
    }
  }
}

}  // namespace
}  // namespace velkor::scanner::jvm
