#pragma once
// The eviction rule of the scanners' bounded tables (snapshots, cached
// parses): the oldest entries go first, but an entry found since it last
// came to the front of the queue goes round once more. A look-up only marks
// its entry, so the look-ups of many threads move nothing in the queue.

namespace velkor::scanner {

// While `over()` holds, takes the entry at the back of `order` (a list of
// pointers to the keys of `entries`, newest first): a marked one loses its
// mark and moves to the front, an unmarked one goes with `drop(entry)`.
// Entries have `used` (the mark) and `position` (their place in `order`).
template <typename Order, typename Entries, typename Over, typename Drop>
void drop_oldest_unused(Order& order, Entries& entries, const Over& over, const Drop& drop) {
  while (over()) {
    auto oldest = entries.find(*order.back());
    if (oldest->second.used) {
      oldest->second.used = false;
      order.splice(order.begin(), order, oldest->second.position);
      continue;
    }
    drop(oldest);
  }
}

}  // namespace velkor::scanner
