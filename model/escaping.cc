#include "model/escaping.h"

#include <algorithm>
#include <cstdio>

#include "model/unicode_text.h"

namespace velkor {

namespace {

// What one escaper escapes and how it writes the escapes.
struct EscapeStyle {
  bool quoted = false;           // between '"', with '"' and '\\' escaped
  bool c1_controls = false;      // U+0080..U+009F besides the ASCII controls
  bool line_separators = false;  // U+2028 and U+2029
  bool lossy = false;            // a byte that starts no UTF-8 sequence becomes U+FFFD
  bool toml = false;             // TOML's escapes: \b, \f and \u00XX; no \0
};

constexpr EscapeStyle kDebugQuoted{.quoted = true};
constexpr EscapeStyle kLossyDebugQuoted{.quoted = true, .lossy = true};
constexpr EscapeStyle kC1DebugQuoted{.quoted = true, .c1_controls = true};
constexpr EscapeStyle kControlCharacters{.c1_controls = true, .line_separators = true};
constexpr EscapeStyle kTomlQuoted{.quoted = true, .lossy = true, .toml = true};

bool escapes(char32_t cp, const EscapeStyle& style) {
  if (cp < 0x20 || cp == 0x7F) return true;
  if (style.quoted && (cp == '"' || cp == '\\')) return true;
  if (style.c1_controls && cp >= 0x80 && cp <= 0x9F) return true;
  return style.line_separators && (cp == 0x2028 || cp == 0x2029);
}

// Whether the byte may begin something the style changes. Every escaped
// character starts with a byte below 0x20, DEL, a quote or backslash, 0xC2
// (the C1 controls) or 0xE2 (U+2028, U+2029); a lossy style also replaces
// bytes from 0x80 up that are not UTF-8.
bool may_change(unsigned char c, const EscapeStyle& style) {
  if (c < 0x20 || c == 0x7F) return true;
  if (style.quoted && (c == '"' || c == '\\')) return true;
  if (c < 0x80) return false;
  return style.lossy || (style.c1_controls && c == 0xC2) || (style.line_separators && c == 0xE2);
}

void append_escape(std::string& out, char32_t cp, const EscapeStyle& style) {
  switch (cp) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  char buffer[16];
  if (style.toml) {
    if (cp == '\b') {
      out += "\\b";
    } else if (cp == '\f') {
      out += "\\f";
    } else {
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(cp));
      out += buffer;
    }
  } else if (cp == 0) {
    out += "\\0";
  } else {
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
    out += buffer;
  }
}

std::string escaped(std::string_view text, const EscapeStyle& style) {
  std::string out;
  const auto changes = [&](char c) { return may_change(static_cast<unsigned char>(c), style); };
  if (std::none_of(text.begin(), text.end(), changes)) {
    // The ordinary case: one scan and a copy.
    if (!style.quoted) return std::string(text);
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
  }
  out.reserve(text.size() + 8);
  if (style.quoted) out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8_at(text, pos);
    if (cp == 0xFFFD && pos == start + 1 && style.lossy) {
      out += "\xEF\xBF\xBD";  // a byte that starts no sequence; U+FFFD itself takes three
    } else if (escapes(cp, style)) {
      append_escape(out, cp, style);
    } else {
      out.append(text, start, pos - start);
    }
  }
  if (style.quoted) out += '"';
  return out;
}

}  // namespace

std::string debug_quoted(std::string_view text) { return escaped(text, kDebugQuoted); }

std::string lossy_debug_quoted(std::string_view text) { return escaped(text, kLossyDebugQuoted); }

std::string c1_debug_quoted(std::string_view text) { return escaped(text, kC1DebugQuoted); }

std::string escape_control_characters(std::string_view text) { return escaped(text, kControlCharacters); }

bool needs_control_escape(char32_t cp) { return escapes(cp, kControlCharacters); }

std::string toml_quoted(std::string_view text) { return escaped(text, kTomlQuoted); }

}  // namespace velkor
