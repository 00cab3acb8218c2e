#include "core/model/unicode_text.h"

namespace velkor {

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

char32_t decode_utf8_at(std::string_view text, std::size_t& pos) {
  constexpr char32_t kReplacement = 0xFFFD;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(pos);
  if (c < 0x80) {
    ++pos;
    return c;
  }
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
  }
  if (length == 0 || text.size() - pos < length || byte(pos + 1) < low || byte(pos + 1) > high) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(pos + k) < 0x80 || byte(pos + k) > 0xBF) {
      ++pos;
      return kReplacement;
    }
  }
  char32_t cp = c & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(pos + k) & 0x3F);
  pos += length;
  return cp;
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
