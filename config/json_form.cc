/*
 * Reads a ConfigFile from JSON text and writes one back, both led by the record descriptions of
 * the schema. For reading, read_config_json hands a JsonReader and a JsonValues to
 * schema::read_value; JsonValues passes the work to the read_ helpers, which come back to
 * schema::read_value for nested elements. They share the reader's one cursor, so the order of
 * calls is the order of the bytes. The first error ends the read, but containers already entered
 * are still run through their closing step, because finish needs the cursor's place there. For
 * writing, value_json builds an ordered_json tree, with left_out choosing the members to omit, and
 * write_config_json prints it.
 */
#include "config/json_form.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config_schema.h"
#include "model/unicode_text.h"

// The reader works over the bytes of the text with one cursor. Where it
// stands when it gives up is part of every message, so each step below
// consumes exactly as far as the message promises:
//   - an error raised at the cursor ("error") points just past what was
//     consumed; one raised about the next byte ("peek_error") points one
//     byte further, at that byte;
//   - a schema error (missing field, invalid type, ...) gets the place the
//     cursor reaches once the record or value that raised it is closed off:
//     for a missing field, just past the record's closing brace.
// Columns count bytes since the last line feed, so the first byte of a line
// is column 1 and a fault before it is column 0.
//
// Schema recursion is bounded by the records (a view config sits at most
// eight levels down); values under unknown keys, which may nest without
// bound, are skipped by an explicit stack.

namespace velkor::config {
namespace {

using JsonStatus = Status<ConfigError>;

// Evaluates the expression once and, on failure, returns its error from the enclosing function or
// lambda. In the body lambdas of read_seq and read_map that leaves just the lambda, so the
// container's close still runs. The do/while makes it one statement.
#define VELKOR_JSON_TRY(expr)                                  \
  do {                                                         \
    auto velkor_json_status_ = (expr);                         \
    if (!velkor_json_status_.ok()) {                           \
      return Err(std::move(velkor_json_status_).error());      \
    }                                                          \
  } while (0)

// Bytes are read through unsigned char and lie in 0 to 255, so -1 cannot be mistaken for a byte,
// not even for 0xFF.
constexpr int kEof = -1;

// The texts of syntax faults.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";

// 10^0 .. 10^308, each the nearest double.
const std::array<double, 309>& powers_of_ten() {
  // Built on the first call and then shared. Each entry is rounded once from its decimal text;
  // multiplying up by ten would gather rounding errors. The table ends at 308 because 1e309 is
  // beyond a double.
  static const std::array<double, 309> table = [] {
    std::array<double, 309> t{};
    for (int i = 0; i < 309; ++i) t[i] = std::strtod(("1e" + std::to_string(i)).c_str(), nullptr);
    return t;
  }();
  return table;
}

// A found float in a message, shortest digits that read back to the same
// value: 10.5, 1.0, 1e300, 1.8446744073709552e19, 0.001, 1e-7, -0.0.
std::string format_found_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The sign is taken with signbit because -0.0 < 0 is false and the minus would be lost; the
  // digits below come from the absolute value.
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back to the same value. 10.5
  // becomes "1.05e+01", so digits is "105", exp10 is 1 and length is 3.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  const int exp10 = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // 10^(kk-1) <= value < 10^kk
  // The value is digits * 10^k. For 10.5, kk is 2 and k is -1: the point falls after two digits,
  // one digit before their end.
  const int k = kk - length;
  if (k >= 0 && kk <= 16) {
    // Whole numbers of up to 16 digits are padded with zeros: 1e15 has kk 16 and k 15 and is
    // written out in full, while 1e16 has kk 17 and falls through to "1e16".
    out += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk)) + "." + digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // -kk zeros stand between the point and the digits: 0.001 has kk -2 and gives "0." + "00" +
    // "1". The smallest power of ten written this way is 0.00001 (kk -4); 1e-6 has kk -5 and gets
    // an exponent.
    out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    // kk - 1 is exp10 again, printed without the plus sign and the leading zero of to_chars:
    // 1.25e-07 comes out as 1.25e-7.
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

// A number as the text spelled it. `kind` tells which of u, i and f counts; the others stay zero.
// parse_number puts integers without a minus into U64 and makes I64 just for values below zero, so
// read_integer can refuse by kind.
struct Number {
  enum class Kind { U64, I64, F64 } kind = Kind::U64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  static Number from_u64(std::uint64_t v) { return {Kind::U64, v, 0, 0}; }
  static Number from_i64(std::int64_t v) { return {Kind::I64, 0, v, 0}; }
  static Number from_f64(double v) { return {Kind::F64, 0, 0, v}; }

