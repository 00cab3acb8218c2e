#include "config/yaml_form.h"

#include <yaml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "config/config_schema.h"
#include "model/unicode_text.h"

namespace velkor::config {
namespace {

// How the reader works: libyaml turns the text into events; the first
// document's events are kept in one flat list (an anchored node remembers
// where its events start, an alias where its anchor's node starts), and the
// records are read from that list by a cursor. Reading follows the fixed
// shape of the records, so its depth is bounded by the schema, never by the
// text; values under keys a record does not have are passed over by a loop
// that only counts nesting.

enum class EventKind : std::uint8_t { Scalar, Alias, SequenceStart, SequenceEnd, MappingStart, MappingEnd };
enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

constexpr std::string_view kTagNull = "tag:yaml.org,2002:null";
constexpr std::string_view kTagBool = "tag:yaml.org,2002:bool";
constexpr std::string_view kTagInt = "tag:yaml.org,2002:int";
constexpr std::string_view kTagStr = "tag:yaml.org,2002:str";

struct Event {
  EventKind kind = EventKind::Scalar;
  ScalarStyle style = ScalarStyle::Plain;
  bool tagged = false;
  std::string value;       // Scalar: the content after unquoting and folding
  std::string tag;         // when tagged, resolved ("!!int" is "tag:yaml.org,2002:int")
  std::size_t target = 0;  // Alias: index of the anchored node's first event
  TextPosition mark;       // line and column (characters) counted from 1
};

// The first document. A syntax fault ends the list early and is kept: the
// read fails with it as soon as it needs an event beyond the cut, or at the
// end if it never does.
struct Document {
  std::vector<Event> events;
  std::optional<ConfigError> error;
};

using Fault = std::optional<ConfigError>;

// libyaml's work per token grows with the flow nesting depth around it
// (a text of 20,000 "[" takes seconds, one of 200,000 minutes), so the
// loader stops a document that nests deeper than any configuration does,
// as if the text had a syntax fault there.
constexpr std::size_t kMaxNesting = 128;

TextPosition position_of(const yaml_mark_t& mark) {
  return TextPosition{static_cast<std::uint64_t>(mark.line) + 1, static_cast<std::uint64_t>(mark.column) + 1};
}

std::string mark_text(const yaml_mark_t& mark) {
  return "line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

ConfigError message_error(std::string message) { return config_error_from_message(std::move(message)); }

// Owns one libyaml parser over a text that outlives it.
class Parser {
 public:
  explicit Parser(std::string_view text) {
    static const unsigned char kEmpty[1] = {0};
    ready_ = yaml_parser_initialize(&parser_) != 0;
    if (!ready_) return;
    const auto* data = text.empty() ? kEmpty : reinterpret_cast<const unsigned char*>(text.data());
    yaml_parser_set_input_string(&parser_, data, text.size());
    // The loader has checked that the file is UTF-8; a stray byte-order
    // mark of another encoding must not make libyaml decode it otherwise.
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~Parser() {
    if (ready_) yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool ready() const { return ready_; }

  // Fills `event` (to be released with yaml_event_delete) or answers false
  // after a syntax fault; no event may be asked for after that.
  bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) != 0; }

  // The fault as text: problem, its place, and the context the parser was in
  // when that differs from the problem's place, e.g.
  //   mapping values are not allowed in this context at line 1 column 9
  //   did not find expected key at line 3 column 1, while parsing a block
  //   mapping at line 1 column 1
  ConfigError error() const {
    std::string text = parser_.problem != nullptr ? parser_.problem : "memory allocation failed";
    const yaml_mark_t& problem = parser_.problem_mark;
    if (problem.line != 0 || problem.column != 0) {
      text += " at " + mark_text(problem);
    } else if (parser_.problem_offset != 0) {
      text += " at position " + std::to_string(parser_.problem_offset);
    }
    if (parser_.context != nullptr) {
      text += ", ";
      text += parser_.context;
      const yaml_mark_t& context = parser_.context_mark;
      if ((context.line != 0 || context.column != 0) &&
          (context.line != problem.line || context.column != problem.column)) {
        text += " at " + mark_text(context);
      }
    }
    return message_error(std::move(text));
  }

 private:
  yaml_parser_t parser_{};
  bool ready_ = false;
};

// Releases an event when it goes out of scope.
struct EventGuard {
  yaml_event_t& event;
  ~EventGuard() { yaml_event_delete(&event); }
};

std::string text_of(const yaml_char_t* chars) {
  return chars != nullptr ? std::string(reinterpret_cast<const char*>(chars)) : std::string();
}

// Collects the first document of the stream into `doc`. Answers whether the
// stream holds no further document (only asked once the first one was read
// successfully; a fault after the first document counts as a second one).
class Loader {
 public:
  explicit Loader(std::string_view text) : parser_(text) {}

  Document first_document() {
    Document doc;
    if (!parser_.ready()) {
      doc.error = message_error("memory allocation failed");
      return doc;
    }
    std::map<std::string, std::size_t> anchors;
    std::size_t depth = 0;
    for (;;) {
      yaml_event_t event;
      if (!parser_.next(event)) {
        doc.error = parser_.error();
        finished_ = true;
        return doc;
      }
      EventGuard guard{event};
      Event e;
      e.mark = position_of(event.start_mark);
      const yaml_char_t* anchor = nullptr;
      switch (event.type) {
        case YAML_NO_EVENT:
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_START_EVENT:
          continue;
        case YAML_STREAM_END_EVENT:
          finished_ = true;
          // No document at all: read as one empty value.
          if (doc.events.empty()) doc.events.push_back(e);
          return doc;
        case YAML_DOCUMENT_END_EVENT:
          return doc;
        case YAML_ALIAS_EVENT: {
          const auto found = anchors.find(text_of(event.data.alias.anchor));
          if (found == anchors.end()) {
            doc.error = message_error("unknown anchor at line " + std::to_string(e.mark.line) + " column " +
                                      std::to_string(e.mark.column));
            finished_ = true;
            return doc;
          }
          e.kind = EventKind::Alias;
          e.target = found->second;
          break;
        }
        case YAML_SCALAR_EVENT: {
          const auto& s = event.data.scalar;
          anchor = s.anchor;
          e.kind = EventKind::Scalar;
          e.value.assign(reinterpret_cast<const char*>(s.value), s.length);
          e.tagged = s.tag != nullptr;
          e.tag = text_of(s.tag);
          switch (s.style) {
            case YAML_SINGLE_QUOTED_SCALAR_STYLE: e.style = ScalarStyle::SingleQuoted; break;
            case YAML_DOUBLE_QUOTED_SCALAR_STYLE: e.style = ScalarStyle::DoubleQuoted; break;
            case YAML_LITERAL_SCALAR_STYLE: e.style = ScalarStyle::Literal; break;
            case YAML_FOLDED_SCALAR_STYLE: e.style = ScalarStyle::Folded; break;
            default: e.style = ScalarStyle::Plain; break;
          }
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
          anchor = event.data.sequence_start.anchor;
          e.kind = EventKind::SequenceStart;
          ++depth;
          break;
        case YAML_SEQUENCE_END_EVENT:
          e.kind = EventKind::SequenceEnd;
          --depth;
          break;
        case YAML_MAPPING_START_EVENT:
          anchor = event.data.mapping_start.anchor;
          e.kind = EventKind::MappingStart;
          ++depth;
          break;
        case YAML_MAPPING_END_EVENT:
          e.kind = EventKind::MappingEnd;
          --depth;
          break;
      }
      if (depth > kMaxNesting) {
        doc.error = message_error("recursion limit exceeded at line " + std::to_string(e.mark.line) + " column " +
                                  std::to_string(e.mark.column));
        finished_ = true;
        return doc;
      }
      // A name anchored again names the later node from here on.
      if (anchor != nullptr) anchors[text_of(anchor)] = doc.events.size();
      doc.events.push_back(std::move(e));
    }
  }

  bool no_further_document() {
    if (finished_) return true;
    yaml_event_t event;
    if (!parser_.next(event)) return false;
    EventGuard guard{event};
    return event.type == YAML_STREAM_END_EVENT;
  }

 private:
  Parser parser_;
  bool finished_ = false;
};

// ---- Scalars -------------------------------------------------------------

bool is_null_word(std::string_view v) { return v == "~" || v == "null" || v == "Null" || v == "NULL"; }

std::optional<bool> bool_word(std::string_view v) {
  if (v == "true" || v == "True" || v == "TRUE") return true;
  if (v == "false" || v == "False" || v == "FALSE") return false;
  return std::nullopt;
}

// An integer as a plain scalar writes it; 128 bits of magnitude are kept so
// that a found number can be named even far outside the field's range.
struct WideInt {
  bool negative = false;
  unsigned __int128 magnitude = 0;
};

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The integer forms of a plain scalar: an optional sign, then decimal digits
// without a leading zero, or 0x / 0o / 0b and digits of that base.
//   "0x10" -> 16, "-0x10" -> -16, "+7" -> 7; "007", "0x-1", "1_000" -> none
std::optional<WideInt> parse_integer(std::string_view s) {
  WideInt v;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    v.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  constexpr unsigned __int128 kMax = ~static_cast<unsigned __int128>(0);
  for (char c : s) {
    const int d = digit_value(c);
    if (d >= static_cast<int>(base)) return std::nullopt;
    if (v.magnitude > (kMax - static_cast<unsigned>(d)) / base) return std::nullopt;
    v.magnitude = v.magnitude * base + static_cast<unsigned>(d);
  }
  if (v.negative && v.magnitude > (static_cast<unsigned __int128>(1) << 127)) return std::nullopt;
  return v;
}

std::string u128_text(unsigned __int128 v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return digits;
}

// "integer `-1`"; beyond 64 bits "integer `{}` as i128" (or "as u128" for a
// value that fits only unsigned 128 bits).
std::string integer_words(const WideInt& v) {
  const bool negative = v.negative && v.magnitude != 0;
  const std::string text = (negative ? "-" : "") + u128_text(v.magnitude);
  constexpr unsigned __int128 kI64Min = static_cast<unsigned __int128>(1) << 63;
  const bool fits64 = negative ? v.magnitude <= kI64Min : v.magnitude <= UINT64_MAX;
  if (fits64) return "integer `" + text + "`";
  const bool fits_i128 = negative || v.magnitude < (static_cast<unsigned __int128>(1) << 127);
  return "integer `" + text + (fits_i128 ? "` as i128" : "` as u128");
}

// Decimal digits with a fraction and/or an exponent, or the infinity and
// not-a-number words of YAML (.inf, -.inf, .nan and their capitalisations).
// A value beyond the range of 64 bits, either way, is no float (it stays a
// string).
std::optional<double> parse_float(std::string_view s) {
  std::string_view unsigned_part = s;
  if (!unsigned_part.empty() && unsigned_part[0] == '+') {
    unsigned_part.remove_prefix(1);
    if (!unsigned_part.empty() && (unsigned_part[0] == '+' || unsigned_part[0] == '-')) return std::nullopt;
  }
  if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF") return HUGE_VAL;
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") return -HUGE_VAL;
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::nan("");
  std::string_view body = unsigned_part;
  if (!body.empty() && body[0] == '-') body.remove_prefix(1);
  // Leading zeros before digits alone make a string (007), never a number.
  if (body.size() > 1 && body[0] == '0' && body.find_first_not_of("0123456789") == std::string_view::npos) {
    return std::nullopt;
  }
  // mantissa: digits [. digits] | . digits ; then [eE][+-]digits
  std::size_t i = 0, mantissa_digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  std::string_view number = unsigned_part;
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string float_words(double v) {
  if (std::isnan(v)) return "floating point `NaN`";
  if (std::isinf(v)) return v < 0 ? "floating point `-inf`" : "floating point `inf`";
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, ec == std::errc() ? end : buf);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return "floating point `" + text + "`";
}

// How a plain scalar looks to a reader that resolves it: the words of a
// refusal ("unit value", "boolean `true`", "integer `5`", ...).
std::string plain_words(std::string_view v) {
  if (v.empty() || is_null_word(v)) return "unit value";
  if (const auto b = bool_word(v)) return found_boolean(*b);
  if (const auto i = parse_integer(v)) return integer_words(*i);
  if (const auto f = parse_float(v)) return float_words(*f);
  return found_string(v);
}

std::string found_words(const Event& e) {
  switch (e.kind) {
    case EventKind::SequenceStart: return "sequence";
    case EventKind::MappingStart: return "map";
    default: break;
  }
  if (e.style != ScalarStyle::Plain || (e.tagged && e.tag == kTagStr)) return found_string(e.value);
  return plain_words(e.value);
}

bool is_empty_value(const Event& e) {
  return e.kind == EventKind::Scalar && e.style == ScalarStyle::Plain && e.value.empty();
}

// Numbers and booleans come from plain scalars, and from literal block
// scalars tagged !!int or !!bool.
bool reads_as_plain(const Event& e) {
  if (e.kind != EventKind::Scalar) return false;
  if (e.style == ScalarStyle::Plain) return true;
  return e.style == ScalarStyle::Literal && e.tagged && (e.tag == kTagInt || e.tag == kTagBool);
}

// ---- Records -------------------------------------------------------------

// Reads the records by the schema. Every operation below takes the cursor
// at a value, follows an alias there, and moves the cursor past the value.
class Reader {
 public:
  explicit Reader(const Document& doc) : doc_(doc), jump_limit_(doc.events.size() * 100) {}

  Fault text(std::size_t& pos, std::string& out) {
    return value(pos, [&](std::size_t& cur) { return text_node(cur, out, kExpectString); });
  }
  Fault boolean(std::size_t& pos, bool& out) {
    return value(pos, [&](std::size_t& cur) { return boolean_node(cur, out); });
  }
  Fault integer(std::size_t& pos, std::uint32_t& out) {
    return value(pos, [&](std::size_t& cur) { return u32_node(cur, out); });
  }
  Fault integer(std::size_t& pos, std::int32_t& out) {
    return value(pos, [&](std::size_t& cur) { return i32_node(cur, out); });
  }
  template <class T>
  Fault optional(std::size_t& pos, std::optional<T>& out) {
    return optional_node(pos, out);
  }
  template <class T>
  Fault list(std::size_t& pos, std::vector<T>& out) {
    return value(pos, [&](std::size_t& cur) { return list_node(cur, out); });
  }
  template <class T>
  Fault map(std::size_t& pos, std::map<std::string, T>& out) {
    return value(pos, [&](std::size_t& cur) { return map_node(cur, out); });
  }
  template <class R, class... M>
  Fault record(std::size_t& pos, R& out, const schema::Record<R, M...>& rec) {
    return value(pos, [&](std::size_t& cur) { return record_node(cur, out, rec); });
  }

 private:
  // A node reached from the cursor: the alias at the cursor is followed, so
  // `start` is where the node's own events begin.
  struct Node {
    const Event* event;
    std::size_t start;
    bool via_alias;
  };

  Fault at(std::size_t pos, const Event*& event) const {
    if (pos < doc_.events.size()) {
      event = &doc_.events[pos];
      return std::nullopt;
    }
    if (doc_.error) return *doc_.error;
    return message_error("EOF while parsing a value");
  }

  // Every alias followed counts, also inside aliased nodes; the budget is
  // 100 expansions per event of the document. For example, 100 aliases of a
  // sequence of 100 aliases of one scalar cost 10,100 expansions however
  // often they are reached, and a document of 318 events stops at 31,800.
  Fault enter(std::size_t pos, Node& node) {
    const Event* event = nullptr;
    if (auto f = at(pos, event)) return f;
    node = Node{event, pos, false};
    if (event->kind == EventKind::Alias) {
      if (++jumps_ > jump_limit_) return message_error("repetition limit exceeded");
      node = Node{&doc_.events[event->target], event->target, true};
    }
    return std::nullopt;
  }

  // Reads the value at `pos` with `read_node` (which starts at a non-alias
  // node and moves its cursor past it) and moves `pos` past the value.
  template <class F>
  Fault value(std::size_t& pos, F&& read_node) {
    Node node{};
    if (auto f = enter(pos, node)) return f;
    std::size_t cur = node.start;
    if (auto f = read_node(cur)) return f;
    pos = node.via_alias ? pos + 1 : cur;
    return std::nullopt;
  }

  // An optional value: absent for an untagged empty or null-word plain
  // scalar, and for a !!null-tagged null word; present otherwise.
  template <class T>
  Fault optional_node(std::size_t& pos, std::optional<T>& out) {
    Node node{};
    if (auto f = enter(pos, node)) return f;
    const Event& e = *node.event;
    std::size_t cur = node.start;
    bool present = true;
    if (e.kind == EventKind::Scalar && e.style == ScalarStyle::Plain) {
      if (e.tagged && e.tag == kTagNull) {
        if (!is_null_word(e.value)) return fail(invalid_value_message(found_string(e.value), "null"), e);
        present = false;
      } else if (!e.tagged && (e.value.empty() || is_null_word(e.value))) {
        present = false;
      }
    }
    if (present) {
      T item{};
      // `cur` stands at the node itself, so no alias is followed twice.
      if (auto f = schema::read_value(*this, cur, item)) return f;
      out = std::move(item);
    } else {
      ++cur;
      out.reset();
    }
    pos = node.via_alias ? pos + 1 : cur;
    return std::nullopt;
  }

  ConfigError fail(std::string message, const Event& at) const {
    ConfigError e;
    e.form = ConfigErrorForm::Yaml;
    e.message = std::move(message);
    e.position = at.mark;
    e.key_path = path_;
    return e;
  }

  // Passes over one value of any shape without following its aliases.
  Fault skip(std::size_t& pos) const {
    std::size_t depth = 0;
    do {
      const Event* e = nullptr;
      if (auto f = at(pos, e)) return f;
      ++pos;
      if (e->kind == EventKind::SequenceStart || e->kind == EventKind::MappingStart) ++depth;
      if (e->kind == EventKind::SequenceEnd || e->kind == EventKind::MappingEnd) --depth;
    } while (depth > 0);
    return std::nullopt;
  }

  // -- node readers: `cur` stands at a node that is not an alias --

  Fault text_node(std::size_t& cur, std::string& out, std::string_view expected) {
    const Event& e = doc_.events[cur];
    if (e.kind != EventKind::Scalar) return fail(invalid_type_message(found_words(e), expected), e);
    out = e.value;
    ++cur;
    return std::nullopt;
  }

  Fault boolean_node(std::size_t& cur, bool& out) {
    const Event& e = doc_.events[cur];
    std::optional<bool> b;
    if (reads_as_plain(e)) b = bool_word(e.value);
    if (!b) return fail(invalid_type_message(found_words(e), kExpectBoolean), e);
    out = *b;
    ++cur;
    return std::nullopt;
  }

  Fault u32_node(std::size_t& cur, std::uint32_t& out) {
    const Event& e = doc_.events[cur];
    std::optional<WideInt> v;
    if (reads_as_plain(e)) v = parse_integer(e.value);
    if (!v || (v->negative && v->magnitude != 0)) return fail(invalid_type_message(found_words(e), kExpectU32), e);
    if (v->magnitude > UINT32_MAX) return fail(invalid_value_message(integer_words(*v), kExpectU32), e);
    out = static_cast<std::uint32_t>(v->magnitude);
    ++cur;
    return std::nullopt;
  }

  Fault i32_node(std::size_t& cur, std::int32_t& out) {
    const Event& e = doc_.events[cur];
    std::optional<WideInt> v;
    if (reads_as_plain(e)) v = parse_integer(e.value);
    if (!v) return fail(invalid_type_message(found_words(e), kExpectI32), e);
    const unsigned __int128 limit = v->negative ? 2147483648u : 2147483647u;
    if (v->magnitude > limit) return fail(invalid_value_message(integer_words(*v), kExpectI32), e);
    const auto magnitude = static_cast<std::int64_t>(v->magnitude);
    out = static_cast<std::int32_t>(v->negative ? -magnitude : magnitude);
    ++cur;
    return std::nullopt;
  }

  // A sequence read element by element; an empty value is the empty list.
  template <class T>
  Fault list_node(std::size_t& cur, std::vector<T>& out) {
    const Event& e = doc_.events[cur];
    if (is_empty_value(e)) {
      ++cur;
      return std::nullopt;
    }
    if (e.kind != EventKind::SequenceStart) return fail(invalid_type_message(found_words(e), kExpectSequence), e);
    ++cur;
    for (std::size_t index = 0;; ++index) {
      const Event* next = nullptr;
      if (auto f = at(cur, next)) return f;
      if (next->kind == EventKind::SequenceEnd) break;
      std::string step = "[";
      step += std::to_string(index);
      step += ']';
      path_.push_back(std::move(step));
      T item{};
      Fault f = schema::read_value(*this, cur, item);
      path_.pop_back();
      if (f) return f;
      out.push_back(std::move(item));
    }
    ++cur;
    return std::nullopt;
  }

  // A mapping from text keys to records; a key given twice keeps the later
  // value.
  template <class T>
  Fault map_node(std::size_t& cur, std::map<std::string, T>& out) {
    const Event& e = doc_.events[cur];
    if (is_empty_value(e)) {
      ++cur;
      return std::nullopt;
    }
    if (e.kind != EventKind::MappingStart) return fail(invalid_type_message(found_words(e), kExpectMap), e);
    ++cur;
    for (;;) {
      const Event* next = nullptr;
      if (auto f = at(cur, next)) return f;
      if (next->kind == EventKind::MappingEnd) break;
      const bool key_alias = next->kind == EventKind::Alias;
      std::string key;
      if (auto f = value(cur, [&](std::size_t& c) { return text_node(c, key, kExpectString); })) return f;
      path_.push_back(key_alias ? "?" : key);
      T item{};
      Fault f = schema::read_value(*this, cur, item);
      path_.pop_back();
      if (f) return f;
      out.insert_or_assign(std::move(key), std::move(item));
    }
    ++cur;
    return std::nullopt;
  }

  // A record: a mapping whose keys are matched exactly against the
  // record's. Unknown keys, "<<" among them, are passed over; a known key
  // given twice is refused at the mapping; the first absent required key is
  // refused at the mapping once it ends. An empty value reads as an empty
  // mapping.
  template <class R, class... M>
  Fault record_node(std::size_t& cur, R& out, const schema::Record<R, M...>& rec) {
    const Event& mapping = doc_.events[cur];
    std::uint32_t seen = 0;
    if (is_empty_value(mapping)) {
      ++cur;
    } else if (mapping.kind != EventKind::MappingStart) {
      return fail(invalid_type_message(found_words(mapping), rec.expecting), mapping);
    } else {
      ++cur;
      for (;;) {
        const Event* next = nullptr;
        if (auto f = at(cur, next)) return f;
        if (next->kind == EventKind::MappingEnd) break;
        const bool key_alias = next->kind == EventKind::Alias;
        std::string key;
        if (auto f = value(cur, [&](std::size_t& c) { return text_node(c, key, kExpectFieldIdentifier); })) {
          return f;
        }
        const std::size_t index = rec.find(key);
        const bool known = index != schema::kNoField;
        if (known && (seen & (1u << index)) != 0) return fail(duplicate_field_message(rec.key(index)), mapping);
        path_.push_back(key_alias ? "?" : key);
        Fault f;
        if (known) {
          seen |= 1u << index;
          f = schema::read_field(*this, cur, out, rec, index);
        } else {
          f = skip(cur);
        }
        path_.pop_back();
        if (f) return f;
      }
      ++cur;
    }
    for (std::size_t i = 0; i < sizeof...(M); ++i) {
      if (rec.required(i) && (seen & (1u << i)) == 0) return fail(missing_field_message(rec.key(i)), mapping);
    }
    return std::nullopt;
  }

  const Document& doc_;
  std::size_t jumps_ = 0;
  const std::size_t jump_limit_;
  std::vector<std::string> path_;  // where the value being read stands
};

Result<ConfigFile, ConfigError> deserialize_config_file_yaml(std::string_view text) {
  Loader loader(text);
  const Document doc = loader.first_document();
  ConfigFile config;
  std::size_t pos = 0;
  Reader reader(doc);
  if (auto f = schema::read_value(reader, pos, config)) return Err(std::move(*f));
  if (doc.error) return Err(*doc.error);
  if (!loader.no_further_document()) {
    return Err(message_error("deserializing from YAML containing more than one document is not supported"));
  }
  return config;
}

// ---- Writing -------------------------------------------------------------

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A text is written plain only when no YAML reader could take it for
// anything else: a letter or '_' first, then letters, digits and "_-./",
// and none of the words that YAML 1.1 readers resolve (yes, off, null, ...).
// "core", "apps/web" and "api_v2" stay plain; "a::b", "123", "no" and ""
// are quoted.
bool plain_safe(std::string_view s) {
  if (s.empty() || !(is_alpha(s[0]) || s[0] == '_')) return false;
  for (char c : s) {
    if (!(is_alpha(c) || is_digit(c) || c == '_' || c == '-' || c == '.' || c == '/')) return false;
  }
  std::string lower;
  for (char c : s) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (std::string_view word : {"true", "false", "yes", "no", "on", "off", "y", "n", "null"}) {
    if (lower == word) return false;
  }
  return true;
}

// A double-quoted scalar. Everything YAML would fold, drop or refuse inside
// quotes is escaped: controls, line and paragraph separators, the byte-order
// mark and the non-characters U+FFFE and U+FFFF.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t cp = decode_utf8_at(s, i);  // a malformed byte gives U+FFFD
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0: out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case 0x85: out += "\\N"; continue;
      case 0x2028: out += "\\L"; continue;
      case 0x2029: out += "\\P"; continue;
      default: break;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    } else {
      append_utf8(out, cp);
    }
  }
  out += '"';
  return out;
}

std::string scalar(std::string_view s) { return plain_safe(s) ? std::string(s) : quoted(s); }

std::string flow_sequence(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += scalar(items[i]);
  }
  return out + "]";
}

