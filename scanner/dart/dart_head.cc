#include "scanner/dart/dart_head.h"

#include "scanner/common/text_helpers.h"

extern "C" const TSLanguage* tree_sitter_dart(void);

namespace velkor::scanner::dart {
namespace {

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether `word` stands in `text` as a word of its own followed by what
// could be a directive's URI: a quote, a raw string or a comment (which a
// URI may follow), after white space only. "part of the story" in a comment
// is no directive; `import 'x.dart'` anywhere may be one.
bool may_hold_directive(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    if (at > 0 && is_word_byte(text[at - 1])) continue;
    std::size_t next = at + word.size();
    if (next < text.size() && is_word_byte(text[next])) continue;
    while (next < text.size() && is_ascii_space(text[next])) ++next;
    if (next >= text.size()) return true;
    const char c = text[next];
    if (c == '\'' || c == '"' || c == '/') return true;
    if (c == 'r' && next + 1 < text.size() && (text[next + 1] == '\'' || text[next + 1] == '"')) return true;
  }
  return false;
}

// The position after the `;` that ends the directive starting at `at`,
// stepping over quoted strings and comments; nothing when none ends it.
// Interpolations and triple quotes are not followed: such a head is given
// up on.
std::optional<std::size_t> directive_end(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    std::optional<std::size_t> next = skip_space_and_comments(text, at, true);
    if (!next) return std::nullopt;
    at = *next;
    if (at >= text.size()) return std::nullopt;
    const char c = text[at];
    if (c == ';') return at + 1;
    if (c == '\'' || c == '"') {
      if (text.substr(at, 3) == std::string(3, c)) return std::nullopt;
      for (++at; at < text.size() && text[at] != c; ++at) {
        if (text[at] == '\\' || text[at] == '$' || text[at] == '\n') return std::nullopt;
      }
      if (at >= text.size()) return std::nullopt;
    }
    ++at;
  }
  return std::nullopt;
}

bool is_directive_word(std::string_view word) {
  return word == "import" || word == "export" || word == "part" || word == "library";
}

}  // namespace

std::optional<std::size_t> dart_head_size(std::string_view text) {
  std::size_t at = 0;
  if (text.starts_with("#!")) {
    const std::size_t end = text.find('\n');
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  while (true) {
    std::optional<std::size_t> next = skip_space_and_comments(text, at, true);
    if (!next) return std::nullopt;
    at = *next;
    if (at >= text.size()) return text.size();
    std::size_t end = at;
    while (end < text.size() && is_word_byte(text[end])) ++end;
    if (!is_directive_word(text.substr(at, end - at))) {
      // The head ends with the line before: a reference keeps its whole line.
      const std::size_t line_start = text.rfind('\n', at == 0 ? 0 : at - 1);
      const std::size_t start = line_start == std::string_view::npos || at == 0 ? 0 : line_start + 1;
      if (text.substr(start, at - start).find_first_not_of(" \t\r\f\v") != std::string_view::npos) {
        return std::nullopt;
      }
      return start;
    }
    std::optional<std::size_t> after = directive_end(text, end);
    if (!after) return std::nullopt;
    at = *after;
  }
}

std::optional<UriOccurrences> read_dart_head_uris(std::string_view text) {
  std::optional<std::size_t> size = dart_head_size(text);
  if (!size) return std::nullopt;
  const std::string_view head = text.substr(0, *size);
  const std::string_view rest = text.substr(*size);
  if (may_hold_directive(rest, "import") || may_hold_directive(rest, "export") || may_hold_directive(rest, "part")) {
    return std::nullopt;
  }
  std::optional<Tree> tree = parse_source(tree_sitter_dart(), head);
  if (!tree || tree->has_error()) return std::nullopt;
  // The head's own parse is read: the same tree a parse of the head alone gives.
  return read_dart_tree_uris(*tree, head);
}

}  // namespace velkor::scanner::dart
