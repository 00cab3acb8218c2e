#pragma once
// Small text helpers of the server: UTF-8 checks, lower-casing of tool
// arguments, and the quoted form of a string in reader error texts.

#include <string>
#include <string_view>

namespace velkor::mcp {

bool is_valid_utf8(std::string_view text);

// Lower-cases UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic,
// the full-width Latin capitals and the letter-like Kelvin, Ohm and Angstrom
// signs. Other characters (and bytes that are not UTF-8) stay as they are.
std::string unicode_lower(std::string_view text);

// "ab\"c" for ab"c: the text between double quotes, with backslash escapes
// for quotes, backslashes and control characters (\n, \r, \t, \0, \u{1b}).
std::string debug_quoted(std::string_view text);

}  // namespace velkor::mcp

namespace velkor::mcp {

// Drops Unicode white space (ASCII white space, NEL, NBSP, the U+2000 block
// spaces, line and paragraph separators, ideographic space) at both ends.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace velkor::mcp
