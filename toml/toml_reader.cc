/*
 * Reads a TOML text into a tree of Value nodes in one forward pass, without a separate token
 * stage. The parser checks the UTF-8 first, then takes the text line by line: a header selects the
 * table that is current, and a key/value line fills a slot inside it. Each table remembers how it
 * came to be, and that origin decides whether a later header or dotted key may enter it. Parsing
 * functions return false on failure, the first error recorded wins, and the entry point hands back
 * either the whole tree or that error. Nesting is limited, and values are read and destroyed
 * without recursion.
 */
#include "toml/toml_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <utility>

#include "model/unicode_text.h"

namespace velkor::toml {

// ---- Integer -------------------------------------------------------------

static constexpr unsigned __int128 kTwo63 = static_cast<unsigned __int128>(1) << 63;
// The 128-bit signed limit: a negative number may reach this magnitude, a positive one must stay
// below it.
static constexpr unsigned __int128 kTwo127 = static_cast<unsigned __int128>(1) << 127;

// The signed range is lopsided: a magnitude of exactly 2^63 fits with a minus sign and not without
// one.
bool Integer::fits_i64() const {
  if (overflow) return false;
  return negative ? magnitude <= kTwo63 : magnitude < kTwo63;
}

// Minus zero counts as zero here, so `-0` fits an unsigned type although its negative flag is set.
bool Integer::fits_u64() const { return !overflow && (!negative || magnitude == 0) && magnitude <= UINT64_MAX; }

bool Integer::fits_i128() const {
  if (overflow) return false;
  return negative ? magnitude <= kTwo127 : magnitude < kTwo127;
}

// Gives the number's value only when fits_i64() holds; otherwise the cast drops the high bits.
std::int64_t Integer::as_i64() const {
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // 2^63 has no positive counterpart in 64 signed bits, so it cannot be cast first and negated
  // after.
  if (magnitude == kTwo63) return INT64_MIN;
  return -static_cast<std::int64_t>(magnitude);
}

std::uint64_t Integer::as_u64() const { return static_cast<std::uint64_t>(magnitude); }

// std::to_string has no 128-bit overload, so the digits are taken from the right by remainder and
// put in front. The loop body runs once even for zero, giving `0`, and the sign is left off for
// minus zero.
std::string Integer::decimal() const {
  std::string digits;
  unsigned __int128 v = magnitude;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  if (negative && magnitude != 0) digits.insert(digits.begin(), '-');
  return digits;
}

// ---- Value ---------------------------------------------------------------

// Children are moved onto a work list before their parent goes, so a
// thousand nested arrays cost a thousand iterations, not a thousand frames.
Value::~Value() {
  if (array.empty() && table.empty()) return;
  std::vector<Value> pending;
  const auto take_children = [&pending](Value& v) {
    for (Value& child : v.array) pending.push_back(std::move(child));
    v.array.clear();
    for (auto& entry : v.table) pending.push_back(std::move(entry.second));
    v.table.clear();
  };
  // Once its children are on the list, a node is destroyed with empty containers and takes the
  // early return above, so destructor calls do not stack up with the depth.
  take_children(*this);
  while (!pending.empty()) {
    Value v = std::move(pending.back());
    pending.pop_back();
    take_children(v);
  }
}

// Null means either that the key is absent or that this value is no table; a chain of lookups has
// to test each step.
const Value* Value::find(std::string_view key) const {
  if (kind != Kind::Table) return nullptr;
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

// ---- Parser --------------------------------------------------------------

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
}
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Index of the first byte that breaks UTF-8, or npos.
std::size_t invalid_utf8_at(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t length = utf8_sequence_length_at(s, i);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

std::string two_digits(int v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + v / 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

// True when a decimal float text that a double cannot hold is too large
// (rather than too small, which rounds to zero): 1e400 but not 1e-400.
bool beyond_double_range(std::string_view digits) {
  // Works on the power of ten of the first significant digit plus the written exponent. For
  // 0.001e5 two zeros follow the point, so the digit stands at -3 and the sum is 2. The sign of
  // the sum is enough, since the caller asks only about numbers already found out of range.
  long long first = 0;  // decimal exponent of the first significant digit
  bool significant = false;
  long long integer_digits = 0, leading_fraction_zeros = 0;
  std::size_t i = 0;
  if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) ++i;
  for (; i < digits.size() && is_digit(digits[i]); ++i) {
    // Zeros in front of the first significant digit do not raise the power of ten.
    if (significant || digits[i] != '0') significant = true, ++integer_digits;
  }
  if (i < digits.size() && digits[i] == '.') {
    for (++i; i < digits.size() && is_digit(digits[i]); ++i) {
      if (significant) continue;
      if (digits[i] == '0') {
        ++leading_fraction_zeros;
      } else {
        significant = true;
      }
    }
  }
  // All digits are zero, so the number is zero whatever its exponent says.
  if (!significant) return false;
  first = integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1);
  long long exponent = 0;
  if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    for (; i < digits.size() && is_digit(digits[i]); ++i) {
      // Stops growing at seven digits, so an exponent of any length cannot overflow the integer;
      // the remaining digits are still stepped over.
      if (exponent < 1000000) exponent = exponent * 10 + (digits[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return first + exponent > 0;
}

struct Key {
  std::string text;
  Span span;
};

// Holds the text, the read position, the depth of the current section and the first error.
// Functions read at i_ and leave it just after what they took. The small digit helpers may return
// false without recording an error; their callers then record it.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Result<Value, ParseError> run() {
    Value root(Kind::Table);
    root.origin = TableOrigin::Header;
    // Checked once for the whole text, so the string readers can copy bytes above 0x7F without
    // looking at them. A bad byte is therefore reported before any syntax error, even one that
    // stands earlier.
    if (const std::size_t bad = invalid_utf8_at(s_); bad != std::string_view::npos) {
      return Err(ParseError{"invalid UTF-8", Span{bad, bad + 1}});
    }
    // A byte order mark is stepped over and not cut off, so spans still count from the start of
    // the text given.
    if (s_.starts_with("\xEF\xBB\xBF")) i_ = 3;
    Value* current = &root;
    while (!eof()) {
      skip_ws();
      if (eof()) break;
      const char c = peek();
      bool ok = true;
      if (c == '#' || c == '\n' || c == '\r') {
        // an empty or comment line
      } else if (c == '[') {
        ok = header(root, current);
      } else {
        ok = key_value(*current);
      }
      // Dereferencing the error relies on each false result here having passed through fail() or
      // too_deep(). A line break or comment is consumed by end_of_line(), also for the lines that
      // hold nothing else.
      if (!ok || !end_of_line()) return Err(std::move(*error_));
    }
    return root;
  }

 private:
  bool eof() const { return i_ >= s_.size(); }
  // Past the end it gives a zero byte, so callers can look several bytes ahead without checking
  // bounds. A zero byte in the text looks the same, which is why loops that accept ordinary
  // characters ask eof() separately.
  char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

  bool fail(std::string message, Span span) {
    // Keeps the error recorded first: a caller that fails because of an earlier failure cannot
    // replace the message nearer the cause. Returning false lets callers fail in one statement.
    if (!error_) error_ = ParseError{std::move(message), span};
    return false;
  }
  bool fail_here(std::string message) { return fail(std::move(message), Span{i_, std::min(i_ + 1, s_.size())}); }
  // `span` opens a container beyond kMaxNesting.
  bool too_deep(Span span) {
    if (!error_) error_ = ParseError{"recursion limit exceeded", span, true};
    return false;
  }

  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\t')) ++i_;
  }

  bool comment() {
    // at '#'
    for (++i_; !eof() && peek() != '\n'; ++i_) {
      // The line break stays unread for the caller. A carriage return without a line feed is no
      // line break and falls under the control characters below.
      if (peek() == '\r' && peek(1) == '\n') break;
      if (is_control(static_cast<unsigned char>(peek()))) return fail_here("control characters are not allowed in comments");
    }
    return true;
  }

  bool newline() {
    if (peek() == '\n') {
      ++i_;
      return true;
    }
    if (peek() == '\r' && peek(1) == '\n') {
      i_ += 2;
      return true;
    }
    return false;
  }

  // After a key/value or a header: blanks, a comment, then a line break or
  // the end of the text.
  bool end_of_line() {
    skip_ws();
    if (peek() == '#' && !comment()) return false;
    if (eof() || newline()) return true;
    return fail_here("expected newline");
  }

  // Blanks, comments and line breaks, as allowed inside arrays and (TOML
  // 1.1) inline tables.
  bool skip_layout() {
    for (;;) {
      skip_ws();
      if (peek() == '#') {
        if (!comment()) return false;
        continue;
      }
      if (!newline()) return true;
    }
  }

  // ---- keys ----

  bool simple_key(Key& key) {
    const std::size_t start = i_;
    if (peek() == '"') {
      // Three quotes would open a multi-line string, but two alone are an empty key and are
      // accepted.
      if (peek(1) == '"' && peek(2) == '"') return fail_here("multi-line strings are not allowed as keys");
      if (!basic_string(key.text)) return false;
    } else if (peek() == '\'') {
      if (peek(1) == '\'' && peek(2) == '\'') return fail_here("multi-line strings are not allowed as keys");
      if (!literal_string(key.text)) return false;
    } else {
      while (!eof() && is_bare_key_char(peek())) ++i_;
      if (i_ == start) return fail_here("invalid key");
      key.text.assign(s_.substr(start, i_ - start));
    }
    // The span takes in the quotes of a quoted key, while the text holds its unescaped content.
    key.span = Span{start, i_};
    return true;
  }

  // A key of more parts than kMaxNesting is refused as it is read: it would
  // nest too deep wherever it stands.
  bool dotted_key(std::vector<Key>& parts) {
    for (;;) {
      skip_ws();
      Key key;
      if (!simple_key(key)) return false;
      if (parts.size() == kMaxNesting) return too_deep(key.span);
      parts.push_back(std::move(key));
      skip_ws();
      if (peek() != '.') return true;
      ++i_;
    }
  }

  // Needs at least one part, which dotted_key() provides whenever it succeeds.
  static Span whole(const std::vector<Key>& parts) { return Span{parts.front().span.begin, parts.back().span.end}; }

  bool duplicate(const Key& key) { return fail("duplicate key `" + key.text + "`", key.span); }

  // ---- tables ----

  // One step of a header's prefix: [a.b.c] passes through a and b, creating
  // them when absent and entering the last element of an array of tables
  // (two levels: the array and its element). `depth` is that of `table`.
  bool header_step(Value*& table, std::size_t& depth, const Key& key, Span header) {
    auto it = table->table.find(key.text);
    const bool into_array = it != table->table.end() && it->second.kind == Kind::Array;
    // Counted and checked before anything is inserted. From the root at depth 1, passing through
    // an array of tables leads to 3: the array is 2 and its element 3.
    depth += into_array ? 2 : 1;
    if (depth > kMaxNesting) return too_deep(key.span);
    if (it == table->table.end()) {
      Value t(Kind::Table);
      // Marks a table that was only named on the way, so a later header of its own may still claim
      // it, once.
      t.origin = TableOrigin::Implicit;
      t.span = header;
      table = &table->table.emplace(key.text, std::move(t)).first->second;
      return true;
    }
    Value& v = it->second;
    // A header may pass through tables made by headers, prefixes or dotted keys, but an inline
    // table is complete at its closing brace.
    if (v.kind == Kind::Table && v.origin != TableOrigin::Inline) {
      table = &v;
      return true;
    }
    if (v.kind == Kind::Array && v.array_of_tables) {
      // The array cannot be empty here: the header that creates an array of tables adds its first
      // element in the same call.
      table = &v.array.back();
      return true;
    }
    return duplicate(key);
  }

  bool header(Value& root, Value*& current) {
    const std::size_t start = i_;
    const bool array = peek(1) == '[';
    i_ += array ? 2 : 1;
    std::vector<Key> parts;
    if (!dotted_key(parts)) return false;
    // The two closing brackets must touch, while blanks before them were already skipped by
    // dotted_key().
    if (array ? !(peek() == ']' && peek(1) == ']') : peek() != ']') {
      return fail_here(array ? "expected `]]`" : "expected `]`");
    }
    i_ += array ? 2 : 1;
    const Span span{start, i_};
    Value* table = &root;
    std::size_t depth = 1;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      if (!header_step(table, depth, parts[k], span)) return false;
    }
    const Key& last = parts.back();
    depth += array ? 2 : 1;
    if (depth > kMaxNesting) return too_deep(last.span);
    // Remembered for the key/value lines that follow, whose depth counts from this table.
    section_depth_ = depth;
    auto it = table->table.find(last.text);
    if (array) {
      if (it == table->table.end()) {
        Value a(Kind::Array);
        a.array_of_tables = true;
        a.span = span;
        it = table->table.emplace(last.text, std::move(a)).first;
      } else if (!(it->second.kind == Kind::Array && it->second.array_of_tables)) {
        return duplicate(last);
      }
      Value element(Kind::Table);
      element.origin = TableOrigin::Header;
      element.span = span;
      // Adding an element may move the earlier ones in memory, so a pointer to an older element is
      // not to be kept; `current` is set afresh from the array right after.
      it->second.array.push_back(std::move(element));
      current = &it->second.array.back();
      return true;
    }
    if (it == table->table.end()) {
      Value t(Kind::Table);
      t.origin = TableOrigin::Header;
      t.span = span;
      current = &table->table.emplace(last.text, std::move(t)).first->second;
      return true;
    }
    Value& v = it->second;
    // Promotes a table that so far existed only as a prefix: `[a.b]` followed by `[a]` is fine, a
    // second `[a]` is a duplicate because the origin is then Header. Tables made by dotted keys
    // and inline tables are refused as well.
    if (v.kind != Kind::Table || v.origin != TableOrigin::Implicit) return duplicate(last);
    v.origin = TableOrigin::Header;
    v.span = span;
    current = &v;
    return true;
  }