  std::string found() const {
    switch (kind) {
      case Kind::U64: return found_unsigned(u);
      case Kind::I64: return found_integer(i);
      case Kind::F64: return "floating point `" + format_found_float(f) + "`";
    }
    return {};
  }
};

// a * 10 + b would exceed max.
constexpr bool overflows(std::uint64_t a, std::uint64_t b, std::uint64_t max) {
  // Compared by division because a * 10 + b itself could wrap. For the 64-bit maximum
  // 18446744073709551615, a = 1844674407370955161 may still take a digit up to 5; a 6 is refused.
  return a >= max / 10 && (a > max / 10 || b > max % 10);
}

// A cursor over a text it does not own: the text must outlive the reader. The parse_ methods build
// values, while their ignore_ counterparts check the form and skip it without building anything.
// Neither moves the cursor back, so a caller looks with peek or parse_whitespace before it commits
// with eat.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : kEof; }
  // For tests against particular bytes, where the end of the text simply counts as "not this one".
  // It cannot tell the end from a NUL byte; where that matters, peek is used.
  int peek_or_null() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : 0; }
  // Does not check for the end, so a peek must have shown a byte first; next does check and stays
  // put at the end.
  void eat() { ++index_; }
  int next() {
    const int c = peek();
    if (c != kEof) ++index_;
    return c;
  }
  int next_or_null() {
    const int c = next();
    return c == kEof ? 0 : c;
  }

  ConfigError error(std::string_view message) const { return error_at(index_, message); }
  ConfigError peek_error(std::string_view message) const {
    // At the end of the text there is no next byte, so the place is capped and equals the one
    // error gives.
    return error_at(std::min(text_.size(), index_ + 1), message);
  }
  // A schema error gets the place where the cursor stands now.
  void fix_position(ConfigError& e) const {
    // A place already set is kept. Syntax errors carry one from the start, and a schema error
    // placed by the innermost container must not be moved when the outer ones finish.
    if (!e.position) e.position = position_of(index_);
  }
  // Leaves the position empty on purpose: the place is known only after the value or record has
  // been closed off, and fix_position fills it in then.
  static ConfigError schema_error(std::string message) {
    ConfigError e;
    e.form = ConfigErrorForm::Json;
    e.message = std::move(message);
    return e;
  }

  // Returns the byte the cursor now stands at, or kEof, without consuming it. The callers branch
  // on that byte and eat it themselves.
  int parse_whitespace() {
    for (;;) {
      const int c = peek();
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        eat();
      } else {
        return c;
      }
    }
  }

  // After the opening quote: the string's text with escapes resolved.
  Result<std::string, ConfigError> parse_str() {
    std::string out;
    for (;;) {
      // A run of ordinary bytes is appended in one piece, up to a quote, a backslash, a control
      // byte or the end. Bytes from 0x80 up are ordinary, so characters of several bytes are
      // copied unchanged.
      const std::size_t start = index_;
      while (index_ < text_.size() && !is_escape_byte(text_[index_])) ++index_;
      out.append(text_.substr(start, index_ - start));
      if (index_ == text_.size()) return Err(error(kEofString));
      const char c = text_[index_];
      if (c == '"') {
        ++index_;
        return out;
      }
      if (c == '\\') {
        ++index_;
        VELKOR_JSON_TRY(parse_escape(out));
      } else {
        // Consumed before the error is built, so that the column is the control byte's own: a raw
        // tab as the third byte of a line is reported at column 3.
        ++index_;
        return Err(error(kControlCharacter));
      }
    }
  }

  // The walk of parse_str without the text, for strings and keys inside a value that is being
  // dropped.
  JsonStatus ignore_str() {
    for (;;) {
      while (index_ < text_.size() && !is_escape_byte(text_[index_])) ++index_;
      if (index_ == text_.size()) return Err(error(kEofString));
      const char c = text_[index_];
      if (c == '"') {
        ++index_;
        return Ok();
      }
      if (c == '\\') {
        ++index_;
        VELKOR_JSON_TRY(ignore_escape());
      } else {
        return Err(error(kControlCharacter));
      }
    }
  }

  // After the cursor consumed the first byte of an identifier: the rest.
  JsonStatus parse_ident(std::string_view rest) {
    for (char expected : rest) {
      // The byte that does not match is consumed too, so the error points at it: "nulx" fails at
      // column 4. What follows a complete word is not looked at; in "nullx" the x is left for the
      // caller to refuse.
      const int c = next();
      if (c == kEof) return Err(error(kEofValue));
      if (c != static_cast<unsigned char>(expected)) return Err(error(kExpectedIdent));
    }
    return Ok();
  }

  // After a leading '-' (positive false) or at the first digit.
  Result<Number, ConfigError> parse_integer(bool positive) {
    const int c = next();
    if (c == kEof) return Err(error(kEofValue));
    if (c == '0') {
      const int d = peek_or_null();
      // A leading zero must stand alone: "0", "0.5" and "0e3" go on, while "01" is refused with
      // the error placed at the 1.
      if (d >= '0' && d <= '9') return Err(peek_error(kInvalidNumber));
      return parse_number(positive, 0);
    }
    if (c < '1' || c > '9') return Err(error(kInvalidNumber));
    std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
    for (;;) {
      const int d = peek_or_null();
      if (d < '0' || d > '9') return parse_number(positive, significand);
      const auto digit = static_cast<std::uint64_t>(d - '0');
      // Tested before the digit is eaten, so the digit that does not fit is still at the cursor
      // and parse_long_integer counts it. 18446744073709551616 stops with significand
      // 1844674407370955161 and its last 6 unread, and goes on as that significand times 10^1.
      if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
        // Beyond 64 bits: the rest is read as a float.
        auto f = parse_long_integer(positive, significand);
        if (!f.ok()) return Err(std::move(f).error());
        return Number::from_f64(f.value());
      }
      eat();
      significand = significand * 10 + digit;
    }
  }

  // Skips one whole value of any depth: null, true, [1, {"a": []}], ...
  JsonStatus ignore_value();

  // The found-value words of the value at the cursor, which is consumed
  // when it is a scalar; a container is named without being read.
  ConfigError peek_invalid_type(std::string_view expected);

 private:
  static bool is_escape_byte(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // bytes without this cast.
    const auto b = static_cast<unsigned char>(c);
    return b == '"' || b == '\\' || b < 0x20;
  }

  TextPosition position_of(std::size_t index) const {
    TextPosition p{1, 0};
    for (std::size_t k = 0; k < index; ++k) {
      if (text_[k] == '\n') {
        ++p.line;
        p.column = 0;
      } else {
        ++p.column;
      }
    }
    return p;
  }

  ConfigError error_at(std::size_t index, std::string_view message) const {
    ConfigError e = schema_error(std::string(message));
    e.position = position_of(index);
    return e;
  }

  Result<std::uint16_t, ConfigError> decode_hex_escape() {
    if (text_.size() < index_ + 4) {
      index_ = text_.size();
      return Err(error(kEofString));
    }
    std::uint16_t n = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[index_];
      ++index_;
      int v;
      if (c >= '0' && c <= '9') {
        v = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
      } else {
        return Err(error(kInvalidEscape));
      }
      // Each digit shifts the earlier ones up by four bits: 00e9 runs through 0, 0, 14 and 14 * 16
      // + 9 = 233. Four digits fill the 16 bits exactly.
      n = static_cast<std::uint16_t>((n << 4) + v);
    }
    return n;
  }

  // After the backslash.
  JsonStatus parse_escape(std::string& out) {
    const int c = next();
    switch (c) {
      case kEof: return Err(error(kEofString));
      case '"': out += '"'; return Ok();
      case '\\': out += '\\'; return Ok();
      case '/': out += '/'; return Ok();
      case 'b': out += '\b'; return Ok();
      case 'f': out += '\f'; return Ok();
      case 'n': out += '\n'; return Ok();
      case 'r': out += '\r'; return Ok();
      case 't': out += '\t'; return Ok();
      case 'u': break;
      default: return Err(error(kInvalidEscape));
    }
    auto first = decode_hex_escape();
    if (!first.ok()) return Err(std::move(first).error());
    const std::uint16_t n1 = first.value();
    // A trailing surrogate cannot come first. The message is the one for a lone leading surrogate
    // in this case as well.
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return Err(error(kLoneLeadingSurrogate));
    // Outside the surrogate range the code unit is the character itself and needs no partner.
    if (n1 < 0xD800 || n1 > 0xDBFF) {
      append_utf8(out, n1);
      return Ok();
    }
    // A leading surrogate must be followed by \u and a trailing one.
    int d = peek();
    if (d == kEof) return Err(error(kEofString));
    // Uses error and not peek_error: the unexpected byte is not consumed, and the place is just
    // past the first escape.
    if (d != '\\') return Err(error(kUnexpectedEndOfHexEscape));
    eat();
    d = peek();
    if (d == kEof) return Err(error(kEofString));
    if (d != 'u') return Err(error(kUnexpectedEndOfHexEscape));
    eat();
    auto second = decode_hex_escape();
    if (!second.ok()) return Err(std::move(second).error());
    const std::uint16_t n2 = second.value();
    if (n2 < 0xDC00 || n2 > 0xDFFF) return Err(error(kLoneLeadingSurrogate));
    append_utf8(out, ((static_cast<char32_t>(n1 - 0xD800) << 10) | static_cast<char32_t>(n2 - 0xDC00)) + 0x10000);
    return Ok();
  }

  // Checks the escape letter and the four hex digits but does not pair surrogates, so a lone one
  // passes in a skipped value where parse_escape would refuse it.
  JsonStatus ignore_escape() {
    const int c = next();
    switch (c) {
      case kEof: return Err(error(kEofString));
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return Ok();
      case 'u': {
        auto n = decode_hex_escape();
        if (!n.ok()) return Err(std::move(n).error());
        return Ok();
      }
      default: return Err(error(kInvalidEscape));
    }
  }

  // Called with the digits before any point or exponent already read. The next byte decides: a
  // point or an exponent makes the number a float, whatever its value, so 1.0 and 1e0 never become
  // integers.
  Result<Number, ConfigError> parse_number(bool positive, std::uint64_t significand) {
    const int c = peek_or_null();
    if (c == '.' || c == 'e' || c == 'E') {
      auto f = c == '.' ? parse_decimal(positive, significand, 0) : parse_exponent(positive, significand, 0);
      if (!f.ok()) return Err(std::move(f).error());
      return Number::from_f64(f.value());
    }
    if (positive) return Number::from_u64(significand);
    // The subtraction wraps in unsigned arithmetic, and the sign of the result tells whether the
    // value fits. 9223372036854775808 becomes the smallest 64-bit integer and stays negative; one
    // more wraps to a positive number, and 0 stays 0, so both take the float branch.
    const std::int64_t neg = static_cast<std::int64_t>(0 - significand);
    // -0 and anything below the smallest 64-bit integer read as floats.
    if (neg >= 0) return Number::from_f64(-static_cast<double>(significand));
    return Number::from_i64(neg);
  }

  // The significand is full. Further digits before the point are dropped and just raise the power
  // of ten by one each.
  Result<double, ConfigError> parse_long_integer(bool positive, std::uint64_t significand) {
    std::int64_t exponent = 0;
    for (;;) {
      const int c = peek_or_null();
      if (c >= '0' && c <= '9') {
        eat();
        ++exponent;
      } else if (c == '.') {
        return parse_decimal(positive, significand, exponent);
      } else if (c == 'e' || c == 'E') {
        return parse_exponent(positive, significand, exponent);
      } else {
        return f64_from_parts(positive, significand, exponent);
      }
    }
  }

  // Digits after the point join the significand and lower the exponent: 10.25 arrives with 10 and
  // leaves with 1025 and exponent_after -2. exponent_before is non-zero just when
  // parse_long_integer dropped digits before the point.
  Result<double, ConfigError> parse_decimal(bool positive, std::uint64_t significand, std::int64_t exponent_before) {
    eat();  // '.'
    std::int64_t exponent_after = 0;
    for (;;) {
      const int c = peek_or_null();
      if (c < '0' || c > '9') break;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Reached with a digit in hand, so the check below for a digit after the point is already
      // met even if exponent_after is still 0.
      if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
        // Further digits cannot change the value; skip them.
        while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
        const int e = peek_or_null();
        if (e == 'e' || e == 'E') return parse_exponent(positive, significand, exponent_before + exponent_after);
        return f64_from_parts(positive, significand, exponent_before + exponent_after);
      }
      eat();
      significand = significand * 10 + digit;
      --exponent_after;
    }
    if (exponent_after == 0) {
      // At least one digit must follow the point.
      return Err(peek() == kEof ? peek_error(kEofValue) : peek_error(kInvalidNumber));
    }
    const int e = peek_or_null();
    if (e == 'e' || e == 'E') return parse_exponent(positive, significand, exponent_before + exponent_after);
    return f64_from_parts(positive, significand, exponent_before + exponent_after);
  }

  // Adds the written exponent to `starting`, the power left over from the digits: 1.5e3 arrives
  // with 15 and -1 and goes on as 15 * 10^2.
  Result<double, ConfigError> parse_exponent(bool positive, std::uint64_t significand, std::int64_t starting) {
    eat();  // 'e'
    bool positive_exp = true;
    const int sign = peek_or_null();
    if (sign == '+') {
      eat();
    } else if (sign == '-') {
      eat();
      positive_exp = false;
    }
    const int first = next();
    if (first == kEof) return Err(error(kEofValue));
    if (first < '0' || first > '9') return Err(error(kInvalidNumber));
    std::int64_t exp = first - '0';
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    for (;;) {
      const int c = peek_or_null();
      if (c < '0' || c > '9') break;
      eat();
      const std::int64_t digit = c - '0';
      if (exp >= kMax / 10 && (exp > kMax / 10 || digit > kMax % 10)) {
        // An exponent beyond 32 bits: zero, or out of range.
        if (significand != 0 && positive_exp) return Err(error(kNumberOutOfRange));
        while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
        // The remaining digits were eaten first, so the cursor stands past the whole number; the
        // minus sign is kept on the zero.
        return positive ? 0.0 : -0.0;
      }
      exp = exp * 10 + digit;
    }
    std::int64_t final_exp = positive_exp ? starting + exp : starting - exp;
    // The clamp cannot change the outcome: for a non-zero significand both limits lie far beyond a
    // double's range, and f64_from_parts ends there in an error or in zero.
    final_exp = std::clamp<std::int64_t>(final_exp, std::numeric_limits<std::int32_t>::min(), kMax);
    return f64_from_parts(positive, significand, final_exp);
  }

  // significand * 10^exponent, scaled by the table; overflow is an error,
  // underflow gives zero.
  Result<double, ConfigError> f64_from_parts(bool positive, std::uint64_t significand, std::int64_t exponent) {
    double f = static_cast<double>(significand);
    const auto& pow10 = powers_of_ten();
    for (;;) {
      const std::int64_t magnitude = exponent < 0 ? -exponent : exponent;
      // Within the table one multiplication or division is enough. A larger negative exponent is
      // taken in steps of 308: 1e-320 is first divided by 1e308, which leaves exponent -12, and
      // then by 1e12.
      if (magnitude < static_cast<std::int64_t>(pow10.size())) {
        const double pow = pow10[static_cast<std::size_t>(magnitude)];
        if (exponent >= 0) {
          f *= pow;
          if (std::isinf(f)) return Err(error(kNumberOutOfRange));
        } else {
          f /= pow;
        }
        break;
      }
      // Stops as soon as nothing is left. It makes 0e400 zero instead of an error, and it spares a
      // hugely negative exponent millions of further rounds after the value has reached zero.
      if (f == 0.0) break;
      // f comes from a non-zero integer and is at least 1 here, so a power of 10^309 or more is
      // certain to overflow.
      if (exponent >= 0) return Err(error(kNumberOutOfRange));
      f /= 1e308;
      exponent += 308;
    }
    return positive ? f : -f;
  }

  // Starts at the first digit, with any minus sign already eaten. Just the form is checked and no
  // value is computed, so 1e999 passes under an unknown key although it would be out of range in a
  // field.
  JsonStatus ignore_integer() {
    const int c = next_or_null();
    if (c == '0') {
      const int d = peek_or_null();
      if (d >= '0' && d <= '9') return Err(peek_error(kInvalidNumber));
    } else if (c >= '1' && c <= '9') {
      while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
    } else {
      return Err(error(kInvalidNumber));
    }
    const int e = peek_or_null();
    if (e == '.') return ignore_decimal();
    if (e == 'e' || e == 'E') return ignore_exponent();
    return Ok();
  }

  JsonStatus ignore_decimal() {
    eat();
    bool digit = false;
    while (peek_or_null() >= '0' && peek_or_null() <= '9') {
      eat();
      digit = true;
    }
    // As in parse_decimal, a point needs a digit after it; "1." and "1.e5" are refused.
    if (!digit) return Err(peek_error(kInvalidNumber));
    const int e = peek_or_null();
    if (e == 'e' || e == 'E') return ignore_exponent();
    return Ok();
  }

  JsonStatus ignore_exponent() {
    eat();
    const int sign = peek_or_null();
    if (sign == '+' || sign == '-') eat();
    const int c = next_or_null();
    if (c < '0' || c > '9') return Err(error(kInvalidNumber));
    while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
    return Ok();
  }

  std::string_view text_;
  std::size_t index_ = 0;
};

