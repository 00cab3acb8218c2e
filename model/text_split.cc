/*
 * Splits text at a literal separator, scanning left to right without overlap; the trimming variant
 * filters the pieces of the plain one.
 */
#include "model/text_split.h"

#include "model/unicode_text.h"

namespace velkor {

std::vector<std::string_view> collect_split_segments(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  // Without this exit the loop would not end, since an empty separator is found at `start` again
  // and again.
  if (separator.empty()) {
    out.push_back(text);
    return out;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::vector<std::string> collect_trimmed_parts(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  for (std::string_view piece : collect_split_segments(text, separator)) {
    std::string_view trimmed = trim_unicode_white_space(piece);
    // Copied, so the result outlives `text`.
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

}  // namespace velkor
