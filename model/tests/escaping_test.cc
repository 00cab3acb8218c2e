/*
 * Pins down the exact output of five text escapers and of the predicate that tells which code
 * points need a control escape. Tables of input and expected text cover single functions, and one
 * shared text is run through all five to show where they part. They differ in whether they add
 * quotes, how they write control characters, which characters past ASCII they escape, and whether
 * bytes that are not UTF-8 are kept or replaced.
 */
#include "model/escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor {
namespace {

TEST(DebugQuoted, EscapesQuotesBackslashesAndControls) {
  struct Case {
    std::string text;
    std::string want;
  };
  // A text holding NUL is built with an explicit length, because construction from a bare literal
  // would stop at the NUL and test an empty or shortened string.
  const Case cases[] = {
      {"", "\"\""},
      {"Models", "\"Models\""},
      {"ab\"c", "\"ab\\\"c\""},
      {"a\\b", "\"a\\\\b\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\0", 1), "\"\\0\""},
      {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
      {"caf\xC3\xA9 \xFF", "\"caf\xC3\xA9 \xFF\""},  // other bytes pass through untouched
  };
  // PrintToString keeps control bytes readable in the failure message.
  for (const Case& c : cases) EXPECT_EQ(debug_quoted(c.text), c.want) << ::testing::PrintToString(c.text);
}

TEST(EscapeControlCharacters, KeepsOrdinaryTextAndEscapesWhatBreaksALine) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"util::db", "util::db"},
      {"caf\xC3\xA9 \xE2\x86\x92 \xE2\x80\x94 \xC2\xA0", "caf\xC3\xA9 \xE2\x86\x92 \xE2\x80\x94 \xC2\xA0"},
      {"a\\n\"b`", "a\\n\"b`"},            // a backslash, quotes and backquotes stay
      {"a\xFF\xE2\x80", "a\xFF\xE2\x80"},  // bytes that are not UTF-8 stay
      {"util\n\n## Cycles", "util\\n\\n## Cycles"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("a\0b", 3), "a\\0b"},
      {"\x01\x0b\x0c\x1b\x7f", "\\u{1}\\u{b}\\u{c}\\u{1b}\\u{7f}"},
      {"a\xC2\x85 b\xC2\x9F", "a\\u{85} b\\u{9f}"},  // NEL and the other C1 controls
      {"a\xE2\x80\xA8 b\xE2\x80\xA9", "a\\u{2028} b\\u{2029}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_control_characters(c.text), c.want) << ::testing::PrintToString(c.text);
  }
}

// The length 23 counts the bytes of the literal, NUL included, and must be changed along with the
// text.
TEST(Escapers, EachDiffersFromTheOthersOnlyWhereItsNameSays) {
  // One text with what sets them apart: a quote and a backslash, a line
  // feed, ESC, NUL, backspace, DEL, NEL (U+0085), U+2028, a stray byte and
  // ordinary non-ASCII text.
  const std::string text("a\"\\\n\x1b\0\b\x7f \xC2\x85 \xE2\x80\xA8 \xFF caf\xC3\xA9", 23);
  EXPECT_EQ(debug_quoted(text), "\"a\\\"\\\\\\n\\u{1b}\\0\\u{8}\\u{7f} \xC2\x85 \xE2\x80\xA8 \xFF caf\xC3\xA9\"");
  // Differs from debug_quoted only in the stray byte 0xFF, which becomes U+FFFD.
  EXPECT_EQ(lossy_debug_quoted(text),
            "\"a\\\"\\\\\\n\\u{1b}\\0\\u{8}\\u{7f} \xC2\x85 \xE2\x80\xA8 \xEF\xBF\xBD caf\xC3\xA9\"");
  // NEL is escaped here, but U+2028 and the stray byte stay as they are.
  EXPECT_EQ(c1_debug_quoted(text), "\"a\\\"\\\\\\n\\u{1b}\\0\\u{8}\\u{7f} \\u{85} \xE2\x80\xA8 \xFF caf\xC3\xA9\"");
  // No surrounding quotes, and the quote and backslash stay bare, so the result is not reversible:
  // a backslash before an n may be original text or an escaped line feed.
  EXPECT_EQ(escape_control_characters(text), "a\"\\\\n\\u{1b}\\0\\u{8}\\u{7f} \\u{85} \\u{2028} \xFF caf\xC3\xA9");
  // Control characters without a short form take four upper-case hex digits instead of braces, and
  // the stray byte is replaced as in the lossy variant.
  EXPECT_EQ(toml_quoted(text),
            "\"a\\\"\\\\\\n\\u001B\\u0000\\b\\u007F \xC2\x85 \xE2\x80\xA8 \xEF\xBF\xBD caf\xC3\xA9\"");
}

TEST(Escapers, OrdinaryTextComesBackAsItIs) {
  // The last text is a real U+FFFD, which is valid UTF-8 and so passes the replacing escapers
  // unchanged.
  for (const std::string text : {"", "util::db", "caf\xC3\xA9 \xE2\x86\x92 \xE2\x80\x94", "\xEF\xBF\xBD"}) {
    EXPECT_EQ(escape_control_characters(text), text);
    EXPECT_EQ(debug_quoted(text), "\"" + text + "\"");
    EXPECT_EQ(lossy_debug_quoted(text), "\"" + text + "\"");
    EXPECT_EQ(c1_debug_quoted(text), "\"" + text + "\"");
    EXPECT_EQ(toml_quoted(text), "\"" + text + "\"");
  }
}

TEST(Escapers, TomlQuotedWritesTomlEscapes) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001F\\u007F\""},
      {"a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},  // one U+FFFD per byte that starts no sequence
      {"\xC2\x85\xE2\x80\xA8", "\"\xC2\x85\xE2\x80\xA8\""},
  };
  for (const Case& c : cases) EXPECT_EQ(toml_quoted(c.text), c.want) << ::testing::PrintToString(c.text);
}

// The values sit on both sides of each range edge: 0x1F and 0x20, 0x7E and 0x7F, 0x9F and 0xA0,
// 0x2027 and 0x2028, 0x2029 and 0x202A. The quote 0x22 and backslash 0x5C are in the refused list
// because escape_control_characters leaves them alone.
TEST(Escapers, NeedsControlEscapeNamesWhatEscapeControlCharactersEscapes) {
  for (char32_t cp : {0x00u, 0x0Au, 0x1Fu, 0x7Fu, 0x80u, 0x85u, 0x9Fu, 0x2028u, 0x2029u}) {
    EXPECT_TRUE(needs_control_escape(cp)) << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {0x20u, 0x22u, 0x5Cu, 0x7Eu, 0xA0u, 0xFFFDu, 0x2027u, 0x202Au}) {
    EXPECT_FALSE(needs_control_escape(cp)) << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace velkor
