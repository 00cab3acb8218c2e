#include "scanner/common/text_helpers.h"

#include "model/unicode_text.h"

namespace velkor::scanner {

std::string_view str_trim(std::string_view text) { return trim_unicode_white_space(text); }

// Quotes and the single characters below are ASCII, so trimming them byte
// by byte never splits a UTF-8 sequence (no continuation or lead byte is
// below 0x80).
std::string_view strip_quotes(std::string_view text) {
  const std::size_t start = text.find_first_not_of("'\"");
  if (start == std::string_view::npos) return text.substr(text.size());
  const std::size_t end = text.find_last_not_of("'\"");
  return text.substr(start, end - start + 1);
}

std::string_view str_trim_matches_char(std::string_view text, char c) {
  return str_trim_end_matches(str_trim_start_matches_char(text, c), std::string_view(&c, 1));
}

std::string_view str_trim_end_matches(std::string_view text, std::string_view suffix) {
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

}  // namespace velkor::scanner