JsonStatus JsonReader::ignore_value() {
  // `open` holds the brackets of the containers entered so far; `enclosing`
  // the innermost one while a value inside it is awaited.
  std::vector<char> open;
  std::optional<char> enclosing;
  for (;;) {
    // Each round reads one scalar or one opening bracket, then closes what ends there and moves on
    // to the next value. The comma and, in an object, the next key and colon are consumed at the
    // end of the round, so the cursor is at a value here.
    const int peeked = parse_whitespace();
    if (peeked == kEof) return Err(peek_error(kEofValue));
    std::optional<char> frame;
    switch (peeked) {
      case 'n': eat(); VELKOR_JSON_TRY(parse_ident("ull")); break;
      case 't': eat(); VELKOR_JSON_TRY(parse_ident("rue")); break;
      case 'f': eat(); VELKOR_JSON_TRY(parse_ident("alse")); break;
      case '-': eat(); VELKOR_JSON_TRY(ignore_integer()); break;
      case '"': eat(); VELKOR_JSON_TRY(ignore_str()); break;
      case '[':
      case '{':
        // The container around the new one goes onto the stack; the new one becomes `current`
        // through `frame` below. For [1, {"a": []}], `open` holds '[' and '{' while the innermost
        // list is read.
        if (enclosing) open.push_back(*enclosing);
        enclosing.reset();
        eat();
        frame = static_cast<char>(peeked);
        break;
      default:
        if (peeked >= '0' && peeked <= '9') {
          VELKOR_JSON_TRY(ignore_integer());
          break;
        }
        return Err(peek_error(kExpectedValue));
    }

    // True once the current container has a value. Right after an opening bracket a comma is not
    // allowed, and the closing bracket or a first value is expected.
    bool accept_comma;
    char current;
    if (frame) {
      accept_comma = false;
      current = *frame;
    } else if (enclosing) {
      accept_comma = true;
      current = *enclosing;
      enclosing.reset();
    } else if (!open.empty()) {
      accept_comma = true;
      current = open.back();
      open.pop_back();
    } else {
      return Ok();
    }

    // Close as many containers as end here.
    for (;;) {
      const int c = parse_whitespace();
      if (c == ',' && accept_comma) {
        eat();
        break;
      }
      // The closing bracket must match the innermost container. A closed container is itself a
      // finished value of the one around it, so the loop goes on there with commas allowed, and
      // the walk ends when no outer container is left.
      if ((c == ']' && current == '[') || (c == '}' && current == '{')) {
        eat();
        if (open.empty()) return Ok();
        current = open.back();
        open.pop_back();
        accept_comma = true;
        continue;
      }
      if (c == kEof) return Err(peek_error(current == '[' ? kEofList : kEofObject));
      if (accept_comma) return Err(peek_error(current == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd));
      // Freshly opened and not empty: the byte stays unread and is judged as a key below or as a
      // value in the next round.
      break;
    }

    // In an object the key and its colon come before the next value. A comma just before the
    // closing brace ends up here too and is refused because the brace is not a quote.
    if (current == '{') {
      const int q = parse_whitespace();
      if (q == kEof) return Err(peek_error(kEofObject));
      if (q != '"') return Err(peek_error(kKeyMustBeString));
      eat();
      VELKOR_JSON_TRY(ignore_str());
      const int colon = parse_whitespace();
      if (colon == kEof) return Err(peek_error(kEofObject));
      if (colon != ':') return Err(peek_error(kExpectedColon));
      eat();
    }
    enclosing = current;
  }
}

