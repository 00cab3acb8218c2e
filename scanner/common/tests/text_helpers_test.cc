/*
 * Checks the text helpers against small literal inputs: by byte offset where a helper moves
 * through a text, by the resulting view where it cuts one. The skipping and line-splitting tests
 * run tables of cases and print the input that failed, while the others call the helper directly.
 * The tests share no state, so a case can be added or moved without touching another.
 */
#include "scanner/common/text_helpers.h"

#include <gtest/gtest.h>

#include <optional>

#include <utility>
#include <vector>

namespace velkor::scanner {
namespace {

TEST(SkipSpaceAndComments, StopsAtTheFirstTokenOrGivesUpOnAnOpenComment) {
  struct Case {
    std::string_view text;
    bool nested;
    std::optional<std::size_t> end;
  };
  // Ends are byte offsets. In the unnested double comment the first closing mark ends at byte 10
  // and the space there is skipped as well, which gives 11, the x. With nesting the second closing
  // mark ends the outer level, which gives 15. A lone slash opens nothing, so the position stays
  // 0.
  const Case cases[] = {
      {"x", false, 0},
      {" \t\r\n\f\vx", false, 6},
      {"// a\n  x", false, 7},
      {"// no line end", false, 14},
      {"/* a */x", false, 7},
      {"/* /* a */ x */", false, 11},   // not nested: the first */ closes
      {"/* /* a */ x */y", true, 15},   // nested: it takes both
      {"/* /* a */", true, std::nullopt},
      {"/* open", false, std::nullopt},
      {"/", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skip_space_and_comments(c.text, 0, c.nested), c.end) << c.text << " nested=" << c.nested;
  }
}

TEST(StrTrim, UnicodeWhiteSpaceOnly) {
  EXPECT_EQ("x", str_trim("\xC2\xA0x\xE3\x80\x80"));
  EXPECT_EQ("\xE2\x80\x8Bx", str_trim("\xE2\x80\x8Bx "));
  EXPECT_EQ("\xEF\xBB\xBFx", str_trim("\xEF\xBB\xBFx"));
  EXPECT_EQ("", str_trim(""));
  EXPECT_EQ("", str_trim("\t\n\r\n\t"));
  // The result is a view into the input.
  const std::string_view text = "  a b  ";
  EXPECT_EQ(text.data() + 2, str_trim(text).data());
}

TEST(TrimmedLines, SplitAtLineFeedsEachTrimmed) {
  using Lines = std::vector<std::string_view>;
  const std::pair<std::string_view, Lines> cases[] = {
      {"", {""}},
      {"a\r\n  b \n", {"a", "b", ""}},     // the line feed at the end leaves an empty last line
      {"\xC2\xA0x\r\n\ty", {"x", "y"}},  // Unicode white space goes too
      {"a\rb", {"a\rb"}},                  // a lone carriage return splits nothing
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(lines, trimmed_lines(text)) << text;
}

TEST(StripQuotes, AnyMixFromBothEnds) {
  EXPECT_EQ("package:a/b.dart", strip_quotes("''package:a/b.dart\""));
  EXPECT_EQ("", strip_quotes("'\"'\"'"));
  EXPECT_EQ("a'b", strip_quotes("\"a'b'"));
  EXPECT_EQ("", strip_quotes(""));
}

TEST(StrTrimMatchesChar, DoubleQuoteThenApostrophe) {
  auto both = [](std::string_view t) { return str_trim_matches_char(str_trim_matches_char(t, '"'), '\''); };
  // The outer double quotes go first, which bares the apostrophes for the second pass; the order
  // of the two calls decides the result.
  EXPECT_EQ("lib", both("\"'lib'\""));
  // Apostrophes around double quotes: the double quotes stay.
  EXPECT_EQ("\"lib\"", both("'\"lib\"'"));
  EXPECT_EQ("x", str_trim_matches_char("\"\"x\"", '"'));
  EXPECT_EQ("", str_trim_matches_char("\"\"\"", '"'));
}

TEST(StrTrimEndMatches, WholeRepeatedSuffixes) {
  EXPECT_EQ("a", str_trim_end_matches("a.dart.dart", ".dart"));
  EXPECT_EQ("a.dar", str_trim_end_matches("a.dar", ".dart"));
  EXPECT_EQ("crate::mod", str_trim_end_matches("crate::mod::::", "::"));
  // One pair of the three colons goes. The rest ends in "b:", which is not the suffix, so the odd
  // colon stays.
  EXPECT_EQ("a::b:", str_trim_end_matches("a::b:::", "::"));
  EXPECT_EQ("", str_trim_end_matches(".dart", ".dart"));
}

TEST(StrTrimStartMatchesChar, RepeatedPrefix) {
  EXPECT_EQ("pkg.mod", str_trim_start_matches_char("..pkg.mod", '.'));
  EXPECT_EQ("", str_trim_start_matches_char("...", '.'));
  EXPECT_EQ("a.", str_trim_start_matches_char("a.", '.'));
}

TEST(StrIncludes, CaseMattersAndLongerPatternsNeverMatch) {
  EXPECT_TRUE(str_includes("testImplementation", "test"));
  EXPECT_FALSE(str_includes("testImplementation", "Test"));
  EXPECT_TRUE(str_includes("androidTestImplementation", "Test"));
  EXPECT_FALSE(str_includes("androidTestImplementation", "test"));
  EXPECT_TRUE(str_includes("spring-boot-starter-parent", "starter-parent"));
  EXPECT_FALSE(str_includes("st", "starter"));
}

}  // namespace
}  // namespace velkor::scanner