// Block-style writer. A mapping that is an element of a sequence starts on
// the dash's line:
//   layers:
//   - name: core
//     workspace_paths:
//     - [core]
class YamlWriter {
 public:
  std::string take(const ConfigFile& config) {
    config_file(config);
    if (out_.empty()) return "{}\n";
    return std::move(out_);
  }

 private:
  // Starts the line of one mapping key at `indent`, or on the pending dash.
  void key(int indent, std::string_view name) {
    if (dash_) {
      out_ += *dash_;
      dash_.reset();
    } else {
      out_.append(static_cast<std::size_t>(indent), ' ');
    }
    out_ += scalar(name);
    out_ += ':';
  }
  void entry(int indent, std::string_view name, std::string_view value) {
    key(indent, name);
    out_ += ' ';
    out_ += value;
    out_ += '\n';
  }
  // Opens a nested block (mapping or sequence) under `name`.
  void open(int indent, std::string_view name) {
    key(indent, name);
    out_ += '\n';
  }
  void item(int indent) { dash_ = std::string(static_cast<std::size_t>(indent), ' ') + "- "; }
  void item_value(int indent, std::string_view value) {
    out_.append(static_cast<std::size_t>(indent), ' ');
    out_ += "- ";
    out_ += value;
    out_ += '\n';
  }

