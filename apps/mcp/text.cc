/*
 * Lower-cases text by decoding one UTF-8 sequence at a time, mapping the code point through fixed
 * ranges and encoding it again.
 */
#include "apps/mcp/text.h"

namespace velkor::mcp {

static char32_t lower(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  // 0xD7 is the multiplication sign, which sits among the capitals and has no lower case.
  if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 32;
  // Capitals are even here (0x100 becomes 0x101) but odd in the next range. 0x130 would turn into
  // 0x131, the dotless i, so unicode_lower handles it before calling this.
  if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0) return cp + 1;
  if (cp >= 0x139 && cp <= 0x148 && cp % 2 == 1) return cp + 1;
  if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0) return cp + 1;
  if (cp == 0x178) return 0xFF;
  if (cp >= 0x179 && cp <= 0x17E && cp % 2 == 1) return cp + 1;
  if (cp == 0x386) return 0x3AC;
  if (cp >= 0x388 && cp <= 0x38A) return cp + 37;
  if (cp == 0x38C) return 0x3CC;
  if (cp == 0x38E || cp == 0x38F) return cp + 63;
  if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 32;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  if (cp == 0x2126) return 0x3C9;  // OHM SIGN
  if (cp == 0x212A) return 'k';    // KELVIN SIGN
  if (cp == 0x212B) return 0xE5;   // ANGSTROM SIGN
  if (cp >= 0xFF21 && cp <= 0xFF3A) return cp + 32;
  return cp;
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (utf8_sequence_length_at(text, i) == 0) {
      out += text[i++];  // not UTF-8: the byte stays as it is
      continue;
    }
    // Must also move i past the sequence, as the loop has no other step for valid text.
    const char32_t cp = decode_utf8_at(text, i);
    if (cp == 0x130) {
      out += "i\xCC\x87";  // CAPITAL I WITH DOT ABOVE lower-cases to i + COMBINING DOT ABOVE
    } else {
      append_utf8(out, lower(cp));
    }
  }
  return out;
}

}  // namespace velkor::mcp
