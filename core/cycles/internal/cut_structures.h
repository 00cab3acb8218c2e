#pragma once
// The sets and heaps the cut ranking works with (used by cut_ranking.cc
// only): a set of name pairs, the heap of the candidates on loops, the heap
// of the greedy node order and the bit set of one group of edges.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace velkor::cycles::detail {

// Names are numbered in byte order, so a pair of ids (from << 32 | to)
// orders like the pair of texts: by from, then to.
using PairKey = std::uint64_t;
inline PairKey pair_key(std::uint32_t from, std::uint32_t to) { return std::uint64_t{from} << 32 | to; }

// A set of pair keys in an open-addressing table.
class KeySet {
 public:
  // Whether the key was new.
  bool insert(PairKey key) {
    if (key == kEmpty) return !std::exchange(has_empty_, true);
    if ((size_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = slot_of(key);
    for (; slots_[i] != kEmpty; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == key) return false;
    }
    slots_[i] = key;
    ++size_;
    return true;
  }
  bool contains(PairKey key) const {
    if (key == kEmpty) return has_empty_;
    if (slots_.empty()) return false;
    for (std::size_t i = slot_of(key); slots_[i] != kEmpty; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == key) return true;
    }
    return false;
  }

 private:
  static constexpr PairKey kEmpty = ~PairKey{0};
  std::size_t slot_of(PairKey key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<PairKey> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(16, old.size() * 2), kEmpty);
    for (PairKey key : old) {
      if (key == kEmpty) continue;
      std::size_t i = slot_of(key);
      while (slots_[i] != kEmpty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = key;
    }
  }

  std::vector<PairKey> slots_;
  std::size_t size_ = 0;
  bool has_empty_ = false;
};

// The candidates on loops, best first by `better` (a strict order with no
// ties), in a binary heap that knows where each one sits. A candidate only
// gets worse (its open loops fall), so it only moves down.
template <typename Better>
class PickHeap {
 public:
  PickHeap(std::size_t n, Better better) : place_(n, kAbsent), better_(better) {}

  bool empty() const { return heap_.empty(); }
  std::uint32_t top() const { return heap_.front(); }

  // Candidates in any order, then `build` once.
  void add(std::uint32_t c) {
    place_[c] = static_cast<std::uint32_t>(heap_.size());
    heap_.push_back(c);
  }
  void build() {
    for (std::size_t i = heap_.size() / 2; i-- > 0;) down(i);
  }
  void pop() {
    place_[heap_.front()] = kAbsent;
    const std::uint32_t last = heap_.back();
    heap_.pop_back();
    if (heap_.empty()) return;
    set(0, last);
    down(0);
  }
  // A waiting candidate whose keys got worse; others are left alone.
  void worsened(std::uint32_t c) {
    if (place_[c] != kAbsent) down(place_[c]);
  }

 private:
  static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();
  void set(std::size_t i, std::uint32_t c) {
    heap_[i] = c;
    place_[c] = static_cast<std::uint32_t>(i);
  }
  void down(std::size_t i) {
    const std::uint32_t c = heap_[i];
    for (;;) {
      std::size_t best = 2 * i + 1;
      if (best >= heap_.size()) break;
      if (best + 1 < heap_.size() && better_(heap_[best + 1], heap_[best])) ++best;
      if (!better_(heap_[best], c)) break;
      set(i, heap_[best]);
      i = best;
    }
    set(i, c);
  }

  std::vector<std::uint32_t> place_;  // candidate -> index in heap_, kAbsent when not waiting
  std::vector<std::uint32_t> heap_;
  Better better_;
};

// The nodes that are neither sinks nor sources, best first by (largest out
// minus in, then name), in a 4-ary heap that knows where each node sits, so
// a node's entry moves when its weights change instead of waiting twice.
// Entries carry their weight, so sifting reads only the heap.
class MiddleHeap {
 public:
  explicit MiddleHeap(std::uint32_t n) : place_(n, kAbsent) {}

  bool empty() const { return heap_.empty(); }
  std::uint32_t top() const { return heap_.front().node; }

  // Nodes in any order, then `build` once.
  void add(std::uint32_t v, std::int64_t weight) {
    place_[v] = static_cast<std::uint32_t>(heap_.size());
    heap_.push_back({weight, v});
  }
  void build() {
    for (std::size_t i = heap_.size() / 4 + 1; i-- > 0;) down(i);
  }

