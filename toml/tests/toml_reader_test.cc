/*
 * Feeds short TOML texts to the reader and checks the tree of values, or the message and byte
 * offset of the error, that comes back. Accepted texts go through a helper that reports a parse
 * error and lets the test go on, and single values sit under the key `v`, where a second helper
 * fetches them. Refused texts call the parser directly, because there the error itself is the
 * result. The nesting test builds its texts by repetition, so the expected offsets are written as
 * sums that follow the text's construction.
 */
#include "toml/toml_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velkor::toml {
namespace {

// A refused text is reported with its message and gives a default Value, so the caller's own
// checks still run and the remaining rows of a table are still tried.
Value parse_ok(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.ok()) << text << "\n -> " << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : Value();
}

// The value under the root key "v".
const Value& v_of(const Value& root) {
  static const Value kMissing(Kind::Boolean);
  const Value* v = root.find("v");
  EXPECT_NE(v, nullptr);
  return v != nullptr ? *v : kMissing;
}

TEST(TomlParse, Strings) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Pairs that look alike differ in what they test: the fourth has a CRLF after the opening quotes
  // and a backslash that swallows a line break with its blanks; the fifth ends in five quotes, of
  // which two are content; the seventh opens with four single quotes, the last being content.
  const Case cases[] = {
      {R"(v = "a\tb\n\"q\" \\ \u00e9 \U0001F600 \e \x41")", "a\tb\n\"q\" \\ \xc3\xa9 \xf0\x9f\x98\x80 \x1b A"},
      {"v = 'C:\\path\\no escapes'", "C:\\path\\no escapes"},
      {"v = \"\"\"\nline one\nline two\"\"\"", "line one\nline two"},
      {"v = \"\"\"\r\nfolded \\\n    together\"\"\"", "folded together"},
      {"v = \"\"\"two quotes \"\"\"\"\"", "two quotes \"\""},
      {"v = '''\nraw \\n kept'''", "raw \\n kept"},
      {"v = ''''quoted' '''", "'quoted' "},
      {"v = \"\"", ""},
  };
  for (const Case& c : cases) {
    // The tree needs a name here: v_of returns a reference into it, which must stay valid for the
    // checks below.
    const Value root = parse_ok(c.text);
    const Value& v = v_of(root);
    EXPECT_EQ(v.kind, Kind::String) << c.text;
    EXPECT_EQ(v.string, c.want) << c.text;
  }
}

TEST(TomlParse, Numbers) {
  struct Case {
    const char* text;
    const char* decimal;  // of the integer
  };
  // The last two rows stand on limits: -9223372036854775808 is the lowest signed 64-bit value, and
  // the 39-digit number is 2^128 - 1, the largest magnitude that can be held. `-0` comes out as
  // `0`.
  const Case ints[] = {
      {"v = 42", "42"},           {"v = +17", "17"},       {"v = -0", "0"},
      {"v = 1_000_000", "1000000"}, {"v = 0xDEAD_beef", "3735928559"}, {"v = 0o755", "493"},
      {"v = 0b1101", "13"},       {"v = -9223372036854775808", "-9223372036854775808"},
      {"v = 340282366920938463463374607431768211455", "340282366920938463463374607431768211455"},
  };
  for (const Case& c : ints) {
    const Value root = parse_ok(c.text);
    ASSERT_EQ(v_of(root).kind, Kind::Integer) << c.text;
    EXPECT_EQ(v_of(root).integer.decimal(), c.decimal) << c.text;
    EXPECT_FALSE(v_of(root).integer.overflow) << c.text;
  }
  // Beyond 128 bits the value is kept but flagged.
  EXPECT_TRUE(v_of(parse_ok("v = 1234567890123456789012345678901234567890")).integer.overflow);
  // A negative number stops at 2^127 although the magnitude field could hold more: the first text
  // is one past that limit, the second exactly on it.
  EXPECT_TRUE(v_of(parse_ok("v = -170141183460469231731687303715884105729")).integer.overflow);
  EXPECT_FALSE(v_of(parse_ok("v = -170141183460469231731687303715884105728")).integer.overflow);

  struct Float {
    const char* text;
    double want;
  };
  // 1e-400 is too small for a double and reads as zero without the overflow flag, while 1e400
  // below sets it.
  const Float floats[] = {
      {"v = 1.5", 1.5}, {"v = -0.25e2", -25}, {"v = 6e-1", 0.6}, {"v = 1_0.0_1", 10.01}, {"v = 1e-400", 0.0},
  };
  for (const Float& f : floats) {
    const Value root = parse_ok(f.text);
    ASSERT_EQ(v_of(root).kind, Kind::Float) << f.text;
    EXPECT_DOUBLE_EQ(v_of(root).floating, f.want) << f.text;
    EXPECT_FALSE(v_of(root).float_overflow) << f.text;
  }
  EXPECT_TRUE(v_of(parse_ok("v = 1e400")).float_overflow);
  EXPECT_TRUE(std::isinf(v_of(parse_ok("v = -inf")).floating));
  EXPECT_TRUE(std::isnan(v_of(parse_ok("v = nan")).floating));
  EXPECT_EQ(v_of(parse_ok("v = true")).kind, Kind::Boolean);
}

