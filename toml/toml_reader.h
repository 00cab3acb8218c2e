#pragma once
// A TOML document reader (TOML 1.1) that keeps where every value stands.
//
// The document is a tree of Values. Tables are ordered by key text, byte by
// byte, whatever order the file wrote them in; arrays keep their order.
// Each value records its span, the bytes [begin, end) of the text it was
// read from: for a table written with a header that is the header
// ("[[layers]]"), for the root table the empty span at 0.
//
// Numbers are kept as written rather than refused when they are large:
// integers hold up to 128 bits of magnitude, and one beyond that, or a
// finite float beyond the range of a double, is flagged for the caller to
// refuse when it reads the value. Everything else that breaks the grammar
// (a key defined twice, a table header repeated, a bad escape) is a
// ParseError with the span of the offending text.
//
// Nothing recurses on the nesting depth: parsing, walking and destroying use
// explicit stacks. The depth is still bounded: a value more than
// kMaxNesting containers deep (the root table counts as one, every table of
// a header or dotted key, array and inline table as one more) is a
// ParseError "recursion limit exceeded" at the text that opens it, marked
// `too_deep`. Without the bound a 16 MiB text of "[" would build sixteen
// million values; no configuration or manifest nests anywhere near it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"

namespace velkor::toml {

// The deepest nesting a document may have, as the YAML reader allows.
inline constexpr std::size_t kMaxNesting = 128;

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;

  bool operator==(const Span&) const = default;
};

enum class Kind : std::uint8_t { String, Integer, Float, Boolean, Datetime, Array, Table };

// An integer as written: sign and magnitude. `overflow` marks a magnitude
// beyond 128 bits (or a negative one beyond the 128-bit signed range).
struct Integer {
  bool negative = false;
  unsigned __int128 magnitude = 0;
  bool overflow = false;

  bool fits_i64() const;
  bool fits_u64() const;
  bool fits_i128() const;
  std::int64_t as_i64() const;   // when fits_i64()
  std::uint64_t as_u64() const;  // when fits_u64()
  std::string decimal() const;   // "-42"; "0" for negative zero
};

// How a table came to exist; decides what may still be added to it.
enum class TableOrigin : std::uint8_t {
  Implicit,  // a prefix of a header, [a] of [a.b]: may be defined once later
  Header,    // [a] or an element of [[a]]
  Dotted,    // a.b = 1 created a: extended only by dotted keys of its section
  Inline,    // { ... }: closed once written
};

class Value {
 public:
  Kind kind = Kind::Table;
  Span span;
  std::string string;  // String: the content; Datetime: the normalised text
                       // ("1979-05-27T07:32:00Z", seconds always written)
  Integer integer;
  double floating = 0;
  bool float_overflow = false;  // finite as written, beyond a double's range
  bool boolean = false;
  std::vector<Value> array;
  std::map<std::string, Value, std::less<>> table;
  bool array_of_tables = false;  // an array made by [[...]] headers
  TableOrigin origin = TableOrigin::Header;

  Value() = default;
  explicit Value(Kind k) : kind(k) {}
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  // Releases deep trees without recursion.
  ~Value();

  bool is_table() const { return kind == Kind::Table; }
  bool is_array() const { return kind == Kind::Array; }
  // The entry under `key` of a table, or nullptr.
  const Value* find(std::string_view key) const;
};

struct ParseError {
  std::string message;
  Span span;
  bool too_deep = false;  // the document nests deeper than kMaxNesting

  bool operator==(const ParseError&) const = default;
};

// Parses a whole document into its root table.
Result<Value, ParseError> parse(std::string_view text);

// Where byte `offset` of a text stands as TOML errors show it: the line and
// the column in characters, both from 1.
struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};
Position text_position(std::string_view source, std::size_t offset);

}  // namespace velkor::toml
