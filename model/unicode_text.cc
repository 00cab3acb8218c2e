#include "model/unicode_text.h"

namespace velkor {

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Walks the sequence at `pos` as far as it stays well-formed. Returns its
// length when it is complete, else 0 with `walked` set to the bytes that
// still fitted (at least 1). The ranges of the second byte keep out
// overlong forms, surrogates and values above U+10FFFF, so "\xE0\x9F" stops
// after one byte and "\xE2\x82" after two.
static std::size_t walk_utf8_sequence(std::string_view text, std::size_t pos, std::size_t& walked) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(pos);
  walked = 1;
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (pos + k >= text.size()) return 0;
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (byte(pos + k) < lo || byte(pos + k) > hi) return 0;
    walked = k + 1;
  }
  return length;
}

std::size_t utf8_sequence_length_at(std::string_view text, std::size_t pos) {
  std::size_t walked = 0;
  return walk_utf8_sequence(text, pos, walked);
}

std::size_t invalid_utf8_length_at(std::string_view text, std::size_t pos) {
  std::size_t walked = 0;
  walk_utf8_sequence(text, pos, walked);
  return walked;
}

char32_t decode_utf8_at(std::string_view text, std::size_t& pos) {
  const std::size_t length = utf8_sequence_length_at(text, pos);
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  if (length == 0) {
    ++pos;
    return 0xFFFD;
  }
  if (length == 1) {
    ++pos;
    return c;
  }
  char32_t cp = c & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  pos += length;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8_sequence_length_at(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8_sequence_length_at(text, pos);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++pos;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  // One forward pass: skip the leading white space, then remember where the
  // last character that stays ends. Decoding forward keeps multi-byte
  // characters whole, so a trailing byte is never judged alone.
  std::size_t pos = 0;
  std::size_t start = text.size();
  std::size_t end = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (!is_unicode_white_space(decode_utf8_at(text, pos))) {
      if (start == text.size()) start = at;
      end = pos;
    }
  }
  if (start == text.size()) return text.substr(text.size());
  return text.substr(start, end - start);
}

}  // namespace velkor