TEST(TomlParse, DatetimesAreNormalisedText) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Each row shows one normalisation: a blank or small `t` becomes `T`, missing seconds become
  // `:00`, `.500` shrinks to `.5`, a fraction is cut to nine digits, and a zero offset is written
  // with a plus. The last row also needs 2000 to be a leap year.
  const Case cases[] = {
      {"v = 1979-05-27T07:32:00Z", "1979-05-27T07:32:00Z"},
      {"v = 1979-05-27 07:32:00.500-07:00", "1979-05-27T07:32:00.5-07:00"},
      {"v = 1979-05-27t07:32z", "1979-05-27T07:32:00Z"},
      {"v = 1979-05-27", "1979-05-27"},
      {"v = 07:32:00.999999999999", "07:32:00.999999999"},
      {"v = 2000-02-29T00:00:00-00:00", "2000-02-29T00:00:00+00:00"},
  };
  for (const Case& c : cases) {
    const Value root = parse_ok(c.text);
    EXPECT_EQ(v_of(root).kind, Kind::Datetime) << c.text;
    EXPECT_EQ(v_of(root).string, c.want) << c.text;
  }
}

TEST(TomlParse, TablesInEveryForm) {
  const Value root = parse_ok(
      "# leading comment\n"
      "top = 1\n"
      "a.b.c = 2   # dotted\n"
      "a.b.d = 3\n"
      "inline = { x = 1, y.z = [1, 2,], }\n"
      "multi = {\n  k = 'v', # TOML 1.1\n}\n"
      "[t]\n"
      "k = 'v'\n"
      "[t.sub]\n"
      "[[arr]]\n"
      "n = 1\n"
      "[arr.inner]\n"
      "m = 2\n"
      "[[arr]]\n"
      "n = 2\n"
      "[\"quoted key\".'lit']\n");
  EXPECT_EQ(root.find("a")->find("b")->find("d")->integer.decimal(), "3");
  EXPECT_EQ(root.find("inline")->find("y")->find("z")->array.size(), 2u);
  EXPECT_EQ(root.find("multi")->find("k")->string, "v");
  const Value* arr = root.find("arr");
  ASSERT_NE(arr, nullptr);
  ASSERT_EQ(arr->array.size(), 2u);
  // `[arr.inner]` belongs to the element that was last when the header was read, so the first
  // element has it and the second, opened later, does not.
  EXPECT_EQ(arr->array[0].find("inner")->find("m")->integer.decimal(), "2");
  EXPECT_EQ(arr->array[1].find("inner"), nullptr);
  EXPECT_NE(root.find("quoted key")->find("lit"), nullptr);
  // Keys are ordered by their bytes, not by the document.
  std::string keys;
  for (const auto& [k, v] : root.table) keys += k + ",";
  EXPECT_EQ(keys, "a,arr,inline,multi,quoted key,t,top,");
  // A header table records the header's span.
  const Value* t = root.find("t");
  // `[t]` is three bytes long; the later `[t.sub]` passes through the table and leaves its span
  // alone.
  EXPECT_EQ(t->span.end - t->span.begin, 3u);
}

