/*
 * Copies each valid UTF-8 sequence through whole and writes U+FFFD for an invalid stretch,
 * stepping by the length the matching helper reports until the input ends.
 */
#include "analysis/git/utf8_text.h"

#include <cstddef>

namespace velkor::git {

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = utf8_sequence_length_at(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += invalid_utf8_length_at(bytes, i);
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace velkor::git