  void texts(int indent, std::string_view name, const std::vector<std::string>& values) {
    open(indent, name);
    for (const std::string& v : values) item_value(indent, scalar(v));
  }
  void paths(int indent, std::string_view name, const std::vector<ModulePath>& values) {
    if (values.empty()) {
      entry(indent, name, "[]");
      return;
    }
    open(indent, name);
    for (const ModulePath& p : values) item_value(indent, flow_sequence(p));
  }
  template <class T>
  void records(int indent, std::string_view name, const std::vector<T>& values,
               void (YamlWriter::*write)(int, const T&)) {
    open(indent, name);
    for (const T& v : values) {
      item(indent);
      (this->*write)(indent + 2, v);
    }
  }

  void layer(int indent, const Layer& l) {
    entry(indent, "name", scalar(l.name));
    if (l.description) entry(indent, "description", scalar(*l.description));
    if (!l.workspace_paths.empty()) paths(indent, "workspace_paths", l.workspace_paths);
  }

  void selector(int indent, std::string_view name, const DependencySelector& s) {
    if (!s.layer && !s.workspace_path) {
      entry(indent, name, "{}");
      return;
    }
    open(indent, name);
    if (s.layer) entry(indent + 2, "layer", scalar(*s.layer));
    if (s.workspace_path) entry(indent + 2, "workspace_path", flow_sequence(*s.workspace_path));
  }