TEST(TomlParse, RefusesBrokenDocuments) {
  struct Case {
    const char* text;
    const char* message;
    std::size_t at;  // where the span starts
  };
  // The duplicate rows each hit another rule about who may reopen a table: an explicit header may
  // not be repeated, an inline table is closed to headers and dotted keys, a table made by a
  // header's prefix is closed to dotted keys, one made by a dotted key cannot get its own header,
  // and a plain array takes no `[[a]]`. The offset is that of the later key.
  const Case cases[] = {
      {"a = 1\na = 2", "duplicate key `a`", 6},
      {"[a]\n[a]", "duplicate key `a`", 5},
      {"a = {}\n[a.b]", "duplicate key `a`", 8},
      {"a = { b = 1 }\na.c = 2", "duplicate key `a`", 14},
      {"[a.b.c]\n[a]\nb.d = 1", "duplicate key `b`", 12},
      {"[fruit]\napple.color = 'red'\n[fruit.apple]", "duplicate key `apple`", 35},
      {"a = []\n[[a]]", "duplicate key `a`", 9},
      {"a = \"\\q\"", "invalid escape sequence", 5},
      {"a = \"\\uD800\"", "invalid unicode escape: not a scalar value", 5},
      {"a = \"open", "unterminated string", 4},
      {"a = 012", "leading zeros are not allowed", 4},
      {"a = 1__0", "invalid number", 4},
      {"a = +0x1", "invalid number", 4},
      {"a = 1979-02-29", "invalid date-time", 4},
      {"a = 1 b = 2", "expected newline", 6},
      {"a = [1 2]", "expected `,` or `]`", 7},
      {"a = ", "expected a value", 4},
      {"a = [1,", "unterminated array", 7},
      {"= 1", "invalid key", 0},
      {"a = \"\x01\"", "control characters are not allowed in strings", 5},
      {"a = \"\xff\"", "invalid UTF-8", 5},
      {"a = 1\r", "expected newline", 5},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
    EXPECT_EQ(r.error().span.begin, c.at) << c.text;
  }
}

// `count` copies of `unit` with `dot` between them.
std::string repeated(std::string_view unit, std::size_t count, std::string_view dot = "") {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += dot;
    out += unit;
  }
  return out;
}

// The root table is one level, each table of a header or dotted key, each
// array and inline table one more, an element of [[...]] two; 128 levels
// read, the first container beyond is refused where it opens.
TEST(TomlParse, NestingStopsAtTheLimit) {
  struct Case {
    std::string text;
    std::size_t refused_at;  // npos: the text reads
  };
  const std::size_t kReads = std::string::npos;
  const auto arrays = [](std::size_t n) { return "v = " + std::string(n, '[') + std::string(n, ']') + "\n"; };
  const auto inline_tables = [](std::size_t n) { return "v = " + repeated("{a = ", n) + "1" + std::string(n, '}'); };
  // With v at level 2, 127 arrays end on level 128 and the next bracket is refused, at 4 + 127. A
  // header of 128 keys fails at its last key, but one of a million already at its 129th, while the
  // key is being read. In the last row each unit adds four levels, so 31 units reach 126, the next
  // brace 127, its first k 128, and its second k, three bytes into the unit, is refused.
  const Case cases[] = {
      {arrays(127), kReads},
      {arrays(128), 4 + 127},
      {arrays(1000000), 4 + 127},
      {inline_tables(127), kReads},
      {inline_tables(128), 4 + 127 * 5},
      {"[" + repeated("k", 127, ".") + "]\n", kReads},
      {"[" + repeated("k", 128, ".") + "]\n", 1 + 127 * 2},
      {"[" + repeated("k", 1000000, ".") + "]\n", 1 + 128 * 2},
      {repeated("k", 128, ".") + " = 1\n", kReads},
      {repeated("k", 129, ".") + " = 1\n", 128 * 2},
      {"[t]\n" + repeated("k", 126, ".") + " = [1]\n", kReads},
      {"[t]\n" + repeated("k", 126, ".") + " = [[1]]\n", 4 + 251 + 3 + 1},
      {"[[a]]\nv = " + std::string(125, '[') + std::string(125, ']'), kReads},
      {"[[a]]\nv = " + std::string(126, '[') + std::string(126, ']'), 10 + 125},
      {"v = [" + repeated("{k = [", 63) + "]" + repeated("}]", 63), kReads},
      {"v = [" + repeated("{k.k.k = [", 31) + "1" + repeated("]}", 31) + "]", kReads},
      {"v = [" + repeated("{k.k.k = [", 32) + "1" + repeated("]}", 32) + "]", 5 + 31 * 10 + 3},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    // Some texts hold about two million bytes, so a failure shows the first 40 and the size.
    const std::string shown = c.text.substr(0, 40) + "... (" + std::to_string(c.text.size()) + " bytes)";
    if (c.refused_at == kReads) {
      EXPECT_TRUE(r.ok()) << shown << " -> " << (r.ok() ? "" : r.error().message);
      continue;
    }
    ASSERT_FALSE(r.ok()) << shown;
    EXPECT_EQ(r.error().message, "recursion limit exceeded") << shown;
    EXPECT_TRUE(r.error().too_deep) << shown;
    EXPECT_EQ(r.error().span.begin, c.refused_at) << shown;
  }
  // Any other fault is no nesting fault.
  EXPECT_FALSE(parse("a = [1,").error().too_deep);
}

}  // namespace
}  // namespace velkor::toml
