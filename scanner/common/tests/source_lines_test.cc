// Line splitting and non-blank counts of source texts.

#include <gtest/gtest.h>

#include "scanner/common/source_lines.h"

namespace velkor::scanner {
namespace {

TEST(SourceLines, SplitsAtLineFeedsAndCountsNonBlankLines) {
  struct Case {
    const char* text;
    std::size_t lines;
    std::uint64_t nonblank;
  };
  // A final line feed starts no further line, so "a\n" and "a" both count one. In the fourth case
  // the lines are "a", an empty one, one of spaces and a tab, and "b": four lines, two nonblank.
  const Case cases[] = {
      {"", 0, 0},
      {"a\n", 1, 1},
      {"a", 1, 1},
      {"a\r\n\n  \t\nb", 4, 2},
      {"\n\n", 2, 0},
      {"// comment\n\xC2\xA0\n", 2, 1},  // a no-break space alone is blank
  };
  for (const Case& c : cases) {
    SourceLines lines(c.text);
    EXPECT_EQ(lines.size(), c.lines) << c.text;
    EXPECT_EQ(lines.nonblank_count(), c.nonblank) << c.text;
  }
}

TEST(SourceLines, TrimmedLineOrEmptyPastTheEnd) {
  SourceLines lines("import 'a.x';\r\n  part 'b.x';  \n");
  EXPECT_EQ(lines.trimmed(0), "import 'a.x';");
  EXPECT_EQ(lines.trimmed(1), "part 'b.x';");
  // The text has two lines, so index 2 is already past the end.
  EXPECT_EQ(lines.trimmed(2), "");
}

}  // namespace
}  // namespace velkor::scanner
