#include "scanner/jvm/source_head.h"

#include <utility>

#include "scanner/common/text_helpers.h"
#include "scanner/common/tree_sitter_support.h"

extern "C" const TSLanguage* tree_sitter_java(void);
extern "C" const TSLanguage* tree_sitter_kotlin(void);

namespace velkor::scanner::jvm {
namespace {

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Java: the position after the `;` that ends a plain package or import
// declaration whose keyword ends at `at`.
std::optional<std::size_t> java_declaration_end(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    std::optional<std::size_t> next = skip_space_and_comments(text, at, false);
    if (!next || *next >= text.size()) return std::nullopt;
    at = *next;
    const char c = text[at];
    if (c == ';') return at + 1;
    if (!is_name_byte(c) && c != '.' && c != '*') return std::nullopt;
    ++at;
  }
  return std::nullopt;
}

// Kotlin: the position after the line that ends a plain package or import
// header whose keyword ends at `at`; a name that goes on past the line (a
// last dot) is not plain.
std::optional<std::size_t> kotlin_header_end(std::string_view text, std::size_t at) {
  char last = ' ';
  while (at < text.size() && text[at] != '\n') {
    const char c = text[at];
    if (text.substr(at, 2) == "//") {
      const std::size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end;
      break;
    }
    if (!is_name_byte(c) && c != '.' && c != '*' && c != '`' && c != ' ' && c != '\t' && c != ';' && c != '\r') {
      return std::nullopt;
    }
    if (!is_ascii_space(c)) last = c;
    ++at;
  }
  if (last == '.') return std::nullopt;
  return at < text.size() ? at + 1 : at;
}

// Kotlin: the position after a plain file annotation at `at` (which starts
// with "@file:"): a dotted name and one argument list of plain strings and
// names, or nothing.
std::optional<std::size_t> file_annotation_end(std::string_view text, std::size_t at) {
  at += 6;
  const std::size_t name = at;
  while (at < text.size() && (is_name_byte(text[at]) || text[at] == '.')) ++at;
  if (at == name) return std::nullopt;
  if (at >= text.size() || text[at] != '(') return at;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ')') return at + 1;
    if (c == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' || text[at] == '$' || text[at] == '\n') return std::nullopt;
      }
      if (at >= text.size()) return std::nullopt;
    } else if (!is_name_byte(c) && c != '.' && c != ',' && c != ' ' && c != ':' && c != '=') {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Whether `word` stands in `text` as a word followed, after white space, by
// a name, a comment or the end: what may be a declaration to the grammar.
// "package-private" is none; "package com.acme" in a comment may be one.
bool may_hold_declaration(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    if (at > 0 && (is_name_byte(text[at - 1]) || text[at - 1] == '`')) continue;
    std::size_t next = at + word.size();
    if (next < text.size() && is_name_byte(text[next])) continue;
    while (next < text.size() && is_ascii_space(text[next])) ++next;
    if (next >= text.size()) return true;
    const char c = text[next];
    if (is_name_byte(c) || c == '/' || c == '`') return true;
  }
  return false;
}

// The head and its parse when it may be read alone, else nothing.
struct PlainHead {
  std::string_view text;
  Tree tree;
};

std::optional<PlainHead> plain_head(std::string_view text, bool kotlin) {
  std::optional<std::size_t> size = jvm_head_size(text, kotlin);
  if (!size) return std::nullopt;
  const std::string_view rest = text.substr(*size);
  if (may_hold_declaration(rest, "package") || may_hold_declaration(rest, "import")) return std::nullopt;
  const std::string_view head = text.substr(0, *size);
  std::optional<Tree> tree = parse_source(kotlin ? tree_sitter_kotlin() : tree_sitter_java(), head);
  if (!tree || tree->has_error()) return std::nullopt;
  return PlainHead{head, std::move(*tree)};
}

}  // namespace

std::optional<std::size_t> jvm_head_size(std::string_view text, bool kotlin) {
  std::size_t at = 0;
  while (true) {
    // Kotlin's block comments nest, Java's do not.
    std::optional<std::size_t> next = skip_space_and_comments(text, at, kotlin);
    if (!next) return std::nullopt;
    at = *next;
    if (at >= text.size()) return text.size();
    if (kotlin && text.substr(at, 6) == "@file:") {
      std::optional<std::size_t> after = file_annotation_end(text, at);
      if (!after) return std::nullopt;
      at = *after;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && is_name_byte(text[end])) ++end;
    const std::string_view word = text.substr(at, end - at);
    // A declaration begins with a name or an annotation; anything else might
    // still belong to the line before.
    if (word.empty() && text[at] != '@') return std::nullopt;
    if (word != "package" && word != "import") return at;
    std::optional<std::size_t> after = kotlin ? kotlin_header_end(text, end) : java_declaration_end(text, end);
    if (!after) return std::nullopt;
    at = *after;
  }
}

// The head's own parse is read: the same tree a parse of the head alone gives.
std::optional<JavaFileInfo> read_java_head(std::string_view text) {
  std::optional<PlainHead> head = plain_head(text, false);
  if (!head) return std::nullopt;
  return read_java_tree(head->tree, head->text);
}

std::optional<KotlinFileInfo> read_kotlin_head(std::string_view text) {
  std::optional<PlainHead> head = plain_head(text, true);
  if (!head) return std::nullopt;
  return read_kotlin_tree(head->tree, head->text);
}

}  // namespace velkor::scanner::jvm
