#pragma once
// A source text as lines, the way the scanners number them: split at "\n",
// a "\r" before it dropped; a last line without a line feed counts, a line
// feed at the very end starts no further line.
//   "a\r\n\n  b" -> ["a", "", "  b"];  "a\n" -> ["a"]

#include <cstdint>
#include <string_view>
#include <vector>

namespace velkor::scanner {

class SourceLines {
 public:
  explicit SourceLines(std::string_view text);

  std::size_t size() const { return lines_.size(); }
  // Line `row` (0-based) trimmed of Unicode white space; empty past the end.
  std::string_view trimmed(std::size_t row) const;
  const std::vector<std::string_view>& lines() const { return lines_; }
  // The lines that are not empty once trimmed.
  std::uint64_t nonblank_count() const;

 private:
  std::vector<std::string_view> lines_;  // views into the text
};

}  // namespace velkor::scanner