ConfigError JsonReader::peek_invalid_type(std::string_view expected) {
  std::string found;
  // A scalar is read in full so that the message can quote it and the place lies behind it. If the
  // scalar is itself malformed, its syntax error is returned instead of the type error. Callers
  // have ruled out the end of the text.
  switch (peek_or_null()) {
    case 'n': {
      eat();
      auto s = parse_ident("ull");
      if (!s.ok()) return std::move(s).error();
      found = "null";
      break;
    }
    case 't': {
      eat();
      auto s = parse_ident("rue");
      if (!s.ok()) return std::move(s).error();
      found = found_boolean(true);
      break;
    }
    case 'f': {
      eat();
      auto s = parse_ident("alse");
      if (!s.ok()) return std::move(s).error();
      found = found_boolean(false);
      break;
    }
    case '-': {
      eat();
      auto n = parse_integer(false);
      if (!n.ok()) return std::move(n).error();
      found = n.value().found();
      break;
    }
    case '"': {
      eat();
      auto s = parse_str();
      if (!s.ok()) return std::move(s).error();
      found = found_string(s.value());
      break;
    }
    // The bracket is not consumed, so the place reported for a container is the one just before
    // it.
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: {
      const int c = peek_or_null();
      if (c >= '0' && c <= '9') {
        auto n = parse_integer(true);
        if (!n.ok()) return std::move(n).error();
        found = n.value().found();
        break;
      }
      return peek_error(kExpectedValue);
    }
  }
  ConfigError e = schema_error(invalid_type_message(found, expected));
  fix_position(e);
  return e;
}

