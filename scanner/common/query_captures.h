#pragma once
// Capture-by-capture iteration of a query: the captures of all matches in
// the order their nodes start in the source, each handed over with its
// whole match. A match with three captures is thus handed over three times,
// each time complete; callers that read every capture of every hand-over
// see such a match that often and must tolerate repeats.
//
// Matches whose text predicates fail are removed from the cursor, so none of
// their captures is handed over. Unlike QueryMatches, each iteration owns a
// cursor of its own (capture order keeps several matches open at once).

#include <cstdint>
#include <string_view>

#include "scanner/common/tree_sitter_support.h"

namespace velkor::scanner {

struct QueryCapture {
  QueryMatch match;            // every capture of the match
  std::uint32_t index = 0;     // which of them is handed over now

  TSNode node() const { return match.captures[index].node; }
  std::uint32_t capture() const { return match.captures[index].index; }
};

class QueryCaptures {
 public:
  QueryCaptures(const Query& query, TSNode node, std::string_view source);

  // The next capture, valid until the next call; nothing at the end.
  const QueryCapture* next();

 private:
  const Query& query_;
  std::string_view source_;
  QueryCursorHandle cursor_;
  QueryCapture current_;
};

}  // namespace velkor::scanner
