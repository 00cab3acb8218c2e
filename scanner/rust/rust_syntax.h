#pragma once
// The Rust syntax the scanner reads, on the tree-sitter grammar: parsing,
// the five forms of a use tree, item visibility and module items.
//
// A file "parses" when its tree holds no error node; a file that does not
// parse is read line by line instead (see use_declarations.h).
//
// Use trees, as the grammar spells them and as the scanner reads them:
//   a::b::C            path step a, path step b, name C
//   a::{b, c as d}     path step a, group { name b, rename c -> d }
//   a::*               path step a, glob
//   a::{self}          path step a, group { name self }
// Attributes and doc comments stand beside an item in this grammar, not
// inside it; a use item's span starts at the first of the outer attributes
// and doc comments right above it, as it does for the compiler.
//
// Every walk here keeps its own stack: nesting depth comes from the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/common/tree_sitter_support.h"
#include "scanner/rust/scan_context.h"

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace velkor::scanner::rust {

// The syntax tree of a whole file, or nothing when it does not parse (the
// tree holds an error node, or the parser gave up).
std::optional<Tree> parse_rust_source(std::string_view text);

// The grammar's field ids, looked up once: the runtime finds a field by
// name by comparing every field name of the grammar.
struct RustFields {
  TSFieldId name, path, list, alias, body, outer, argument;
};
const RustFields& rust_fields();

enum class Visibility : std::uint8_t { kPrivate, kPub, kRestricted };  // pub(crate), pub(in ...)

Visibility item_visibility(TSNode item, std::string_view source);

// The named children of a node that are not comments, in source order.
std::vector<TSNode> item_children(TSNode node);

// (name it brings into scope, the "::"-joined path it stands for), per leaf
// of the tree; globs give nothing, `self` in a group names its prefix.
//   a::{b, c as d, e::{self}}  -> (b, a::b), (d, a::c), (e, a::e)
using ImportedName = std::pair<std::string, std::string>;
void flatten_use_tree_names(TSNode tree, std::string_view source, std::string_view prefix,
                            std::vector<ImportedName>& out);

// The path of every leaf but globs, each beginning with "::", aliases not
// used:  a::{b, c as d}  -> ::a::b, ::a::c
std::vector<std::string> flatten_use_tree(TSNode tree, std::string_view source);

// The path in front of the tree's first glob:  crate::types::*  ->
// crate::types; {A, b::*} -> b; nothing without a glob.
std::optional<std::string> glob_import_path(TSNode tree, std::string_view source);

// The 1-based first and last lines of a use item, the first counted from
// its outer attributes and doc comments.
std::pair<std::uint64_t, std::uint64_t> use_item_lines(TSNode item);

// Inserts the name of every module item among `items` (with a body or
// without), a raw identifier with its "r#".
void collect_module_declaration_names(const std::vector<TSNode>& items, std::string_view source, NameSet& names);

// The names of the file's top-level `mod name;` items, in order; empty when
// the text does not parse. Inline modules give nothing.
std::vector<std::string> declared_submodules(std::string_view text);
// The same of a parsed file.
std::vector<std::string> declared_submodules(const Tree& tree, std::string_view text);

// One identifier's text as the source writes it ("r#type" keeps its r#).
inline std::string identifier_text(TSNode node, std::string_view source) {
  return std::string(node_text(node, source));
}

}  // namespace velkor::scanner::rust