// ---------------------------------------------------------------------------
// Values of the schema.

// The status of reading a container and the status of closing it: the first
// error wins, and a schema error takes the place where the close left the
// cursor.
JsonStatus finish(JsonReader& r, JsonStatus body, JsonStatus close) {
  // The close has already run, whatever the body's status, and moved the cursor. After a missing
  // field that is past the closing brace; after a repeated key the close finds no brace and stays,
  // so the place is behind that key. A syntax error in the body keeps its own place.
  if (!body.ok()) {
    r.fix_position(body.error());
    return body;
  }
  if (!close.ok()) return close;
  return Ok();
}

// After a body without error the bracket is normally next. A record written as an array with more
// elements than fields still has a comma here and is refused as trailing characters.
JsonStatus end_seq(JsonReader& r) {
  const int c = r.parse_whitespace();
  if (c == ']') {
    r.eat();
    return Ok();
  }
  if (c == ',') {
    r.eat();
    return Err(r.parse_whitespace() == ']' ? r.peek_error(kTrailingComma) : r.peek_error(kTrailingCharacters));
  }
  if (c == kEof) return Err(r.peek_error(kEofList));
  return Err(r.peek_error(kTrailingCharacters));
}

// Unlike end_seq it does not look past a comma: next_key has read the members up to the brace, so
// a comma is left here just when the body stopped early, and then finish prefers the body's error.
JsonStatus end_map(JsonReader& r) {
  const int c = r.parse_whitespace();
  if (c == '}') {
    r.eat();
    return Ok();
  }
  if (c == ',') return Err(r.peek_error(kTrailingComma));
  if (c == kEof) return Err(r.peek_error(kEofObject));
  return Err(r.peek_error(kTrailingCharacters));
}

