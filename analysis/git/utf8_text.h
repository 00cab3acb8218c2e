#pragma once
// The two text rules git output goes through: bytes become UTF-8 text with
// every invalid sequence replaced by U+FFFD, and trimming strips Unicode
// White_Space (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000), not just ASCII.

#include <string>
#include <string_view>

namespace velkor::git {

// Each maximal invalid subpart becomes one U+FFFD, the way Unicode recommends:
//   "a\xFFb"        -> "a\uFFFDb"
//   "\xE2\x82"      -> "\uFFFD"        (a truncated three-byte sequence)
//   "\xED\xA0\x80"  -> three U+FFFD    (an encoded surrogate is no prefix)
std::string decode_utf8_lossy(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// `text` without Unicode white space at both ends. Bytes that are not valid
// UTF-8 count as non-space and are kept.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace velkor::git
