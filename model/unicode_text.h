#pragma once
// The few Unicode facts the system needs without a Unicode library: UTF-8
// checks, decoding and encoding, and the White_Space property. The escapers
// built on them are in model/escaping.h.

#include <cstddef>
#include <string>
#include <string_view>

namespace velkor {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000. Not U+200B, U+180E or U+FEFF.
bool is_unicode_white_space(char32_t code_point);

// The three readers below take a `pos` inside `text` (pos < text.size()).

// Length of the well-formed UTF-8 sequence that starts at `pos` (1 to 4), or
// 0 when none does: a stray continuation byte, a lead byte whose sequence is
// cut short, an overlong form, an encoded surrogate, a value above U+10FFFF.
//   "\xC3\xA9" -> 2     "\xC0\xAF" -> 0     "\xED\xA0\x80" -> 0
std::size_t utf8_sequence_length_at(std::string_view text, std::size_t pos);

// Where no well-formed sequence starts at `pos`: the length of the maximal
// invalid subpart there, the bytes that begin a sequence without finishing
// it, and at least the one byte at `pos`.
//   "\xE2\x82x" -> 2    "\xC0\xAF" -> 1    "\xED\xA0\x80" -> 1
std::size_t invalid_utf8_length_at(std::string_view text, std::size_t pos);

// Decodes the UTF-8 sequence at `pos` and advances `pos` past it. A byte
// that starts no valid sequence decodes as U+FFFD and advances by one, so a
// stray byte is never taken for white space.
char32_t decode_utf8_at(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// Whether `text` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view text);

// The text with every byte that starts no well-formed sequence replaced by
// U+FFFD, one replacement per byte: "a\xE2\x82" -> "a\uFFFD\uFFFD".
std::string lossy_utf8(std::string_view text);

// The text without leading and trailing Unicode white space; a view into it.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace velkor
