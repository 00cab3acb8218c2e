#pragma once
// The two text rules git output goes through: bytes become UTF-8 text with
// every invalid sequence replaced by U+FFFD, and trimming strips Unicode
// White_Space (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000), not just ASCII.
// The trimming, and the check that bytes are UTF-8 throughout, are the
// model's trim_unicode_white_space and is_valid_utf8: bytes that are not
// valid UTF-8 count as non-space and are kept.

#include <string>
#include <string_view>

#include "model/unicode_text.h"

namespace velkor::git {

// Each maximal invalid subpart becomes one U+FFFD, the way Unicode recommends:
//   "a\xFFb"        -> "a\uFFFDb"
//   "\xE2\x82"      -> "\uFFFD"        (a truncated three-byte sequence)
//   "\xED\xA0\x80"  -> three U+FFFD    (an encoded surrogate is no prefix)
// This differs from lossy_utf8, which gives one U+FFFD per byte ("\xE2\x82"
// -> two): git's text keeps the form that Unicode recommends.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace velkor::git
