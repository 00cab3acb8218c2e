#pragma once
// The few Unicode facts the system needs without a Unicode library: UTF-8
// decoding and the White_Space property.

#include <cstddef>
#include <string_view>

namespace velkor {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000. Not U+200B, U+180E or U+FEFF.
bool is_unicode_white_space(char32_t code_point);

// Decodes the UTF-8 sequence at `pos` and advances `pos` past it. A byte
// that starts no valid sequence decodes as U+FFFD and advances by one, so a
// stray byte is never taken for white space.
char32_t decode_utf8_at(std::string_view text, std::size_t& pos);

// The text without leading and trailing Unicode white space; a view into it.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace velkor