// Moves to the next element of an array: true when one follows (the cursor
// at its first byte), false at the closing bracket (not consumed).
Result<bool, ConfigError> next_element(JsonReader& r, bool& first) {
  // `first` starts as true in the caller and is cleared by the first element; after that a comma
  // is required. The closing bracket stays unread for end_seq, so asking again at the end gives
  // false again.
  int c = r.parse_whitespace();
  if (c == ']') return false;
  if (c == ',' && !first) {
    r.eat();
    c = r.parse_whitespace();
  } else if (c == kEof) {
    return Err(r.peek_error(kEofList));
  } else if (first) {
    // The byte is not checked here: a stray comma in "[," counts as the start of an element and is
    // refused by the element's reader.
    first = false;
  } else {
    return Err(r.peek_error(kExpectedListCommaOrEnd));
  }
  if (c == ']') return Err(r.peek_error(kTrailingComma));
  if (c == kEof) return Err(r.peek_error(kEofValue));
  return true;
}

// Moves to the next member of an object and reads its key; none at the
// closing brace (not consumed).
Result<std::optional<std::string>, ConfigError> next_key(JsonReader& r, bool& first) {
  // The rules for commas are those of next_element, but the key is consumed here, quotes included.
  // The colon is left to parse_object_colon, so that a caller can judge the key first.
  int c = r.parse_whitespace();
  if (c == '}') return std::optional<std::string>();
  if (c == ',' && !first) {
    r.eat();
    c = r.parse_whitespace();
  } else if (c == kEof) {
    return Err(r.peek_error(kEofObject));
  } else if (first) {
    first = false;
  } else {
    return Err(r.peek_error(kExpectedObjectCommaOrEnd));
  }
  if (c == '"') {
    r.eat();
    auto key = r.parse_str();
    if (!key.ok()) return Err(std::move(key).error());
    return std::optional<std::string>(std::move(key).value());
  }
  if (c == '}') return Err(r.peek_error(kTrailingComma));
  if (c == kEof) return Err(r.peek_error(kEofValue));
  return Err(r.peek_error(kKeyMustBeString));
}

JsonStatus parse_object_colon(JsonReader& r) {
  const int c = r.parse_whitespace();
  if (c == ':') {
    r.eat();
    return Ok();
  }
  if (c == kEof) return Err(r.peek_error(kEofObject));
  return Err(r.peek_error(kExpectedColon));
}

JsonStatus read_string(JsonReader& r, std::string& out) {
  const int c = r.parse_whitespace();
  if (c == kEof) return Err(r.peek_error(kEofValue));
  // Like the other read_ functions, it tells the end of the text from a wrong type first, because
  // peek_invalid_type needs a byte to name what it found.
  if (c != '"') return Err(r.peek_invalid_type(kExpectString));
  r.eat();
  auto s = r.parse_str();
  if (!s.ok()) return Err(std::move(s).error());
  out = std::move(s).value();
  return Ok();
}

JsonStatus read_bool(JsonReader& r, bool& out) {
  const int c = r.parse_whitespace();
  if (c == kEof) return Err(r.peek_error(kEofValue));
  if (c == 't') {
    r.eat();
    VELKOR_JSON_TRY(r.parse_ident("rue"));
    out = true;
    return Ok();
  }
  if (c == 'f') {
    r.eat();
    VELKOR_JSON_TRY(r.parse_ident("alse"));
    out = false;
    return Ok();
  }
  return Err(r.peek_invalid_type(kExpectBoolean));
}

