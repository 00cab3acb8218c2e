#include "model/text_split.h"

#include <gtest/gtest.h>

#include "model/unicode_text.h"

namespace velkor {
namespace {

TEST(CollectSplitSegments, KeepsEmptyPieces) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ((V{"a", "", "b"}), collect_split_segments("a::::b", "::"));
  EXPECT_EQ((V{""}), collect_split_segments("", "::"));
  EXPECT_EQ((V{"", "a", ""}), collect_split_segments("::a::", "::"));
  EXPECT_EQ((V{"a", ":b"}), collect_split_segments("a:::b", "::"));
}

TEST(CollectTrimmedParts, TrimsUnicodeWhiteSpaceAndDropsEmpty) {
  using V = std::vector<std::string>;
  EXPECT_EQ((V{"a", "b"}), collect_trimmed_parts(" a :: \t ::b ", "::"));
  EXPECT_EQ((V{}), collect_trimmed_parts(" :: ", "::"));
  // A zero-width space is no white space; U+2028 is.
  EXPECT_EQ((V{"\xE2\x80\x8Bx", "y"}), collect_trimmed_parts("\xE2\x80\x8Bx,\xE2\x80\xA8y", ","));
}

TEST(TrimUnicodeWhiteSpace, BothEndsWholeCharacters) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"\xC2\xA0x y\xE3\x80\x80", "x y"},          // U+00A0 and U+3000
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},          // U+200B stays
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},          // U+FEFF stays
      {"\xE1\xA0\x8Ex\xE1\xA0\x8E", "\xE1\xA0\x8Ex\xE1\xA0\x8E"},  // U+180E stays
      {"", ""},
      {"\t\r\n \x0B\x0C", ""},
      {"x\xC2", "x\xC2"},        // a cut-off sequence is no white space
      {"\xA0x\x85", "\xA0x\x85"},  // nor are stray continuation bytes
      {"\xC2\x85x\xE2\x80\xAF", "x"},  // U+0085 and U+202F
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, trim_unicode_white_space(c.in)) << c.in;
}

}  // namespace
}  // namespace velkor
