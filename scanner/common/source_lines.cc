/*
 * Cuts a text once into views of its lines, from which the queries are answered, so the text must
 * outlive the object.
 */
#include "scanner/common/source_lines.h"

#include "scanner/common/text_helpers.h"

namespace velkor::scanner {

SourceLines::SourceLines(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines_.push_back(line);
    // Without a further line feed this is one past the size, which ends the loop.
    start = end + 1;
  }
}

std::string_view SourceLines::trimmed(std::size_t row) const {
  return row < lines_.size() ? str_trim(lines_[row]) : std::string_view();
}

std::uint64_t SourceLines::nonblank_count() const {
  std::uint64_t count = 0;
  for (std::string_view line : lines_) {
    if (!str_trim(line).empty()) ++count;
  }
  return count;
}

}  // namespace velkor::scanner
