#pragma once
// The text operations the language scanners cut values out with. They work
// on UTF-8 by whole characters and return views into their input: nothing is
// copied, so a caller that keeps a result copies it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::scanner {

// Removes leading and trailing characters with the Unicode White_Space
// property (U+00A0 and U+3000 go, U+200B and U+FEFF stay).
std::string_view str_trim(std::string_view text);

// Removes every leading and trailing ' and ", in any mix and number.
//   strip_quotes("''package:a/b.dart\"") -> "package:a/b.dart"
std::string_view strip_quotes(std::string_view text);

// Removes every leading and trailing `c`.
std::string_view str_trim_matches_char(std::string_view text, char c);

// Removes whole occurrences of `suffix` from the end, as long as they repeat.
//   str_trim_end_matches("a.dart.dart", ".dart") -> "a";  ("a.dar" stays)
std::string_view str_trim_end_matches(std::string_view text, std::string_view suffix);

// Removes `c` from the start as long as the text starts with it.
std::string_view str_trim_start_matches_char(std::string_view text, char c);

// The lines of `text`, split at "\n", a "\r" before it dropped, each
// trimmed as str_trim does. A text ending in "\n" ends with an empty line.
std::vector<std::string_view> trimmed_lines(std::string_view text);

// Whether `pattern` occurs in `text` as a contiguous byte sequence; case
// matters.
bool str_includes(std::string_view text, std::string_view pattern);

// The evidence text a reference keeps: the source lines of its statement,
// as written, unless they are longer than kEvidenceTextLimit bytes (many
// statements on one line, minified code); then the statement's own text,
// itself cut to the limit (at a character boundary, with "…") when it is
// longer. Every reference of a line keeps its own copy, so without the bound
// a line of n imports would cost n times its length.
inline constexpr std::size_t kEvidenceTextLimit = 1024;
std::string evidence_text(std::string_view lines, std::string_view statement);

// Whether `c` is ASCII white space: space, tab, line feed, carriage return,
// form feed or vertical tab.
bool is_ascii_space(char c);

// The position after the ASCII white space, `//` line comments and `/* */`
// block comments that start at `at` (`at` itself when none does); nothing
// for a block comment left open. With `nested`, a `/*` inside a block
// comment opens one more level, as in languages whose block comments nest.
std::optional<std::size_t> skip_space_and_comments(std::string_view text, std::size_t at, bool nested);

// `text` with every occurrence of `from` replaced by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace velkor::scanner