  void rule(int indent, const DependencyRule& r) {
    selector(indent, "from", r.from);
    selector(indent, "to", r.to);
    if (r.description) entry(indent, "description", scalar(*r.description));
  }

  void dependency(int indent, const DeclaredDependency& d) {
    entry(indent, "from", flow_sequence(d.from));
    entry(indent, "to", flow_sequence(d.to));
    if (d.via) entry(indent, "via", scalar(*d.via));
    if (d.description) entry(indent, "description", scalar(*d.description));
  }

  void view(int indent, const SavedView& v) {
    entry(indent, "name", scalar(v.name));
    open(indent, "config");
    const ViewConfig& c = v.config;
    const int in = indent + 2;
    entry(in, "depth", std::to_string(c.depth));
    if (!c.selected_packages.empty()) texts(in, "selectedPackages", c.selected_packages);
    if (c.deselected_nodes) paths(in, "deselectedNodes", *c.deselected_nodes);
    if (c.min_loc) entry(in, "minLoc", std::to_string(*c.min_loc));
    if (c.max_loc) entry(in, "maxLoc", std::to_string(*c.max_loc));
    entry(in, "showOnlyCircularDeps", c.show_only_circular_deps ? "true" : "false");
    open(in, "dependencyConfig");
    const DependencyGraphConfig& g = c.dependency_config;
    entry(in + 2, "crossPackages", g.cross_packages ? "true" : "false");
    entry(in + 2, "local", g.local ? "true" : "false");
    entry(in + 2, "deduplicateEdges", g.deduplicate_edges ? "true" : "false");
    entry(in + 2, "enableEdgePropagation", g.enable_edge_propagation ? "true" : "false");
    if (c.expanded_nodes) paths(in, "expandedNodes", *c.expanded_nodes);
  }

