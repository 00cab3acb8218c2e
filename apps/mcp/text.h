#pragma once
// Small text helpers of the server: lower-casing of tool arguments. The
// UTF-8 check, the trimming of white space and the quoted form of a string
// in reader error texts come with the model's Unicode helpers.

#include <string>
#include <string_view>

#include "model/unicode_text.h"

namespace velkor::mcp {

// Lower-cases UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic,
// the full-width Latin capitals and the letter-like Kelvin, Ohm and Angstrom
// signs. Other characters (and bytes that are not UTF-8) stay as they are.
std::string unicode_lower(std::string_view text);

}  // namespace velkor::mcp
