// Use-tree forms, declared submodules and the token stream, on the linked
// grammar.

#include <gtest/gtest.h>

#include "scanner/rust/rust_syntax.h"
#include "scanner/rust/token_stream.h"

namespace velkor::scanner::rust {
namespace {

// Looks at top-level items only and returns a null node when there is no use declaration. The node
// points into the tree, which must outlive it.
TSNode first_use_argument(const Tree& tree) {
  for (TSNode item : item_children(tree.root())) {
    if (node_kind(item) == "use_declaration") return ts_node_child_by_field_name(item, "argument", 8);
  }
  return TSNode{};
}

TEST(RustGrammar, NodeKindsAndFieldsTheScannerReads) {
  // The scanner walks the tree by these names; a grammar that renamed one
  // would silently lose references.
  const TSLanguage* language = tree_sitter_rust();
  for (const char* kind : {"use_declaration", "scoped_use_list", "use_list", "use_as_clause", "use_wildcard",
                           "scoped_identifier", "scoped_type_identifier", "generic_type",
                           "generic_type_with_turbofish", "generic_function", "mod_item", "declaration_list",
                           "visibility_modifier", "attribute_item", "line_comment", "block_comment",
                           "token_tree", "token_tree_pattern", "type_identifier", "identifier"}) {
    // Tree-sitter answers 0 for an unknown name. The final true asks for named nodes, so a keyword
    // or punctuation token of the same spelling does not count.
    EXPECT_NE(ts_language_symbol_for_name(language, kind, static_cast<std::uint32_t>(strlen(kind)), true), 0)
        << kind;
  }
  for (const char* name : {"argument", "path", "name", "list", "alias", "body", "type", "type_arguments",
                           "function", "outer"}) {
    // Field ids start at 1, so 0 again means the grammar has no such field.
    EXPECT_NE(ts_language_field_id_for_name(language, name, static_cast<std::uint32_t>(strlen(name))), 0) << name;
  }
}

TEST(UseTrees, NamesAndPathsOfEveryForm) {
  struct Case {
    const char* source;
    std::vector<ImportedName> names;
    std::vector<std::string> paths;
    std::optional<std::string> glob;
  };
  // names holds what each import binds, and paths what it refers to, with a leading :: and without
  // the alias. A bare self binds the parent, a to a, but a renamed one keeps the segment: f to
  // a::e::self. Globs add to neither list, and only the first one, x::b, is reported.
  const Case cases[] = {
      {"use a::b::C;", {{"C", "a::b::C"}}, {"::a::b::C"}, std::nullopt},
      {"use a::{b, c as d};", {{"b", "a::b"}, {"d", "a::c"}}, {"::a::b", "::a::c"}, std::nullopt},
      {"use a::{self, e::{self as f}};", {{"a", "a"}, {"f", "a::e::self"}}, {"::a::self", "::a::e::self"},
       std::nullopt},
      {"use crate::types::*;", {}, {}, "crate::types"},
      {"use x::{A, b::*, c::*};", {{"A", "x::A"}}, {"::x::A"}, "x::b"},
      {"use ::std::io;", {{"io", "std::io"}}, {"::std::io"}, std::nullopt},
      {"use foo;", {{"foo", "foo"}}, {"::foo"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Tree> tree = parse_rust_source(c.source);
    ASSERT_TRUE(tree) << c.source;
    TSNode argument = first_use_argument(*tree);
    std::vector<ImportedName> names;
    // The empty string is the path prefix at the root of the use tree.
    flatten_use_tree_names(argument, c.source, "", names);
    EXPECT_EQ(names, c.names) << c.source;
    EXPECT_EQ(flatten_use_tree(argument, c.source), c.paths) << c.source;
    EXPECT_EQ(glob_import_path(argument, c.source), c.glob) << c.source;
  }
}

TEST(DeclaredSubmodules, TopLevelModItemsWithoutABody) {
  // b has a body, so it needs no file of its own, and the c inside it is not at the top level.
  // Attributes and visibility do not matter, and the r# of a raw name is kept.
  EXPECT_EQ(declared_submodules("#[cfg(test)]\npub(crate) mod a;\nmod b { mod c; }\npub mod r#type;\nfn f() {}\n"),
            (std::vector<std::string>{"a", "r#type"}));
  // A file that does not parse gives no names at all, not even the valid mod a before the error.
  EXPECT_TRUE(declared_submodules("mod a;\nfn broken( {").empty());
}

TEST(ModuleDeclarationNames, InlineAndDeclaredModules) {
  std::string source = "mod a;\nmod b {}\nfn c() {}\n";
  std::optional<Tree> tree = parse_rust_source(source);
  ASSERT_TRUE(tree);
  NameSet names;
  collect_module_declaration_names(item_children(tree->root()), source, names);
  // Unlike declared_submodules, this collects modules with and without a body. The function c is
  // left out.
  EXPECT_EQ(names, (NameSet{"a", "b"}));
}

TEST(Visibility, PlainPubRestrictedAndPrivate) {
  std::string source = "pub use a::B;\npub(crate) use a::C;\nuse a::D;\n";
  std::optional<Tree> tree = parse_rust_source(source);
  ASSERT_TRUE(tree);
  std::vector<TSNode> items = item_children(tree->root());
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(item_visibility(items[0], source), Visibility::kPub);
  EXPECT_EQ(item_visibility(items[1], source), Visibility::kRestricted);
  EXPECT_EQ(item_visibility(items[2], source), Visibility::kPrivate);
}

TEST(TokenStream, IdentifiersOutsideUseStatements) {
  // use<'a> in a return type is a capture list and not a statement. Taking it for one would skip
  // ahead to a semicolon and lose let and s. The nested comment and the raw string with inner
  // quotes check that their contents yield no identifiers.
  std::optional<std::vector<Token>> tokens = tokenize_rust(
      "use alpha::{B, c};\n"
      "fn f<'a>(x: &'a Thing) -> impl Fn() + use<'a> { let s = \"use Hidden\"; g(r#type, b'x', '\\n'); }\n"
      "mod m { use q::R; fn h() { S } }\n"
      "/* use Nope; /* nested */ */ // Gone\n"
      "let raw = r#\"Raw \"text\"\"#;\n");
  ASSERT_TRUE(tokens);
  NameSet used = collect_used_identifiers(*tokens);
  for (const char* name : {"fn", "f", "x", "Thing", "impl", "Fn", "let", "s", "g", "r#type", "mod", "m", "h", "S",
                           "raw"}) {
    EXPECT_TRUE(used.contains(name)) << name;
  }
  // Names in use statements do not count as used, also inside mod m, and neither does the word use
  // itself.
  for (const char* name : {"alpha", "B", "c", "q", "R", "Hidden", "Nope", "Gone", "Raw", "use"}) {
    EXPECT_FALSE(used.contains(name)) << name;
  }
}

TEST(TokenStream, TextThatDoesNotLex) {
  // In order: an unclosed brace, a closer that does not match, an open string, an open comment, an
  // open character literal and a character that begins no Rust token.
  for (const char* text : {"fn f() {", "fn f() )", "let s = \"open;", "/* open", "let c = '\\", "a ` b"}) {
    EXPECT_FALSE(tokenize_rust(text)) << text;
  }
  // A quote may open a character or a lifetime, and an escaped quote must not end the string.
  EXPECT_TRUE(tokenize_rust("let c = 'x'; let l: &'static str = \"\\\"\";"));
}

}  // namespace
}  // namespace velkor::scanner::rust