  // Nodes in ascending id order (the map's order), so a write-back never
  // reshuffles them.
  void layout(int indent, const EditorLayout& l) {
    if (l.nodes.empty()) {
      entry(indent, "layout", "{}");
      return;
    }
    open(indent, "layout");
    open(indent + 2, "nodes");
    for (const auto& [id, n] : l.nodes) {
      open(indent + 4, id);
      entry(indent + 6, "x", std::to_string(n.x));
      entry(indent + 6, "y", std::to_string(n.y));
      if (n.width) entry(indent + 6, "width", std::to_string(*n.width));
      if (n.height) entry(indent + 6, "height", std::to_string(*n.height));
    }
  }

  void workspace(int indent, std::string_view name, const WorkspaceConfig& w) {
    if (w.layers.empty() && w.rules.empty() && !w.layout && w.views.empty()) {
      entry(indent, name, "{}");
      return;
    }
    open(indent, name);
    const int in = indent + 2;
    if (!w.layers.empty()) records(in, "layers", w.layers, &YamlWriter::layer);
    if (!w.rules.empty()) records(in, "rules", w.rules, &YamlWriter::rule);
    if (w.layout) layout(in, *w.layout);
    if (!w.views.empty()) records(in, "views", w.views, &YamlWriter::view);
  }

  void config_file(const ConfigFile& c) {
    if (!c.layers.empty()) records(0, "layers", c.layers, &YamlWriter::layer);
    if (!c.rules.empty()) records(0, "rules", c.rules, &YamlWriter::rule);
    if (c.layout) layout(0, *c.layout);
    if (!c.ignore_paths.empty()) texts(0, "ignore_paths", c.ignore_paths);
    if (!c.views.empty()) records(0, "views", c.views, &YamlWriter::view);
    if (!c.dependencies.empty()) records(0, "dependencies", c.dependencies, &YamlWriter::dependency);
    if (!c.workspaces.empty()) {
      open(0, "workspaces");
      for (const auto& [key, w] : c.workspaces) workspace(2, key, w);
    }
  }

  std::string out_;
  std::optional<std::string> dash_;  // "  - " waiting for the first key of an element
};

}  // namespace

Result<ConfigFile, ConfigError> read_config_yaml(std::string_view text) {
  return deserialize_config_file_yaml(text);
}

std::string write_config_yaml(const ConfigFile& config) { return YamlWriter().take(config); }

}  // namespace velkor::config
