// Every grammar the scanners use parses a small snippet, answers a query, and
// has its #eq? predicate applied by our own code: the runtime alone returns
// more matches than the predicate lets through.

#include <gtest/gtest.h>

#include "scanner/common/tree_sitter_support.h"

extern "C" {
// Tree-sitter parsers are C code, so these declarations need C linkage; with C++ name mangling the
// linker would not find them.
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_svelte();
const TSLanguage* tree_sitter_php();
const TSLanguage* tree_sitter_java();
const TSLanguage* tree_sitter_kotlin();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_c_sharp();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_dart();
const TSLanguage* tree_sitter_rust();
}

namespace velkor::scanner {
namespace {

// One row of the test. The source must hold at least two places that fit the query's structure, of
// which exactly one passes the #eq? predicate.
struct Snippet {
  const char* name;
  // Kept as a function pointer, so a grammar is asked for when its row runs and not while the
  // table is being set up.
  const TSLanguage* (*language)();
  const char* source;
  const char* query;  // captures @target and filters it with #eq?
  const char* want_text;
  std::uint64_t want_line;
};

// The queries use the raw string delimiter q because they contain a quote followed by a
// parenthesis, which would end a plain raw string early. Wanted text is the whole captured node,
// so the Dart row includes the quotes of its string literal.
const Snippet kSnippets[] = {
    {"JavaScript", tree_sitter_javascript, "import a from \"x\";\nimport b from \"y\";\n",
     R"q((import_statement source: (string (string_fragment) @target) (#eq? @target "y")))q", "y", 2},
    {"TypeScript", tree_sitter_typescript, "import type { T } from \"x\";\nimport { u } from \"y\";\n",
     R"q((import_statement source: (string (string_fragment) @target) (#eq? @target "y")))q", "y", 2},
    {"TSX", tree_sitter_tsx, "import React from \"react\";\nconst e = <div><span>{x}</span></div>;\n",
     R"q((jsx_opening_element name: (identifier) @target (#eq? @target "div")))q", "div", 2},
    {"Svelte", tree_sitter_svelte, "<div></div>\n<script>\nimport a from \"x\";\n</script>\n",
     R"q((start_tag (tag_name) @target (#eq? @target "script")))q", "script", 2},
    {"PHP", tree_sitter_php, "<?php\nuse App\\Models\\User;\nuse Other\\Thing;\n",
     R"q((namespace_use_clause (qualified_name (name) @target) (#eq? @target "Thing")))q", "Thing", 3},
    {"Java", tree_sitter_java, "import java.util.List;\nimport com.acme.Core;\nclass A {}\n",
     R"q((import_declaration (scoped_identifier name: (identifier) @target) (#eq? @target "Core")))q", "Core", 2},
    {"Kotlin", tree_sitter_kotlin, "import kotlin.io.println\nimport com.acme.Core\nclass A\n",
     R"q((import (qualified_identifier (identifier) @target) (#eq? @target "acme")))q", "acme", 2},
    {"Go", tree_sitter_go, "package main\n\nimport (\n\t\"fmt\"\n\t\"example.com/core\"\n)\n",
     R"q((import_spec path: (interpreted_string_literal (interpreted_string_literal_content) @target)
            (#eq? @target "example.com/core")))q",
     "example.com/core", 5},
    {"C#", tree_sitter_c_sharp, "using System;\nusing Acme.Core;\nclass A {}\n",
     R"q((using_directive [(identifier) (qualified_name)] @target (#eq? @target "Acme.Core")))q", "Acme.Core", 2},
    {"Python", tree_sitter_python, "import os\nfrom acme import core\n",
     R"q(((dotted_name) @target (#eq? @target "acme")))q", "acme", 2},
    {"Dart", tree_sitter_dart, "import 'package:flutter/material.dart';\nimport 'package:acme/core.dart';\n",
     R"q((import_specification (configurable_uri (uri (string_literal) @target))
            (#eq? @target "'package:acme/core.dart'")))q",
     "'package:acme/core.dart'", 2},
    {"Rust", tree_sitter_rust, "use std::fmt;\nuse acme::core;\n",
     R"q((use_declaration argument: (scoped_identifier path: (identifier) @target) (#eq? @target "acme")))q", "acme",
     2},
};

// What the runtime returns on its own, predicates not applied.
std::size_t structural_match_count(const Query& query, TSNode root) {
  // A cursor of its own keeps this count apart from the filtered iteration in the test. The C
  // runtime parses predicates but leaves applying them to the caller, so every structural match is
  // counted.
  QueryCursorHandle cursor(ts_query_cursor_new());
  ts_query_cursor_exec(cursor.get(), query.get(), root);
  TSQueryMatch match;
  std::size_t count = 0;
  while (ts_query_cursor_next_match(cursor.get(), &match)) ++count;
  return count;
}

TEST(GrammarSmoke, EveryLanguageParsesAndFiltersWithEq) {
  for (const Snippet& s : kSnippets) {
    // All rows fail on the same source lines; the trace names the language that a failure belongs
    // to.
    SCOPED_TRACE(s.name);
    // Nodes hold byte offsets and not text, so the same source has to be passed again wherever a
    // node's text is read.
    const std::string_view source = s.source;
    std::optional<Tree> tree = parse_source(s.language(), source);
    ASSERT_TRUE(tree.has_value());
    // Tree-sitter recovers from syntax errors and still returns a tree, so having a tree does not
    // prove that the snippet was understood.
    EXPECT_FALSE(tree->has_error());

    // A query is compiled for one grammar, since node and field names differ between them; it has
    // to be the one that parsed the source.
    const Query query(s.language(), s.query, "valid smoke query");
    const std::uint32_t target = query.capture_index("target", "smoke query captures @target");
    // Gives the predicate something to remove. With a single structural match, the comparison at
    // the end would pass even if #eq? were ignored.
    EXPECT_GT(structural_match_count(query, tree->root()), 1u);

    std::vector<std::string_view> texts;
    std::vector<std::uint64_t> lines;
    QueryMatches matches(query, tree->root(), source);
    while (const QueryMatch* match = matches.next()) {
      std::optional<TSNode> node = match->first(target);
      ASSERT_TRUE(node.has_value());
      texts.push_back(node_text(*node, source));
      lines.push_back(start_line(*node));
    }
    // Comparing whole vectors catches a missing match as well as an extra one. In the Python row
    // os, acme and core are all dotted names, and just acme may remain.
    EXPECT_EQ(std::vector<std::string_view>{s.want_text}, texts);
    EXPECT_EQ(std::vector<std::uint64_t>{s.want_line}, lines);
  }
}

}  // namespace
}  // namespace velkor::scanner
