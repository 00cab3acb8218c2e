#pragma once
// Splitting texts at a separator, the two ways the core needs.

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// The pieces between the separators, empty ones kept, in order; views into
// `text`. An empty separator gives the whole text as the one piece.
//   collect_split_segments("a::::b", "::") -> ["a", "", "b"]
std::vector<std::string_view> collect_split_segments(std::string_view text, std::string_view separator);

// The pieces, each trimmed of Unicode white space, empty ones dropped, copied.
//   collect_trimmed_parts(" a :: ::b ", "::") -> ["a", "b"]
std::vector<std::string> collect_trimmed_parts(std::string_view text, std::string_view separator);

}  // namespace velkor