  // Parses `key = ` and returns the empty slot the value goes into: a.b = 1
  // creates the table a (dotted) unless this section made it already.
  // `slot_depth` is the depth a container in the slot would have, given
  // `depth`, that of `table`.
  bool key_slot(Value& table, std::size_t depth, Value*& slot, std::size_t& slot_depth) {
    std::vector<Key> parts;
    if (!dotted_key(parts)) return false;
    skip_ws();
    if (peek() != '=') return fail_here("expected `=`");
    ++i_;
    skip_ws();
    Value* target = &table;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      const Key& key = parts[k];
      if (++depth > kMaxNesting) return too_deep(key.span);
      auto it = target->table.find(key.text);
      if (it == target->table.end()) {
        Value t(Kind::Table);
        // The origin keeps such a table open to more dotted keys, as in `a.b.c = 2` and then
        // `a.b.d = 3`, but closes it to a header of its own.
        t.origin = TableOrigin::Dotted;
        t.span = whole(parts);
        target = &target->table.emplace(key.text, std::move(t)).first->second;
      } else if (it->second.kind == Kind::Table && it->second.origin == TableOrigin::Dotted) {
        target = &it->second;
      } else {
        // The name is taken by a plain value, an inline table, or a table that a header made or
        // passed through; dotted keys may not extend any of these.
        return duplicate(key);
      }
    }
    const Key& last = parts.back();
    // The slot is inserted before its value is read, so a repeated key is reported at the key even
    // when the value behind it is broken too. If the value fails, the whole tree is dropped with
    // it.
    const auto [it, inserted] = target->table.try_emplace(last.text);
    if (!inserted) return duplicate(last);
    slot = &it->second;
    slot_depth = depth + 1;
    return true;
  }

  bool key_value(Value& table) {
    Value* slot = nullptr;
    std::size_t slot_depth = 0;
    // The slot is valid only after key_slot() succeeds, so the order of the two calls matters.
    return key_slot(table, section_depth_, slot, slot_depth) && value(*slot, slot_depth);
  }

  // ---- values ----

  // One value, up to kMaxNesting deep. Arrays and inline tables are kept on
  // an explicit stack of open containers; `slot` is where the next value
  // goes, and a container there would stand `slot_depth` deep.
  bool value(Value& first, std::size_t first_depth) {
    // The stack keeps raw pointers into the tree. They stay valid because a container gains
    // elements only while it is the innermost open one, when none of its own children is on the
    // stack.
    struct Open {
      Value* container;
      std::size_t depth;
      bool expects_separator;  // an element was read; a ',' or the end follows
    };
    std::vector<Open> open;
    Value* slot = &first;
    std::size_t slot_depth = first_depth;
    for (;;) {
      const std::size_t start = i_;
      // Tested for containers alone: a number or string may sit in a slot one level beyond the
      // limit. The check comes before the bracket is consumed, so the span names the bracket that
      // goes too deep.
      if ((peek() == '[' || peek() == '{') && slot_depth > kMaxNesting) return too_deep(Span{start, start + 1});
      if (peek() == '[') {
        ++i_;
        slot->kind = Kind::Array;
        slot->span.begin = start;
        open.push_back(Open{slot, slot_depth, false});
      } else if (peek() == '{') {
        ++i_;
        slot->kind = Kind::Table;
        slot->origin = TableOrigin::Inline;
        slot->span.begin = start;
        open.push_back(Open{slot, slot_depth, false});
      } else if (!scalar(*slot)) {
        return false;
      }
      // Close what ends here and find the next slot.
      slot = nullptr;
      // One value can end several containers. In `[1, [2]]`, after the 2 the first round closes
      // the inner array, the second finds the outer one expecting a separator and closes it too,
      // and the third sees an empty stack and returns.
      while (slot == nullptr) {
        if (open.empty()) return true;
        Value* container = open.back().container;
        const bool is_array = container->kind == Kind::Array;
        const char closer = is_array ? ']' : '}';
        if (!skip_layout()) return false;
        // After a comma the flag is cleared and the closer is tested again, which permits a
        // trailing comma: `[1, 2,]` has two elements. `[,]` is refused, since no element came
        // before the comma and it is then read as a value.
        if (open.back().expects_separator && peek() != closer) {
          if (peek() != ',') return fail_here(is_array ? "expected `,` or `]`" : "expected `,` or `}`");
          ++i_;
          if (!skip_layout()) return false;
          open.back().expects_separator = false;
        }
        if (peek() == closer) {
          ++i_;
          container->span.end = i_;
          open.pop_back();
          continue;
        }
        // Reached when the text ends right after an opening bracket or a comma. If it ends after
        // an element, the missing separator is reported instead.
        if (eof()) return fail_here(is_array ? "unterminated array" : "unterminated inline table");
        // Set before the element is read, so it already holds when control comes back to this
        // container.
        open.back().expects_separator = true;
        if (is_array) {
          container->array.emplace_back();
          slot = &container->array.back();
          slot_depth = open.back().depth + 1;
        } else if (!key_slot(*container, open.back().depth, slot, slot_depth)) {
          return false;
        }
      }
    }
  }

  bool scalar(Value& v) {
    const std::size_t start = i_;
    const char c = peek();
    bool ok;
    if (c == '"') {
      v.kind = Kind::String;
      ok = (peek(1) == '"' && peek(2) == '"') ? multiline_basic_string(v.string) : basic_string(v.string);
    } else if (c == '\'') {
      v.kind = Kind::String;
      ok = (peek(1) == '\'' && peek(2) == '\'') ? multiline_literal_string(v.string) : literal_string(v.string);
    } else if (s_.substr(i_).starts_with("true") && !is_bare_key_char(peek(4))) {
      v.kind = Kind::Boolean;
      v.boolean = true;
      i_ += 4;
      ok = true;
    } else if (s_.substr(i_).starts_with("false") && !is_bare_key_char(peek(5))) {
      v.kind = Kind::Boolean;
      v.boolean = false;
      i_ += 5;
      ok = true;
    } else if (is_digit(c) && ((is_digit(peek(1)) && is_digit(peek(2)) && is_digit(peek(3)) && peek(4) == '-') ||
                               (is_digit(peek(1)) && peek(2) == ':'))) {
      ok = datetime(v);
    } else if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
      ok = number(v);
    } else if (eof() || c == '\n' || c == '\r' || c == '#') {
      return fail_here("expected a value");
    } else {
      return fail_here("invalid value");
    }
    if (!ok) return false;
    // Sets the span of scalars; containers get theirs in value(), where the end is known only at
    // the closing bracket.
    v.span = Span{start, i_};
    return true;
  }

  // ---- strings ----

  bool hex_escape(std::string& out, int digits) {
    char32_t cp = 0;
    // Called just after the letter of the escape, so two bytes back is the backslash and errors
    // cover the whole escape.
    const std::size_t start = i_ - 2;
    for (int k = 0; k < digits; ++k) {
      const char h = peek();
      int d = -1;
      if (is_digit(h)) d = h - '0';
      if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
      if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
      if (d < 0) return fail(digits == 2 ? "invalid hex escape" : "invalid unicode escape", Span{start, i_ + 1});
      cp = cp * 16 + static_cast<char32_t>(d);
      ++i_;
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return fail("invalid unicode escape: not a scalar value", Span{start, i_});
    }
    append_utf8(out, cp);
    return true;
  }

  // At '\\' inside a basic string.
  bool escape(std::string& out) {
    ++i_;
    const char c = peek();
    ++i_;
    switch (c) {
      case 'b': out += '\b'; return true;
      case 't': out += '\t'; return true;
      case 'n': out += '\n'; return true;
      case 'f': out += '\f'; return true;
      case 'r': out += '\r'; return true;
      case 'e': out += '\x1B'; return true;
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case 'x': return hex_escape(out, 2);
      case 'u': return hex_escape(out, 4);
      case 'U': return hex_escape(out, 8);
      // A backslash at the very end of the text also lands here: peek() gave a zero byte and i_ is
      // now past the end, hence the cap on the span.
      default: return fail("invalid escape sequence", Span{i_ - 2, std::min(i_, s_.size())});
    }
  }

  bool basic_string(std::string& out) {
    const std::size_t start = i_;
    ++i_;
    for (;;) {
      // Single-line strings end at the line: a raw line break counts as a missing quote, and the
      // span runs from the opening quote to that point.
      if (eof() || peek() == '\n' || peek() == '\r') return fail("unterminated string", Span{start, i_});
      const char c = peek();
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      if (is_control(static_cast<unsigned char>(c))) return fail_here("control characters are not allowed in strings");
      out += c;
      ++i_;
    }
  }

  bool literal_string(std::string& out) {
    const std::size_t start = i_;
    ++i_;
    for (;;) {
      if (eof() || peek() == '\n' || peek() == '\r') return fail("unterminated string", Span{start, i_});
      const char c = peek();
      if (c == '\'') {
        ++i_;
        return true;
      }
      // No escapes are looked at, so a backslash is copied like other characters and a single
      // quote cannot appear in the content.
      if (is_control(static_cast<unsigned char>(c))) return fail_here("control characters are not allowed in strings");
      out += c;
      ++i_;
    }
  }

  // The closing delimiter of a multi-line string may be preceded by up to
  // two quotes of the content: """a""""" is `a""`.
  bool close_multiline(std::string& out, char quote, bool& closed) {
    std::size_t run = 0;
    while (peek(run) == quote) ++run;
    // One or two quotes in a row are content. With three to five, the last three close the string
    // and the others belong to it; six or more cannot be split that way and are refused.
    if (run < 3) {
      out.append(run, quote);
      i_ += run;
      closed = false;
      return true;
    }
    if (run > 5) return fail(std::string("too many quotes in a multi-line string"), Span{i_, i_ + run});
    out.append(run - 3, quote);
    i_ += run;
    closed = true;
    return true;
  }

  bool multiline_basic_string(std::string& out) {
    const std::size_t start = i_;
    i_ += 3;
    newline();  // a line break right after the opening quotes is dropped
    for (;;) {
      if (eof()) return fail("unterminated string", Span{start, i_});
      const char c = peek();
      if (c == '"') {
        bool closed = false;
        if (!close_multiline(out, '"', closed)) return false;
        if (closed) return true;
        continue;
      }
      if (c == '\\') {
        // A backslash ending a line trims the break and the blanks after it.
        std::size_t k = 1;
        while (peek(k) == ' ' || peek(k) == '\t') ++k;
        // Blanks may stand between the backslash and the line break. If something else follows
        // them, the backslash starts an ordinary escape, and one before a blank is then invalid.
        if (peek(k) == '\n' || (peek(k) == '\r' && peek(k + 1) == '\n')) {
          i_ += k;
          // Takes further line breaks and blanks in any mix, so empty lines after the backslash
          // vanish too.
          while (newline() || peek() == ' ' || peek() == '\t') {
            if (peek() == ' ' || peek() == '\t') ++i_;
          }
          continue;
        }
        if (!escape(out)) return false;
        continue;
      }
      // A CRLF inside the string is stored as a single line feed, so the value does not depend on
      // the file's line endings.
      if (newline()) {
        out += '\n';
        continue;
      }
      if (is_control(static_cast<unsigned char>(c))) return fail_here("control characters are not allowed in strings");
      out += c;
      ++i_;
    }
  }

  bool multiline_literal_string(std::string& out) {
    const std::size_t start = i_;
    i_ += 3;
    newline();
    for (;;) {
      if (eof()) return fail("unterminated string", Span{start, i_});
      const char c = peek();
      if (c == '\'') {
        bool closed = false;
        if (!close_multiline(out, '\'', closed)) return false;
        if (closed) return true;
        continue;
      }
      if (newline()) {
        out += '\n';
        continue;
      }
      if (is_control(static_cast<unsigned char>(c))) return fail_here("control characters are not allowed in strings");
      out += c;
      ++i_;
    }
  }

  // ---- numbers ----

  // Digits of `base` with single underscores between them; appends the
  // digits alone to `digits`.
  static bool digit_run(std::string_view s, std::size_t& i, unsigned base, std::string& digits) {
    const auto is_base_digit = [base](char c) {
      if (base == 16) return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      return c >= '0' && c < static_cast<char>('0' + base);
    };
    const std::size_t start = i;
    while (i < s.size()) {
      if (is_base_digit(s[i])) {
        // In `1_000` the underscore has digits on both sides and is dropped, giving `1000`. `1__0`
        // stops at the first underscore; the caller sees that characters are left and refuses the
        // number. A leading underscore reads no digit at all and returns false.
        digits += s[i++];
      } else if (s[i] == '_' && i > start && i + 1 < s.size() && is_base_digit(s[i + 1]) &&
                 is_base_digit(s[i - 1])) {
        ++i;
      } else {
        break;
      }
    }
    return i > start;
  }

  static Integer accumulate(std::string_view digits, unsigned base, bool negative) {
    Integer v;
    v.negative = negative;
    constexpr unsigned __int128 kMax = ~static_cast<unsigned __int128>(0);
    for (char c : digits) {
      const unsigned d = is_digit(c) ? static_cast<unsigned>(c - '0')
                         : (c >= 'a' && c <= 'f') ? static_cast<unsigned>(c - 'a' + 10)
                                                  : static_cast<unsigned>(c - 'A' + 10);
      // Tests before multiplying, because unsigned 128-bit arithmetic would wrap silently. On
      // overflow the magnitude keeps just the digits taken so far and must not be used as the
      // number.
      if (v.magnitude > (kMax - d) / base) {
        v.overflow = true;
        return v;
      }
      v.magnitude = v.magnitude * base + d;
    }
    // Positive numbers may use all 128 bits, negative ones only what a signed 128-bit integer
    // holds.
    if (negative && v.magnitude > kTwo127) v.overflow = true;
    return v;
  }

  bool number(Value& v) {
    const std::size_t start = i_;
    std::size_t end = i_;
    while (end < s_.size() && (is_bare_key_char(s_[end]) || s_[end] == '+' || s_[end] == '.')) ++end;
    const std::string_view token = s_.substr(start, end - start);
    const auto invalid = [&]() { return fail("invalid number", Span{start, end}); };
    // The position moves past the whole token before it is checked; errors therefore use the saved
    // start and end, not i_.
    i_ = end;
    std::string_view body = token;
    bool negative = false, signed_ = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
      negative = body[0] == '-';
      signed_ = true;
      body.remove_prefix(1);
    }
    if (body == "inf" || body == "nan") {
      v.kind = Kind::Float;
      v.floating = body == "inf" ? HUGE_VAL : std::nan("");
      if (negative) v.floating = -v.floating;
      return true;
    }
    if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
      // The hexadecimal, octal and binary forms take no sign, not even a plus.
      if (signed_) return invalid();
      const unsigned base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
      std::size_t i = 2;
      std::string digits;
      if (!digit_run(body, i, base, digits) || i != body.size()) return invalid();
      v.kind = Kind::Integer;
      v.integer = accumulate(digits, base, false);
      return true;
    }
    std::size_t i = 0;
    std::string digits;
    if (!digit_run(body, i, 10, digits)) return invalid();
    // A lone 0 passes, also as the whole part of `0.5`. The rule covers the integer part, so
    // `1e05` and `1.05` are allowed.
    if (digits.size() > 1 && digits[0] == '0') return fail("leading zeros are not allowed", Span{start, end});
    // Rebuilds the number for from_chars, which accepts neither underscores nor a leading plus:
    // `+1_0.0_1` becomes `10.01`.
    std::string text = negative ? "-" + digits : digits;
    bool is_float = false;
    if (i < body.size() && body[i] == '.') {
      ++i;
      std::string fraction;
      // At least one digit must follow the point, and one the exponent mark below, so `1.` and
      // `1e` are invalid.
      if (!digit_run(body, i, 10, fraction)) return invalid();
      text += '.';
      text += fraction;
      is_float = true;
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
      ++i;
      text += 'e';
      if (i < body.size() && (body[i] == '+' || body[i] == '-')) text += body[i++];
      std::string exponent;
      if (!digit_run(body, i, 10, exponent)) return invalid();
      text += exponent;
      is_float = true;
    }
    if (i != body.size()) return invalid();
    if (!is_float) {
      v.kind = Kind::Integer;
      v.integer = accumulate(digits, 10, negative);
      return true;
    }
    v.kind = Kind::Float;
    double d = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    // from_chars reports too large and too small with the same code and leaves the result
    // untouched, so the text itself has to tell which it was. Too large becomes infinity with the
    // flag set, too small a zero; both keep the sign.
    if (ec == std::errc::result_out_of_range) {
      if (beyond_double_range(text)) {
        v.float_overflow = true;
        d = negative ? -HUGE_VAL : HUGE_VAL;
      } else {
        d = negative ? -0.0 : 0.0;
      }
    } else if (ec != std::errc() || ptr != text.data() + text.size()) {
      return invalid();
    }
    v.floating = d;
    return true;
  }

  // ---- date-times ----

  bool fixed_digits(int count, int& out) {
    // On failure the position stays at the character that is no digit, and no error is recorded;
    // datetime() turns the false into its own message.
    out = 0;
    for (int k = 0; k < count; ++k) {
      if (!is_digit(peek())) return false;
      out = out * 10 + (peek() - '0');
      ++i_;
    }
    return true;
  }

  static int days_in_month(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must already be known to lie in 1 to 12, as it indexes the table. 2000 is a leap
    // year by the rule of 400, 1900 is none.
    return month == 2 && leap ? 29 : kDays[month - 1];
  }

  // HH:MM[:SS[.fraction]] (seconds may be left off in TOML 1.1); written back
  // as HH:MM:SS with the fraction's trailing zeros dropped.
  bool time(std::string& out) {
    int hour = 0, minute = 0, second = 0;
    if (!fixed_digits(2, hour) || peek() != ':') return false;
    ++i_;
    if (!fixed_digits(2, minute)) return false;
    std::string fraction;
    if (peek() == ':') {
      ++i_;
      if (!fixed_digits(2, second)) return false;
      if (peek() == '.') {
        ++i_;
        while (is_digit(peek())) fraction += s_[i_++];
        if (fraction.empty()) return false;
      }
    }
    // Second 60 is let through for leap seconds, at any hour and minute.
    if (hour > 23 || minute > 59 || second > 60) return false;
    out += two_digits(hour) + ":" + two_digits(minute) + ":" + two_digits(second);
    // Cut, not rounded, to nine digits, and cut before the zeros go: `.1000000005` first becomes
    // `.100000000` and then `.1`.
    if (fraction.size() > 9) fraction.resize(9);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) out += "." + fraction;
    return true;
  }

  bool datetime(Value& v) {
    const std::size_t start = i_;
    const auto invalid = [&]() {
      std::size_t end = i_;
      // Stretches the error from where reading stopped to the end of the date-like text, so the
      // span covers the whole faulty token.
      while (end < s_.size() && (is_bare_key_char(s_[end]) || s_[end] == ':' || s_[end] == '.' || s_[end] == '+'))
        ++end;
      return fail("invalid date-time", Span{start, std::max(end, start + 1)});
    };
    v.kind = Kind::Datetime;
    std::string text;
    // A time without a date ends here and takes no offset; a `Z` after it is left unread and
    // refused by whoever reads on.
    if (peek(2) == ':') {
      if (!time(text)) return invalid();
      v.string = std::move(text);
      return true;
    }
    int year = 0, month = 0, day = 0;
    if (!fixed_digits(4, year) || peek() != '-') return invalid();
    ++i_;
    if (!fixed_digits(2, month) || peek() != '-') return invalid();
    ++i_;
    if (!fixed_digits(2, day)) return invalid();
    // The month tests come first so that days_in_month() is not called with a month outside its
    // table.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return invalid();
    text = std::to_string(year);
    while (text.size() < 4) text.insert(text.begin(), '0');
    text += "-" + two_digits(month) + "-" + two_digits(day);
    // After a date a blank may begin the time or just end the value, so it counts only when two
    // digits and a colon follow. In `1979-05-27 # note` the value is the date alone.
    const bool time_follows = peek() == 'T' || peek() == 't' ||
                              (peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':');
    if (time_follows) {
      ++i_;
      text += 'T';
      if (!time(text)) return invalid();
      if (peek() == 'Z' || peek() == 'z') {
        ++i_;
        text += 'Z';
      } else if (peek() == '+' || peek() == '-') {
        const bool negative = peek() == '-';
        ++i_;
        int hours = 0, minutes = 0;
        if (!fixed_digits(2, hours) || peek() != ':') return invalid();
        ++i_;
        if (!fixed_digits(2, minutes) || hours > 23 || minutes > 59) return invalid();
        // An offset of zero is always written with a plus, so equal offsets give equal text.
        text += (negative && (hours != 0 || minutes != 0)) ? '-' : '+';
        text += two_digits(hours) + ":" + two_digits(minutes);
      }
    }
    // Refuses text stuck to the end, such as `1979-05-27x`, which would otherwise be reported as a
    // missing line break or separator.
    if (is_bare_key_char(peek()) || peek() == ':' || peek() == '.') return invalid();
    v.string = std::move(text);
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t section_depth_ = 1;  // of the table the current section fills
  std::optional<ParseError> error_;
};

}  // namespace

Result<Value, ParseError> parse(std::string_view text) { return Parser(text).run(); }

// Turns a byte offset, such as a span's begin, into a line counted from 1 and a column. An offset
// past the end is treated as the end.
Position text_position(std::string_view source, std::size_t offset) {
  const std::size_t begin = std::min(offset, source.size());
  std::size_t line_start = 0;
  // At offset 0 the subtraction would wrap round and the search would find the last line break of
  // the whole text. Searching from the byte before the offset also puts a line feed on the line it
  // ends.
  if (begin > 0) {
    const std::size_t nl = source.rfind('\n', begin - 1);
    if (nl != std::string_view::npos) line_start = nl + 1;
  }
  Position at;
  at.line = 1 + static_cast<std::uint64_t>(std::count(source.begin(), source.begin() + line_start, '\n'));
  for (std::size_t i = line_start; i < begin; ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so skipping them makes the column
    // count code points: a two-byte é moves it by one.
    if ((static_cast<unsigned char>(source[i]) & 0xC0) != 0x80) ++at.column;
  }
  return at;
}

}  // namespace velkor::toml
