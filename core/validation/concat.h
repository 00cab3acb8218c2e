#pragma once
// Joins texts into one string with a single allocation. The reports are
// built from many short pieces; this also keeps g++ 12 from its false
// -Wrestrict alarm on `"literal" + std::string(...)`.

#include <initializer_list>
#include <string>
#include <string_view>

namespace velkor::validation {

inline std::string concat(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text += piece;
  return text;
}

}  // namespace velkor::validation
