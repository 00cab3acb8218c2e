#include "analysis/git/utf8_text.h"

#include <cstddef>
#include <cstdint>

namespace velkor::git {

// Length of the well-formed sequence starting at `i`, or 0 when the bytes
// there do not start one; `valid_prefix` then tells how many bytes belong to
// the maximal invalid subpart (at least 1).
static std::size_t well_formed_length(std::string_view s, std::size_t i, std::size_t& valid_prefix,
                                      char32_t& code_point) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  valid_prefix = 1;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned char c = byte(i + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi) return 0;
    cp = (cp << 6) | (c & 0x3F);
    valid_prefix = k + 1;
  }
  code_point = cp;
  return length;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t prefix = 0;
    char32_t cp = 0;
    const std::size_t length = well_formed_length(bytes, i, prefix, cp);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += prefix;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t prefix = 0;
    char32_t cp = 0;
    const std::size_t length = well_formed_length(bytes, i, prefix, cp);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

static bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t first = text.size();
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    std::size_t prefix = 0;
    char32_t cp = 0;
    const std::size_t length = well_formed_length(text, i, prefix, cp);
    i += length == 0 ? prefix : length;
    if (length != 0 && is_unicode_white_space(cp)) continue;
    if (first == text.size()) first = start;
    end = i;
  }
  if (first == text.size()) return {};
  return text.substr(first, end - first);
}

}  // namespace velkor::git