// A 32-bit integer field: `depth`, `x`, ... Numbers with a fraction or an
// exponent are floats and never integers.
template <typename Int>
JsonStatus read_integer(JsonReader& r, Int& out) {
  constexpr bool kSigned = std::is_signed_v<Int>;
  const std::string_view expected = kSigned ? kExpectI32 : kExpectU32;
  const int c = r.parse_whitespace();
  if (c == kEof) return Err(r.peek_error(kEofValue));
  // A placeholder, replaced in both branches that go on. The minus is eaten before
  // parse_integer(false), while a first digit is left for parse_integer(true) to read.
  Result<Number, ConfigError> n = Number();
  if (c == '-') {
    r.eat();
    n = r.parse_integer(false);
  } else if (c >= '0' && c <= '9') {
    n = r.parse_integer(true);
  } else {
    return Err(r.peek_invalid_type(expected));
  }
  if (!n.ok()) return Err(std::move(n).error());
  const Number& v = n.value();
  ConfigError e;
  switch (v.kind) {
    case Number::Kind::U64:
      // A number that does not fit is an invalid value, not an invalid type: 4294967296 in an
      // unsigned 32-bit field is refused here with the number in the message.
      if (v.u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
        out = static_cast<Int>(v.u);
        return Ok();
      }
      e = JsonReader::schema_error(invalid_value_message(v.found(), expected));
      break;
    case Number::Kind::I64:
      // An unsigned field takes no I64 at all, since that kind is always negative: -1 is an
      // invalid value there. -0 was read as a float and is an invalid type.
      if (kSigned && v.i >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
          v.i <= static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
        out = static_cast<Int>(v.i);
        return Ok();
      }
      e = JsonReader::schema_error(invalid_value_message(v.found(), expected));
      break;
    case Number::Kind::F64:
      e = JsonReader::schema_error(invalid_type_message(v.found(), expected));
      break;
  }
  r.fix_position(e);
  return Err(std::move(e));
}

// null is absent; anything else is read by `read`.
template <typename T, typename Read>
JsonStatus read_option(JsonReader& r, std::optional<T>& out, Read read) {
  // An 'n' can only begin null, so it decides the case alone; "nope" fails as a bad identifier.
  // The end of the text is left for `read` to report.
  if (r.parse_whitespace() == 'n') {
    r.eat();
    VELKOR_JSON_TRY(r.parse_ident("ull"));
    out.reset();
    return Ok();
  }
  // Read into a local value, so `out` is not touched when the read fails.
  T value{};
  VELKOR_JSON_TRY(read(r, value));
  out = std::move(value);
  return Ok();
}

template <typename T, typename Read>
JsonStatus read_seq(JsonReader& r, std::vector<T>& out, Read read) {
  const int c = r.parse_whitespace();
  if (c == kEof) return Err(r.peek_error(kEofValue));
  if (c != '[') return Err(r.peek_invalid_type(kExpectSequence));
  r.eat();
  // A lambda, so that an early return on error still reaches end_seq and finish below. Elements
  // read before the error stay in `out`; read_config_json then discards the whole configuration.
  const auto body = [&]() -> JsonStatus {
    bool first = true;
    for (;;) {
      auto more = next_element(r, first);
      if (!more.ok()) return Err(std::move(more).error());
      if (!more.value()) return Ok();
      T value{};
      VELKOR_JSON_TRY(read(r, value));
      out.push_back(std::move(value));
    }
  };
  JsonStatus result = body();
  JsonStatus close = end_seq(r);
  return finish(r, std::move(result), std::move(close));
}

// `workspaces` and `nodes`: any string key; a repeated key keeps the later value.
template <typename T, typename Read>
JsonStatus read_map(JsonReader& r, std::map<std::string, T>& out, Read read) {
  const int c = r.parse_whitespace();
  if (c == kEof) return Err(r.peek_error(kEofValue));
  if (c != '{') return Err(r.peek_invalid_type(kExpectMap));
  r.eat();
  const auto body = [&]() -> JsonStatus {
    bool first = true;
    for (;;) {
      auto key = next_key(r, first);
      if (!key.ok()) return Err(std::move(key).error());
      // Tests whether a key was found, not its text: an empty key "" is a member like the others.
      if (!key.value()) return Ok();
      VELKOR_JSON_TRY(parse_object_colon(r));
      T value{};
      VELKOR_JSON_TRY(read(r, value));
      out.insert_or_assign(std::move(*key.value()), std::move(value));
    }
  };
  // The same order as in read_seq: the body, then the close in either case, then finish to choose
  // the error and set its place.
  JsonStatus result = body();
  JsonStatus close = end_map(r);
  return finish(r, std::move(result), std::move(close));
}

// ---------------------------------------------------------------------------
// Records, walked by the schema. A record is an object keyed by its field
// names or an array of its fields in declaration order.

struct JsonValues {
  // The set of readers the schema walk is given, one for each shape of value. The methods for
  // optionals, lists and maps pass *this back to schema::read_value, so nested values are read
  // with the same set.
  JsonStatus text(JsonReader& r, std::string& out) { return read_string(r, out); }
  JsonStatus boolean(JsonReader& r, bool& out) { return read_bool(r, out); }
  template <typename Int>
  JsonStatus integer(JsonReader& r, Int& out) {
    return read_integer(r, out);
  }
  template <typename T>
  JsonStatus optional(JsonReader& r, std::optional<T>& out) {
    return read_option(r, out, [this](JsonReader& in, T& v) { return schema::read_value(*this, in, v); });
  }
  template <typename T>
  JsonStatus list(JsonReader& r, std::vector<T>& out) {
    return read_seq(r, out, [this](JsonReader& in, T& v) { return schema::read_value(*this, in, v); });
  }
  template <typename T>
  JsonStatus map(JsonReader& r, std::map<std::string, T>& out) {
    return read_map(r, out, [this](JsonReader& in, T& v) { return schema::read_value(*this, in, v); });
  }

