#pragma once
// Walking a syntax tree's nodes with a tree cursor. Taking children by index
// (ts_node_child) costs the index each time, so a node with many children
// (an include call with thousands of arguments) would cost their square;
// a cursor steps from sibling to sibling. The cursor keeps its own path, so
// deep trees need no recursion either. One node's children are walked by the
// shared for_each_child; this adds the depth-first walk that can skip a
// node's children.

#include <tree_sitter/api.h>

#include "scanner/common/tree_sitter_support.h"

namespace velkor::scanner::jvm {

enum class Visit { kDescend, kSkipChildren, kStop };

// Calls fn(node) for every node below `node` (not `node` itself), depth
// first in document order; fn says whether to enter the node's children.
template <typename Fn>
void for_each_descendant(TSNode node, const Fn& fn) {
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  bool more = ts_tree_cursor_goto_first_child(&cursor);
  while (more) {
    Visit visit = fn(ts_tree_cursor_current_node(&cursor));
    if (visit == Visit::kStop) break;
    if (visit == Visit::kDescend && ts_tree_cursor_goto_first_child(&cursor)) continue;
    // Next sibling, or the next sibling of the nearest ancestor below `node`.
    while (!(more = ts_tree_cursor_goto_next_sibling(&cursor))) {
      if (!ts_tree_cursor_goto_parent(&cursor)) break;
      // Back at `node` itself: the walk is done.
      if (ts_node_eq(ts_tree_cursor_current_node(&cursor), node)) break;
    }
  }
  ts_tree_cursor_delete(&cursor);
}

}  // namespace velkor::scanner::jvm