  void remove(std::uint32_t v, std::int64_t /*weight*/) {
    const std::size_t i = place_[v];
    place_[v] = kAbsent;
    const Entry last = heap_.back();
    heap_.pop_back();
    if (i == heap_.size()) return;
    set(i, last);
    up(i);
    down(place_[last.node]);
  }
  // Its out minus in is now `weight`.
  void update(std::uint32_t v, std::int64_t /*old_weight*/, std::int64_t weight) {
    const std::size_t i = place_[v];
    const bool better = weight > heap_[i].weight;
    heap_[i].weight = weight;
    if (better) up(i);
    else down(i);
  }

 private:
  static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();
  struct Entry {
    std::int64_t weight;  // out minus in
    std::uint32_t node;
  };

  static bool before(const Entry& a, const Entry& b) {
    return a.weight != b.weight ? a.weight > b.weight : a.node < b.node;
  }
  void set(std::size_t i, const Entry& entry) {
    heap_[i] = entry;
    place_[entry.node] = static_cast<std::uint32_t>(i);
  }
  void up(std::size_t i) {
    const Entry entry = heap_[i];
    while (i > 0) {
      const std::size_t parent = (i - 1) / 4;
      if (!before(entry, heap_[parent])) break;
      set(i, heap_[parent]);
      i = parent;
    }
    set(i, entry);
  }
  void down(std::size_t i) {
    if (i >= heap_.size()) return;
    const Entry entry = heap_[i];
    for (;;) {
      const std::size_t first = 4 * i + 1;
      if (first >= heap_.size()) break;
      std::size_t best = first;
      const std::size_t end = std::min(first + 4, heap_.size());
      for (std::size_t c = first + 1; c < end; ++c) {
        if (before(heap_[c], heap_[best])) best = c;
      }
      if (!before(heap_[best], entry)) break;
      set(i, heap_[best]);
      i = best;
    }
    set(i, entry);
  }

  std::vector<std::uint32_t> place_;  // node -> index in heap_, kAbsent when not waiting here
  std::vector<Entry> heap_;
};

// A set of up to 2048 edges (or targets) of one group, one bit each. A
// sweep costs about one scattered read per edge whatever the width, so wider
// masks mean fewer sweeps; past this width the masks crowd out the caches.
struct alignas(64) GroupBits {
  static constexpr std::size_t kWords = 32;
  static constexpr std::size_t kSize = kWords * 64;
  std::array<std::uint64_t, kWords> words{};

  void set(std::size_t i) { words[i / 64] |= std::uint64_t{1} << (i % 64); }
  bool test(std::size_t i) const { return (words[i / 64] >> (i % 64) & 1) != 0; }
  // Asks for the mask's cache lines ahead of a sweep reaching it.
  void prefetch(std::size_t count = kWords) const {
    for (std::size_t w = 0; w < count; w += 8) __builtin_prefetch(&words[w]);
  }
  // ORs in the first `count` words of `a`.
  void add_first(const GroupBits& a, std::size_t count) {
    for (std::size_t w = 0; w < count; ++w) words[w] |= a.words[w];
  }
  // The highest bit set here and in `among` but not in `done`; kSize when
  // none.
  std::size_t last_of(const GroupBits& among, const GroupBits& done) const {
    for (std::size_t w = kWords; w-- > 0;) {
      if (std::uint64_t bits = words[w] & among.words[w] & ~done.words[w]) {
        return w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits));
      }
    }
    return kSize;
  }
  // Adds the bits of `a` below `limit`.
  void add_below(const GroupBits& a, std::size_t limit) {
    for (std::size_t w = 0; w < limit / 64; ++w) words[w] |= a.words[w];
    if (const std::size_t w = limit / 64, rest = limit % 64; rest != 0) {
      words[w] |= a.words[w] & ((std::uint64_t{1} << rest) - 1);
    }
  }
  GroupBits& operator|=(const GroupBits& other) {
    for (std::size_t w = 0; w < kWords; ++w) words[w] |= other.words[w];
    return *this;
  }
};

}  // namespace velkor::cycles::detail
