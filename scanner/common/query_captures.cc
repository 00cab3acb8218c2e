/*
 * Steps a tree-sitter cursor through a query's captures and checks each match's text predicates
 * before handing any of it out.
 */
#include "scanner/common/query_captures.h"

namespace velkor::scanner {

QueryCaptures::QueryCaptures(const Query& query, TSNode node, std::string_view source)
    : query_(query), source_(source), cursor_(ts_query_cursor_new()) {
  ts_query_cursor_exec(cursor_.get(), query_.get(), node);
}

const QueryCapture* QueryCaptures::next() {
  TSQueryMatch match;
  std::uint32_t index = 0;
  while (ts_query_cursor_next_capture(cursor_.get(), &match, &index)) {
    if (!query_.predicates_hold(match, source_)) {
      // Dropping the whole match, not just this capture, keeps the cursor from returning its
      // remaining captures on later turns.
      ts_query_cursor_remove_match(cursor_.get(), match.id);
      continue;
    }
    current_.match.pattern = match.pattern_index;
    current_.match.captures = std::span<const TSQueryCapture>(match.captures, match.capture_count);
    current_.index = index;
    return &current_;
  }
  return nullptr;
}

}  // namespace velkor::scanner
