#include "model/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// Each byte sequence as the decoder sees it at offset 0: the length of the
// well-formed sequence there (0 for none), the maximal invalid subpart when
// there is none, and the code point that decode_utf8_at gives.
TEST(Utf8Sequence, LengthsAndCodePointsAtTheBoundaries) {
  struct Case {
    std::string bytes;
    std::size_t length;
    std::size_t invalid_length;
    char32_t code_point;
  };
  const Case cases[] = {
      {"A", 1, 1, U'A'},
      {std::string("\0", 1), 1, 1, 0},
      {"\x7F", 1, 1, 0x7F},
      {"\xC2\x80", 2, 1, 0x80},
      {"\xDF\xBF", 2, 1, 0x7FF},
      {"\xE0\xA0\x80", 3, 1, 0x800},
      {"\xED\x9F\xBF", 3, 1, 0xD7FF},
      {"\xEF\xBF\xBD", 3, 1, 0xFFFD},  // a real U+FFFD is three bytes long
      {"\xF0\x90\x80\x80", 4, 1, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 1, 0x10FFFF},
      {"\x80", 0, 1, 0xFFFD},              // stray continuation byte
      {"\xC0\xAF", 0, 1, 0xFFFD},          // overlong '/'
      {"\xC1\xBF", 0, 1, 0xFFFD},
      {"\xE0\x9F\xBF", 0, 1, 0xFFFD},      // overlong U+07FF
      {"\xED\xA0\x80", 0, 1, 0xFFFD},      // surrogate U+D800
      {"\xF0\x8F\xBF\xBF", 0, 1, 0xFFFD},  // overlong U+FFFF
      {"\xF4\x90\x80\x80", 0, 1, 0xFFFD},  // U+110000
      {"\xF5\x80\x80\x80", 0, 1, 0xFFFD},
      {"\xFF", 0, 1, 0xFFFD},
      {"\xC3", 0, 1, 0xFFFD},              // cut off at the end
      {"\xE2\x82", 0, 2, 0xFFFD},
      {"\xE2\x82x", 0, 2, 0xFFFD},         // cut off by an ASCII byte
      {"\xF0\x9F\x98", 0, 3, 0xFFFD},
      {"\xF0\x9F\x98\x41", 0, 3, 0xFFFD},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.bytes);
    EXPECT_EQ(utf8_sequence_length_at(c.bytes, 0), c.length) << shown;
    if (c.length == 0) {
      EXPECT_EQ(invalid_utf8_length_at(c.bytes, 0), c.invalid_length) << shown;
    }
    std::size_t pos = 0;
    EXPECT_EQ(decode_utf8_at(c.bytes, pos), c.code_point) << shown;
    EXPECT_EQ(pos, c.length == 0 ? 1 : c.length) << shown;  // an invalid byte is skipped alone
  }
}

TEST(Utf8Sequence, ReadsAtTheGivenOffset) {
  const std::string text = "a\xC3\xA9\xE2\x82";
  EXPECT_EQ(utf8_sequence_length_at(text, 1), 2u);
  EXPECT_EQ(utf8_sequence_length_at(text, 2), 0u);  // inside the é
  EXPECT_EQ(utf8_sequence_length_at(text, 3), 0u);
  EXPECT_EQ(invalid_utf8_length_at(text, 3), 2u);
  std::size_t pos = 1;
  EXPECT_EQ(decode_utf8_at(text, pos), U'\u00E9');
  EXPECT_EQ(pos, 3u);
}

TEST(AppendUtf8, EncodesEveryLengthAndDecodesBack) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {0, std::string("\0", 1)},      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},             {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},        {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},  {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.bytes) << static_cast<unsigned long>(c.code_point);
    std::size_t pos = 1;
    EXPECT_EQ(decode_utf8_at(out, pos), c.code_point);
    EXPECT_EQ(pos, out.size());
  }
}

// lossy_utf8 replaces byte by byte, so its result is valid and as long in
// characters as the input has bytes that are not part of a character.
TEST(LossyUtf8, ReplacesEachBadByteAndAgreesWithTheCheck) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  const std::string& r = kReplacement;
  const Case cases[] = {
      {"", ""},
      {"plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r + r},  // one replacement per byte, not per cut-off sequence
      {"\xE2\x82" "x", r + r + "x"},
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xC3\xA9\x80\xC3\xA9", "\xC3\xA9" + r + "\xC3\xA9"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.bytes);
    EXPECT_EQ(lossy_utf8(c.bytes), c.want) << shown;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.want) << shown;
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.bytes))) << shown;
  }
}

}  // namespace
}  // namespace velkor