  // The first byte chooses between the two written forms; both fill the same fields. In either
  // form the close runs even after a failed body, so that finish can place a schema error.
  template <typename R, typename... M>
  JsonStatus record(JsonReader& r, R& out, const schema::Record<R, M...>& rec) {
    const int c = r.parse_whitespace();
    if (c == kEof) return Err(r.peek_error(kEofValue));
    if (c == '[') {
      r.eat();
      JsonStatus result = record_array(r, out, rec);
      JsonStatus close = end_seq(r);
      return finish(r, std::move(result), std::move(close));
    }
    if (c == '{') {
      r.eat();
      JsonStatus result = record_object(r, out, rec);
      JsonStatus close = end_map(r);
      return finish(r, std::move(result), std::move(close));
    }
    return Err(r.peek_invalid_type(rec.expecting));
  }

 private:
  template <typename R, typename... M>
  JsonStatus record_object(JsonReader& r, R& out, const schema::Record<R, M...>& rec) {
    constexpr std::size_t kSize = sizeof...(M);
    // One flag per field in declaration order, with the index that rec.find returns. It serves
    // both to refuse a repeated key and to find missing ones afterwards.
    std::array<bool, kSize> seen{};
    bool first = true;
    for (;;) {
      auto key = next_key(r, first);
      if (!key.ok()) return Err(std::move(key).error());
      if (!key.value()) break;
      const std::string& name = *key.value();
      const std::size_t index = rec.find(name);
      if (index == schema::kNoField) {
        // Not a key of this record: any well-formed value is dropped.
        VELKOR_JSON_TRY(parse_object_colon(r));
        VELKOR_JSON_TRY(r.ignore_value());
        continue;
      }
      // Refused before the second value is read; a first null counts as seen.
      if (seen[index]) return Err(JsonReader::schema_error(duplicate_field_message(name)));
      seen[index] = true;
      VELKOR_JSON_TRY(parse_object_colon(r));
      VELKOR_JSON_TRY(schema::read_field(*this, r, out, rec, index));
    }
    // Runs with the cursor at the closing brace. If several required fields are missing, the one
    // declared first is named.
    for (std::size_t i = 0; i < kSize; ++i) {
      if (rec.required(i) && !seen[i]) return Err(JsonReader::schema_error(missing_field_message(rec.key(i))));
    }
    return Ok();
  }

  // The position decides the field, so the elements must follow the declaration order. A shorter
  // array is accepted as long as the fields left out are not required; those keep the value they
  // had in `out`.
  template <typename R, typename... M>
  JsonStatus record_array(JsonReader& r, R& out, const schema::Record<R, M...>& rec) {
    bool first = true;
    for (std::size_t i = 0; i < sizeof...(M); ++i) {
      auto more = next_element(r, first);
      if (!more.ok()) return Err(std::move(more).error());
      if (more.value()) {
        VELKOR_JSON_TRY(schema::read_field(*this, r, out, rec, i));
      } else if (rec.required(i)) {
        // i is the index of the first required field without an element and goes into the message
        // as the length.
        return Err(JsonReader::schema_error(invalid_length_message(i, rec.length)));
      }
    }
    return Ok();
  }
};

// ---------------------------------------------------------------------------
// Writing, walked by the schema: keys in declaration order; a required key
// always, an absent optional value, an empty list and an empty map never,
// any other value always (showOnlyCircularDeps is written when false).

using nlohmann::ordered_json;

template <typename T>
ordered_json value_json(const T& value);

// Decides for members of a record. The kind is known at compile time, so has_value and empty are
// compiled just for types that have them.
template <typename T>
bool left_out(const T& value, bool required) {
  if (required) return false;
  constexpr schema::Kind kind = schema::kind_of<T>;
  if constexpr (kind == schema::Kind::Optional) {
    return !value.has_value();
  } else if constexpr (kind == schema::Kind::List || kind == schema::Kind::Map) {
    return value.empty();
  } else {
    return false;
  }
}

template <typename T>
ordered_json value_json(const T& value) {
  constexpr schema::Kind kind = schema::kind_of<T>;
  if constexpr (kind == schema::Kind::Optional) {
    // The optional must hold a value here. For a member that is not required, left_out has already
    // dropped the empty ones.
    return value_json(*value);
  } else if constexpr (kind == schema::Kind::List) {
    ordered_json out = ordered_json::array();
    // Elements are not passed through left_out, so an empty record inside a list or a map is still
    // written, as {}.
    for (const auto& item : value) out.push_back(value_json(item));
    return out;
  } else if constexpr (kind == schema::Kind::Map) {
    ordered_json out = ordered_json::object();
    for (const auto& [key, item] : value) out[key] = value_json(item);  // ascending key order
    return out;
  } else if constexpr (kind == schema::Kind::Record) {
    ordered_json out = ordered_json::object();
    // The fold over the comma operator runs from left to right and ordered_json keeps the order of
    // insertion, so the keys come out as declared. Both branches are cast to void to give the
    // conditional one type.
    std::apply(
        [&](const auto&... field) {
          ((left_out(value.*field.member, field.required) ? void()
                                                           : void(out[std::string(field.key)] =
                                                                      value_json(value.*field.member))),
           ...);
        },
        schema::record_of<T>.fields);
    return out;
  } else {
    return ordered_json(value);
  }
}

}  // namespace

Result<ConfigFile, ConfigError> read_config_json(std::string_view text) {
  JsonReader reader(text);
  ConfigFile config;
  JsonValues values;
  JsonStatus status = schema::read_value(values, reader, config);
  if (!status.ok()) return Err(std::move(status).error());
  // Checked after the value because the walk stops right behind it: in "{} x" the x is refused at
  // column 4.
  if (reader.parse_whitespace() != kEof) return Err(reader.peek_error(kTrailingCharacters));
  return config;
}

std::string write_config_json(const ConfigFile& config) {
  return value_json(config).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace velkor::config
