/*
 * Cuts, splits, replaces and skips text for the language scanners. The trimming functions narrow a
 * view and return it, so their results live only as long as the input, while replace_all and
 * evidence_text build new strings. All of them work from their arguments alone and keep no state.
 */
#include "scanner/common/text_helpers.h"

#include "model/unicode_text.h"

namespace velkor::scanner {

std::string_view str_trim(std::string_view text) { return trim_unicode_white_space(text); }

// Quotes and the single characters below are ASCII, so trimming them byte
// by byte never splits a UTF-8 sequence (no continuation or lead byte is
// below 0x80).
std::string_view strip_quotes(std::string_view text) {
  const std::size_t start = text.find_first_not_of("'\"");
  // Nothing but quotes, or no text at all: the result is an empty view at the end of the input,
  // still pointing into it.
  if (start == std::string_view::npos) return text.substr(text.size());
  const std::size_t end = text.find_last_not_of("'\"");
  return text.substr(start, end - start + 1);
}

std::string_view str_trim_matches_char(std::string_view text, char c) {
  // The one-character view points at the parameter c, which lives until this call returns. The
  // result refers to text alone, so it does not dangle.
  return str_trim_end_matches(str_trim_start_matches_char(text, c), std::string_view(&c, 1));
}

std::string_view str_trim_end_matches(std::string_view text, std::string_view suffix) {
  // Every text ends with the empty suffix, and removing it shortens nothing, so the loop below
  // would not end.
  if (suffix.empty()) return text;
  while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return text;
}

std::string_view str_trim_start_matches_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}

bool str_includes(std::string_view text, std::string_view pattern) {
  return text.find(pattern) != std::string_view::npos;
}

std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The bound includes text.size(), so an empty text gives one empty line and "a\n" gives "a" and
  // then an empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(str_trim(line));
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    // The search goes on behind the match in the input, so inserted text is not searched again:
    // "aaa" with "aa" replaced by "b" gives "ba".
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string evidence_text(std::string_view lines, std::string_view statement) {
  if (lines.size() <= kEvidenceTextLimit) return std::string(lines);
  if (statement.size() <= kEvidenceTextLimit) return std::string(statement);
  // The statement is longer than the limit here, so reading the byte at cut is in range. The
  // ellipsis comes on top of the cut and adds three bytes.
  std::size_t cut = kEvidenceTextLimit;
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(statement[cut]) & 0xC0) == 0x80) --cut;
  return std::string(statement.substr(0, cut)) + "\u2026";
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<std::size_t> skip_space_and_comments(std::string_view text, std::size_t at, bool nested) {
  while (at < text.size()) {
    if (is_ascii_space(text[at])) {
      ++at;
    } else if (text.substr(at, 2) == "//") {
      const std::size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else if (text.substr(at, 2) == "/*") {
      std::size_t depth = 0;
      do {
        // Both marks are two bytes long, so fewer than two bytes left means the comment cannot
        // close.
        if (at + 1 >= text.size()) return std::nullopt;
        // Without nesting only the first opening mark counts; later ones are passed over as
        // comment text. Stepping over both bytes keeps the star from also serving as the start of
        // a closing mark.
        if (text[at] == '/' && text[at + 1] == '*' && (nested || depth == 0)) {
          ++depth;
          at += 2;
        } else if (text[at] == '*' && text[at + 1] == '/') {
          --depth;
          at += 2;
        } else {
          ++at;
        }
      } while (depth > 0);
    } else {
      return at;
    }
  }
  return at;
}

}  // namespace velkor::scanner
