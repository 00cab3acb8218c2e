#include "core/cycles/cut_ranking.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/cycles/internal/cut_structures.h"
#include "core/cycles/internal/graph_core.h"
#include "model/internal_error.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velkor::cycles {

namespace {

using detail::GroupBits;
using detail::KeySet;
using detail::MiddleHeap;
using detail::pair_key;
using detail::PairKey;
using detail::PickHeap;

// One edge of the cut graph. A direct edge shows the references of the loop
// edge that brought it; a lifted one the references of its deep edges
// (deep[begin, end) of the sorted deep list), one after another, joined only
// when a suggestion shows them. The two share their room: the biggest
// snarvels hold half a million of these.
struct CutEdge {
  struct DeepRun {
    std::uint32_t begin;
    std::uint32_t end;
  };

  static CutEdge direct_edge(std::uint32_t from, std::uint32_t to, const LocationList& references) {
    return CutEdge{from, to, references.size(), {.direct = &references}, false};
  }
  static CutEdge lifted_edge(std::uint32_t from, std::uint32_t to, DeepRun run, std::uint64_t count) {
    return CutEdge{from, to, count, {.deep = run}, true};
  }

  std::uint32_t from;
  std::uint32_t to;
  std::uint64_t count = 0;
  union {
    const LocationList* direct = nullptr;  // unless lifted
    DeepRun deep;                          // when lifted
  };
  bool lifted = false;
  bool rule = false;
  std::uint32_t rank = detail::kNone;  // its place among the suggestions, once picked
};

// The snarvel's names: members and the ends of its loop edges, numbered in
// byte order; members also answer the lift of a deeper path.
class NameTable {
 public:
  explicit NameTable(const CircularDependency& snarvel) {
    names_.reserve(snarvel.members.size());
    for (const std::string& member : snarvel.members) {
      names_.intern(member);
      shortest_ = std::min(shortest_, member.size());
      longest_ = std::max(longest_, member.size());
    }
    const std::size_t member_count = names_.size();  // ids 0.. are the members, until sorted
    auto add = [&](const SnarvelEdge& edge) {
      names_.intern(edge.from);
      names_.intern(edge.to);
    };
    for (const auto& loop : snarvel.loops) {
      for (const SnarvelEdge& edge : loop) add(edge);
    }
    for (const SnarvelEdge& edge : snarvel.representative_edges) add(edge);
    is_member_.assign(names_.size(), 0);
    // Members come sorted and loops mostly name members only, so the names
    // are often in byte order already.
    const std::vector<std::string_view>& texts = names_.texts();
    if (std::adjacent_find(texts.begin(), texts.end(), std::greater_equal<>()) == texts.end()) {
      std::fill(is_member_.begin(), is_member_.begin() + static_cast<std::ptrdiff_t>(member_count), 1);
      return;
    }
    const std::vector<std::uint32_t> rank = names_.sort();
    for (std::size_t id = 0; id < member_count; ++id) is_member_[rank[id]] = 1;
  }

  std::string_view name(std::uint32_t id) const { return names_.text(id); }
  std::size_t size() const { return names_.size(); }

  std::uint32_t id(std::string_view name) const { return names_.find(name); }

  // The first member in byte order that the path equals or extends by "::"
  // (the shortest such prefix); kNone when there is none.
  // Prefixes shorter or longer than every member are not looked up: with
  // members p::a::x and p::b::y, "p::a::x::m" tries only "p::a::x".
  // A `guess` that names the prefix spares hashing it.
  std::uint32_t lift(std::string_view path, std::uint32_t guess = detail::kNone) const {
    auto find = [&](std::string_view prefix) {
      if (prefix.size() < shortest_ || prefix.size() > longest_) return detail::kNone;
      std::uint32_t id = guess < names_.size() && names_.text(guess) == prefix ? guess : names_.find(prefix);
      return id != detail::kNone && is_member_[id] ? id : detail::kNone;
    };
    for (std::size_t i = path.find("::", shortest_); i != std::string_view::npos && i <= longest_;
         i = path.find("::", i + 1)) {
      if (std::uint32_t member = find(path.substr(0, i)); member != detail::kNone) return member;
    }
    return find(path);
  }
  // lift(path), where `earlier` is the lift of some path: a path that
  // equals that member or extends it by "::" lifts to it as well (a shorter
  // member before a "::" of it would have been the earlier path's lift; a
  // member ending in ':' could meet a "::" across its end, so it is not
  // reused). Otherwise the lift is mostly the name after that member.
  std::uint32_t lift_after(std::string_view path, std::uint32_t earlier) const {
    if (earlier == detail::kNone) return lift(path);
    const std::string_view member = name(earlier);
    if (!member.empty() && member.back() != ':' && path.starts_with(member) &&
        (path.size() == member.size() || path.substr(member.size(), 2) == "::")) {
      return earlier;
    }
    return lift(path, earlier + 1);
  }

 private:
  detail::ViewInterner names_;    // numbered in byte order
  std::vector<char> is_member_;   // by name id
  std::size_t shortest_ = std::numeric_limits<std::size_t>::max();
  std::size_t longest_ = 0;
};

// Lifts remembered by the address of the text: the analysis's records share
// one text per path, so each path is looked up once however many deep edges
// name it (a record made by hand just finds nothing to reuse). The table
// grows with the distinct paths rather than being sized for every deep
// edge, so it stays small enough to be read from the caches.
class LiftCache {
 public:
  LiftCache() : slots_(kStart) {}

  std::uint32_t lift(const PathName& path, const NameTable& names) {
    const std::string* key = &path.str();
    std::size_t i = slot_of(key);
    for (std::size_t probes = 0; probes < 8; ++probes, i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].key == key) return slots_[i].lift;
      if (slots_[i].key == nullptr) {
        const std::uint32_t lift = names.lift(path);
        slots_[i] = {key, lift};
        if (++size_ * 2 > slots_.size()) grow();
        return lift;
      }
    }
    return names.lift(path);  // a crowded run of slots: look it up again
  }

 private:
  static constexpr std::size_t kStart = 1024;
  struct Slot {
    const std::string* key = nullptr;
    std::uint32_t lift = detail::kNone;
  };

  std::size_t slot_of(const std::string* key) const {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key) >> 3);
    return static_cast<std::size_t>(bits * 0x9E3779B97F4A7C15ull >> 24) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    std::swap(old, slots_);
    for (const Slot& slot : old) {
      if (slot.key == nullptr) continue;
      std::size_t i = slot_of(slot.key);
      while (slots_[i].key != nullptr) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// Lifts by table entry. The analysis names the paths of a package's deep
// edges from one table, so their texts lie side by side and a text's place
// among them indexes a flat array: no hashing, and paths near in the table
// stay near in memory. The places named are lifted in place order, which in
// the analysis's table is byte order, so a path mostly lifts to the member
// of the one before. Any distinct texts at whole steps from the lowest one
// get distinct places, so records made by hand need no table; texts spread
// too far apart go to LiftCache instead.
class EntryLifts {
 public:
  // Empty when the texts do not lie within a few times the deep list's size.
  static std::optional<EntryLifts> of(const std::vector<DeepCycleEdge>& deep, const NameTable& names) {
    if (deep.empty()) return std::nullopt;
    const std::intptr_t first = address(deep.front().from);
    std::intptr_t lo = first, hi = first;
    bool whole_steps = true;
    for (const DeepCycleEdge& edge : deep) {
      for (const PathName* path : {&edge.from, &edge.to}) {
        const std::intptr_t a = address(*path);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
        whole_steps &= (a - first) % static_cast<std::intptr_t>(sizeof(std::string)) == 0;
      }
    }
    // The span no more than a few entries per deep edge.
    if (!whole_steps) return std::nullopt;
    const std::size_t places = static_cast<std::size_t>(hi - lo) / sizeof(std::string) + 1;
    if (places > 4 * deep.size() + 1024) return std::nullopt;
    EntryLifts lifts(lo, places);
    for (const DeepCycleEdge& edge : deep) {
      lifts.lifts_[lifts.place(edge.from)] = kNamed;
      lifts.lifts_[lifts.place(edge.to)] = kNamed;
    }
    std::uint32_t earlier = detail::kNone;
    for (std::size_t p = 0; p < places; ++p) {
      if (lifts.lifts_[p] != kNamed) continue;
      // A place named by a deep edge holds that edge's text.
      const auto* text = reinterpret_cast<const std::string*>(lo + static_cast<std::intptr_t>(p * sizeof(std::string)));
      lifts.lifts_[p] = names.lift_after(*text, earlier);
      if (lifts.lifts_[p] != detail::kNone) earlier = lifts.lifts_[p];
    }
    return lifts;
  }

  std::uint32_t lift(const PathName& path, const NameTable& /*names*/) const { return lifts_[place(path)]; }

 private:
  static constexpr std::uint32_t kNamed = detail::kNone - 1;  // name ids stay below
  EntryLifts(std::intptr_t base, std::size_t places) : base_(base), lifts_(places, detail::kNone) {}
  static std::intptr_t address(const PathName& path) { return reinterpret_cast<std::intptr_t>(&path.str()); }
  std::size_t place(const PathName& path) const {
    return static_cast<std::size_t>(address(path) - base_) / sizeof(std::string);
  }

  std::intptr_t base_;
  std::vector<std::uint32_t> lifts_;  // by place: the lift, once the place is named
};

// Gives a vector's room back (assigning {} would keep it).
template <typename T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

struct WeightedEdge {
  std::uint32_t from;
  std::uint32_t to;
  std::uint64_t weight;
  std::uint32_t entry;  // index into the sorted cut graph
};

// The same order as MiddleHeap gives, for weights that span few values: a
// two-level set of node bits per weight, so a change of weight moves one
// bit, and the best is the lowest node of the highest weight.
class MiddleBuckets {
 public:
  // Empty when the weights lo..hi would take more room than a few words a
  // node.
  static std::optional<MiddleBuckets> make(std::uint32_t n, std::int64_t lo, std::int64_t hi) {
    const std::size_t words = n / 64 + 1, tops = words / 64 + 1;
    if (hi < lo || static_cast<std::uint64_t>(hi - lo) >= (2 * std::size_t{n} + 1024) / (words + tops)) return std::nullopt;
    return MiddleBuckets(static_cast<std::size_t>(hi - lo) + 1, lo, words, tops);
  }

  bool empty() const { return size_ == 0; }
  std::uint32_t top() {
    while (count_[best_] == 0) --best_;
    const std::uint64_t* top = &tops_[best_ * tops_per_];
    std::size_t t = 0;
    while (top[t] == 0) ++t;
    const std::size_t w = t * 64 + static_cast<std::size_t>(std::countr_zero(top[t]));
    return static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits_[best_ * words_per_ + w])));
  }

  void add(std::uint32_t v, std::int64_t weight) {
    const std::size_t b = bucket(weight);
    std::uint64_t& word = bits_[b * words_per_ + v / 64];
    if (word == 0) tops_[b * tops_per_ + v / 4096] |= std::uint64_t{1} << (v / 64 % 64);
    word |= std::uint64_t{1} << (v % 64);
    ++count_[b];
    ++size_;
    best_ = std::max(best_, b);
  }
  void build() {}
  void remove(std::uint32_t v, std::int64_t weight) {
    const std::size_t b = bucket(weight);
    std::uint64_t& word = bits_[b * words_per_ + v / 64];
    word &= ~(std::uint64_t{1} << (v % 64));
    if (word == 0) tops_[b * tops_per_ + v / 4096] &= ~(std::uint64_t{1} << (v / 64 % 64));
    --count_[b];
    --size_;
  }
  void update(std::uint32_t v, std::int64_t old_weight, std::int64_t weight) {
    remove(v, old_weight);
    add(v, weight);
  }

 private:
  MiddleBuckets(std::size_t buckets, std::int64_t lo, std::size_t words, std::size_t tops)
      : lo_(lo), words_per_(words), tops_per_(tops), bits_(buckets * words), tops_(buckets * tops), count_(buckets) {}
  std::size_t bucket(std::int64_t weight) const { return static_cast<std::size_t>(weight - lo_); }

  std::int64_t lo_;
  std::size_t words_per_, tops_per_;
  std::vector<std::uint64_t> bits_;   // by bucket, a bit per node
  std::vector<std::uint64_t> tops_;   // by bucket, a bit per nonzero word of bits_
  std::vector<std::uint32_t> count_;  // nodes per bucket
  std::size_t best_ = 0;              // no bucket above holds a node
  std::size_t size_ = 0;
};

// The greedy node order with in- and out-weights kept up to date as nodes
// leave. Sinks and sources wait by name in two heaps (a sink stays a sink
// and a source a source until it leaves, so those entries never change);
// the others wait in a structure that follows their weights. This picks the
// same node as recomputing all weights before every pick.
std::vector<std::uint32_t> greedy_node_order(std::uint32_t n, const std::vector<WeightedEdge>& edges) {
  std::vector<std::uint64_t> out_w(n, 0), in_w(n, 0);
  // Where each node's out- and in-edges begin in their rows.
  std::vector<std::uint32_t> out_begin(n + 1, 0), in_begin(n + 1, 0);
  for (const WeightedEdge& e : edges) {
    out_w[e.from] += e.weight;
    in_w[e.to] += e.weight;
    ++out_begin[e.from + 1];
    ++in_begin[e.to + 1];
  }
  for (std::uint32_t v = 0; v < n; ++v) {
    out_begin[v + 1] += out_begin[v];
    in_begin[v + 1] += in_begin[v];
  }
  // The edges come sorted by `from` (the cut graph's order, so also by `to`
  // within a `from`), so a node's out-edges are a run of them; its in-edges
  // are copied out with their weights, so an update reads no edge
  // elsewhere. A weight that does not fit the entry is looked up in the
  // run of its `from`: these rows are held at the biggest snarvel's peak.
  constexpr std::uint32_t kWide = std::numeric_limits<std::uint32_t>::max();
  struct InEdge {
    std::uint32_t from;
    std::uint32_t weight;  // kWide: look it up
  };
  std::vector<InEdge> in_edges(edges.size());
  {
    std::vector<std::uint32_t> in_fill(in_begin.begin(), in_begin.end() - 1);
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
      const WeightedEdge& e = edges[i];
      expect_invariant(i == 0 || pair_key(edges[i - 1].from, edges[i - 1].to) < pair_key(e.from, e.to),
                       "the weighted edges are sorted by pair, each pair once");
      in_edges[in_fill[e.to]++] = {e.from, static_cast<std::uint32_t>(std::min<std::uint64_t>(e.weight, kWide))};
    }
  }
  auto in_weight = [&](const InEdge& e, std::uint32_t to) -> std::uint64_t {
    if (e.weight != kWide) return e.weight;
    auto run_begin = edges.begin() + out_begin[e.from], run_end = edges.begin() + out_begin[e.from + 1];
    return std::lower_bound(run_begin, run_end, to, [](const WeightedEdge& x, std::uint32_t t) { return x.to < t; })->weight;
  };

  auto weight = [&](std::uint32_t v) { return static_cast<std::int64_t>(out_w[v]) - static_cast<std::int64_t>(in_w[v]); };
  // A node between sink and source keeps its weight within -in..out of its
  // first weights.
  std::int64_t lo = 0, hi = -1;
  for (std::uint32_t v = 0; v < n; ++v) {
    if (out_w[v] == 0 || in_w[v] == 0) continue;
    if (hi < lo) lo = hi = weight(v);
    lo = std::min(lo, -static_cast<std::int64_t>(in_w[v]));
    hi = std::max(hi, static_cast<std::int64_t>(out_w[v]));
  }

  auto run = [&](auto& middle) {
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> sinks, sources;
    for (std::uint32_t v = 0; v < n; ++v) {
      if (out_w[v] == 0) sinks.push(v);
      else if (in_w[v] == 0) sources.push(v);
      else middle.add(v, weight(v));
    }
    middle.build();
    // A node waits in the middle while it has weights both ways: one that
    // turns sink or source leaves it for good.
    std::vector<char> remaining(n, 1);
    auto in_middle = [&](std::uint32_t v) { return out_w[v] != 0 && in_w[v] != 0; };

    std::vector<std::uint32_t> front, back;
    front.reserve(n);
    for (std::uint32_t left = n; left > 0; --left) {
      while (!sinks.empty() && !remaining[sinks.top()]) sinks.pop();
      while (!sources.empty() && !remaining[sources.top()]) sources.pop();
      std::uint32_t u;
      if (!sinks.empty()) {
        u = sinks.top();
        sinks.pop();
        back.push_back(u);
      } else if (!sources.empty()) {
        u = sources.top();
        sources.pop();
        front.push_back(u);
      } else {
        expect_invariant(!middle.empty(), "left is not empty");
        u = middle.top();
        middle.remove(u, weight(u));
        front.push_back(u);
      }
      remaining[u] = 0;
      for (std::uint32_t j = out_begin[u]; j < out_begin[u + 1]; ++j) {
        const WeightedEdge& e = edges[j];
        std::uint32_t w = e.to;
        if (!remaining[w]) continue;
        if (!in_middle(w)) {  // waiting as a sink (or already a source)
          in_w[w] -= e.weight;
          continue;
        }
        const std::int64_t before = weight(w);
        in_w[w] -= e.weight;
        if (in_w[w] == 0) {
          middle.remove(w, before);
          sources.push(w);
        } else {
          middle.update(w, before, weight(w));
        }
      }
      for (std::uint32_t j = in_begin[u]; j < in_begin[u + 1]; ++j) {
        const InEdge& e = in_edges[j];
        std::uint32_t w = e.from;
        if (!remaining[w]) continue;
        const bool was_middle = in_middle(w);
        const std::int64_t before = weight(w);
        out_w[w] -= in_weight(e, u);
        if (out_w[w] == 0) {
          if (was_middle) middle.remove(w, before);
          sinks.push(w);
        } else if (was_middle) {
          middle.update(w, before, weight(w));
        }
      }
    }
    front.insert(front.end(), back.rbegin(), back.rend());
    return front;
  };
  if (std::optional<MiddleBuckets> buckets = MiddleBuckets::make(n, lo, hi)) return run(*buckets);
  MiddleHeap heap(n);
  return run(heap);
}

// One mask per place, zeroed. The sweeps read the masks of scattered
// successors, and with small pages nearly every such read of a big snarvel's
// masks also misses the address cache; so a big room is asked for in huge
// pages where the system has them (it falls back to small ones).
class MaskRoom {
 public:
  explicit MaskRoom(std::size_t n) : size_(n) {
    const std::size_t bytes = std::max<std::size_t>(n, 1) * sizeof(GroupBits);
    std::size_t align = alignof(GroupBits), room = bytes;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kHugeFrom) {
      align = kHuge;
      room = (bytes + kHuge - 1) / kHuge * kHuge;
    }
#endif
    data_ = std::unique_ptr<GroupBits, Free>(static_cast<GroupBits*>(::operator new(room, std::align_val_t{align})),
                                             Free{align});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (align == kHuge) madvise(data_.get(), room, MADV_HUGEPAGE);
#endif
    std::uninitialized_value_construct_n(data_.get(), n);
  }

  std::span<GroupBits> masks() const { return {data_.get(), size_}; }

 private:
  static constexpr std::size_t kHuge = std::size_t{2} << 20;
  static constexpr std::size_t kHugeFrom = 4 * kHuge;  // smaller rooms stay in the caches' reach
  struct Free {
    std::size_t align;
    void operator()(GroupBits* p) const { ::operator delete(p, std::align_val_t{align}); }
  };

  std::size_t size_;
  std::unique_ptr<GroupBits, Free> data_;
};

// How many places ahead a sweep prefetches the masks it will read: the masks
// lie far beyond the caches, and a place's successors are scattered.
constexpr std::uint32_t kAhead = 8;

// The forward edges over node positions in a topological order, kept in
// compressed rows so a sweep reads memory in order. Edges that join are
// collected and merged in by `settle`, which also finds a new topological
// order (the joined edges may point backwards in the old one) and renumbers.
class ForwardGraph {
 public:
  ForwardGraph(const std::vector<std::uint32_t>& order, const std::vector<WeightedEdge>& forward)
      : n_(static_cast<std::uint32_t>(order.size())), position_(n_) {
    for (std::uint32_t i = 0; i < n_; ++i) position_[order[i]] = i;
    rows_ = rows_of(
        n_, forward, [&](const WeightedEdge& e) { return position_[e.from]; },
        [&](const WeightedEdge& e) { return position_[e.to]; });
  }

  std::uint32_t position(std::uint32_t node) const { return position_[node]; }
  std::span<const std::uint32_t> successors(std::uint32_t p) const { return rows_.of(p); }

  void join(std::uint32_t from, std::uint32_t to) { joined_.emplace_back(position_[from], position_[to]); }

  void settle() {
    if (joined_.empty()) return;
    // The joined edges in rows of their own, read beside the current rows
    // rather than merged into a copy of them.
    const detail::Csr extra = rows_of(
        n_, joined_, [](const auto& e) { return e.first; }, [](const auto& e) { return e.second; });
    joined_.clear();
    // Kahn's order over both; the graph is acyclic, since only edges closing
    // no loop ever join.
    indegree_.assign(n_, 0);
    for (std::uint32_t t : rows_.targets) ++indegree_[t];
    for (std::uint32_t t : extra.targets) ++indegree_[t];
    order_.clear();
    order_.reserve(n_);
    for (std::uint32_t p = 0; p < n_; ++p) {
      if (indegree_[p] == 0) order_.push_back(p);
    }
    // A node's new place is its index in the order, so its row is copied
    // while it is at hand, still over the old places.
    next_.offsets.resize(n_ + 1);
    next_.offsets[0] = 0;
    next_.targets.clear();
    next_.targets.reserve(rows_.targets.size() + extra.targets.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const std::uint32_t v = order_[i];
      for (std::uint32_t t : rows_.of(v)) {
        next_.targets.push_back(t);
        if (--indegree_[t] == 0) order_.push_back(t);
      }
      for (std::uint32_t t : extra.of(v)) {
        next_.targets.push_back(t);
        if (--indegree_[t] == 0) order_.push_back(t);
      }
      next_.offsets[i + 1] = static_cast<std::uint32_t>(next_.targets.size());
    }
    expect_invariant(order_.size() == n_, "forward edges are acyclic");
    std::vector<std::uint32_t>& renumber = indegree_;  // spent: every count is back to 0
    for (std::uint32_t i = 0; i < n_; ++i) renumber[order_[i]] = i;
    for (std::uint32_t& t : next_.targets) t = renumber[t];
    std::swap(rows_, next_);
    for (std::uint32_t& p : position_) p = renumber[p];
  }

 private:
  // Rows of `edges` over n places, each row in the edges' order.
  template <typename Edges, typename From, typename To>
  static detail::Csr rows_of(std::uint32_t n, const Edges& edges, From from, To to) {
    detail::Csr out;
    out.offsets.assign(n + 1, 0);
    for (const auto& e : edges) ++out.offsets[from(e) + 1];
    for (std::uint32_t p = 0; p < n; ++p) out.offsets[p + 1] += out.offsets[p];
    out.targets.resize(out.offsets[n]);
    std::vector<std::uint32_t> fill(out.offsets.begin(), out.offsets.end() - 1);
    for (const auto& e : edges) out.targets[fill[from(e)]++] = to(e);
    return out;
  }

  std::uint32_t n_;
  std::vector<std::uint32_t> position_;  // node -> place in the topological order
  detail::Csr rows_;                     // successors by place, as places
  std::vector<std::pair<std::uint32_t, std::uint32_t>> joined_;
  // Room that settle reuses from one call to the next.
  std::vector<std::uint32_t> indegree_, order_;
  detail::Csr next_;
};

// For the backward edges `asked`, whether the `to` reaches the `from` over
// the forward edges as they are before any backward edge joins them, set
// in `reach`. Such an edge is a cut whatever happens later, since joining
// edges only adds paths; only the others need the step-by-step trimming.
// Computed 2048 targets at a time: one pass in reverse node order ORs each
// node's successors' masks, kept in `mask` (one by place, room the caller
// reuses).
void initially_reachable(const ForwardGraph& graph, const std::vector<WeightedEdge>& backward,
                         const std::vector<std::uint32_t>& asked, std::span<GroupBits> mask, std::vector<char>& reach) {
  // The asked edges grouped by their from node's place (counted by place,
  // as places lie below n), each group in the order asked; the targets are
  // the places that have a group, ascending.
  const std::uint32_t n = static_cast<std::uint32_t>(mask.size());
  std::vector<std::uint32_t> targets;
  std::vector<std::uint32_t> begin;  // by target: where its edges start in `edges`
  std::vector<std::uint32_t> edges(asked.size());
  {
    std::vector<std::uint32_t> slot(n, 0);  // by place: its edge count, then where its next edge goes
    for (std::uint32_t b : asked) ++slot[graph.position(backward[b].from)];
    std::uint32_t total = 0;
    for (std::uint32_t p = 0; p < n; ++p) {
      if (slot[p] == 0) continue;
      targets.push_back(p);
      begin.push_back(total);
      total += std::exchange(slot[p], total);
    }
    begin.push_back(total);
    for (std::uint32_t b : asked) edges[slot[graph.position(backward[b].from)]++] = b;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lowest_to;  // (lowest `to`, target in the chunk)
  std::vector<std::uint32_t> bit(GroupBits::kSize);                 // by target in the chunk: its bit
  // A chunk sweeps from its last target down, so the one chunk that is not
  // full takes the lowest targets, where the sweep is shortest.
  for (std::size_t chunk = 0, end = (targets.size() - 1) % GroupBits::kSize + 1; chunk < targets.size();
       chunk = end, end += GroupBits::kSize) {
    const std::uint32_t last = targets[end - 1];
    // A target's bit is asked for no lower than its lowest `to`, so the bits
    // go in the order of those: below a place only the bits of the targets
    // still asked about there are kept, a prefix of the mask that narrows
    // as the sweep goes down, and the lines past it are neither read nor
    // written.
    lowest_to.clear();
    for (std::size_t target = chunk; target < end; ++target) {
      std::uint32_t low = targets[target];
      for (std::uint32_t i = begin[target]; i < begin[target + 1]; ++i) {
        low = std::min(low, graph.position(backward[edges[i]].to));
      }
      lowest_to.emplace_back(low, static_cast<std::uint32_t>(target - chunk));
    }
    std::sort(lowest_to.begin(), lowest_to.end());
    for (std::uint32_t b = 0; b < lowest_to.size(); ++b) bit[lowest_to[b].second] = b;
    // Only nodes between the chunk's lowest `to` and its last target matter.
    const std::uint32_t lowest = lowest_to.front().first;
    std::size_t mine = end, live = lowest_to.size();
    GroupBits m;  // a place's mask, built here; only its live prefix is cleared
    for (std::uint32_t v = last + 1; v-- > lowest;) {
      while (lowest_to[live - 1].first > v) --live;
      const std::size_t words = (live + 511) / 512 * 8;  // whole cache lines
      if (v >= lowest + kAhead) {
        for (std::uint32_t t : graph.successors(v - kAhead)) {
          if (t <= last) mask[t].prefetch(words);
        }
      }
      std::fill_n(m.words.begin(), words, 0);
      // Targets are distinct positions, ascending: a target's own bit.
      if (mine > chunk && targets[mine - 1] == v) m.set(bit[--mine - chunk]);
      // Successors placed after `last` reach no target of this chunk; a
      // successor's mask is at least as wide as this place's.
      for (std::uint32_t t : graph.successors(v)) {
        if (t <= last) m.add_first(mask[t], words);
      }
      std::copy_n(m.words.begin(), words, mask[v].words.begin());
    }
    for (std::size_t target = chunk; target < end; ++target) {
      for (std::uint32_t i = begin[target]; i < begin[target + 1]; ++i) {
        reach[edges[i]] = static_cast<char>(mask[graph.position(backward[edges[i]].to)].test(bit[target - chunk]));
      }
    }
  }
}

// Which of a few landmarks, places spread evenly over the order, each place
// reaches and which reach it: two sweeps of a word a place. A path
// through a landmark proves reach; a landmark that one end sees and the
// other cannot proves there is none. The labels live in room lent by the
// caller (the masks, which the next sweep writes afresh).
class Landmarks {
 public:
  static constexpr std::size_t kWords = 1;  // a label's; more landmarks settle few more edges
  static constexpr std::size_t kCount = kWords * 64;

  Landmarks(const ForwardGraph& graph, std::span<GroupBits> room) : room_(room) {
    const std::uint32_t n = static_cast<std::uint32_t>(room.size());
    auto landmark = [&](std::size_t k) { return static_cast<std::uint32_t>((2 * k + 1) * n / (2 * kCount)); };
    std::size_t k = kCount;
    for (std::uint32_t p = n; p-- > 0;) {
      std::uint64_t label[kWords] = {};
      for (; k > 0 && landmark(k - 1) == p; --k) label[(k - 1) / 64] |= std::uint64_t{1} << ((k - 1) % 64);
      for (std::uint32_t t : graph.successors(p)) {
        for (std::size_t w = 0; w < kWords; ++w) label[w] |= reaches(t, w);
      }
      for (std::size_t w = 0; w < kWords; ++w) {
        reaches(p, w) = label[w];
        reached(p, w) = 0;
      }
    }
    for (std::uint32_t p = 0; p < n; ++p) {
      for (; k < kCount && landmark(k) == p; ++k) reached(p, k / 64) |= std::uint64_t{1} << (k % 64);
      for (std::uint32_t t : graph.successors(p)) {
        for (std::size_t w = 0; w < kWords; ++w) reached(t, w) |= reached(p, w);
      }
    }
  }

  // Whether place a reaches place b through a landmark.
  bool through(std::uint32_t a, std::uint32_t b) const {
    std::uint64_t common = 0;
    for (std::size_t w = 0; w < kWords; ++w) common |= reaches(a, w) & reached(b, w);
    return common != 0;
  }
  // Whether place a surely does not reach place b: b reaches a landmark
  // that a does not, or a landmark reaches a but not b.
  bool apart(std::uint32_t a, std::uint32_t b) const {
    std::uint64_t missing = 0;
    for (std::size_t w = 0; w < kWords; ++w) missing |= (reaches(b, w) & ~reaches(a, w)) | (reached(a, w) & ~reached(b, w));
    return missing != 0;
  }

 private:
  // Place p's labels side by side: the landmarks it reaches, then those
  // that reach it.
  std::uint64_t& word(std::size_t i) const { return room_[i / GroupBits::kWords].words[i % GroupBits::kWords]; }
  std::uint64_t& reaches(std::uint32_t p, std::size_t w) const { return word(std::size_t{p} * 2 * kWords + w); }
  std::uint64_t& reached(std::uint32_t p, std::size_t w) const { return word(std::size_t{p} * 2 * kWords + kWords + w); }

  std::span<GroupBits> room_;
};

// Which backward edges (heaviest first) stay cuts: those whose `to` reaches
// their `from` over the forward edges and the backward edges that joined
// them earlier. The ones reachable over the forward edges alone are settled
// up front. The rest are answered 2048 at a time against the graph as it
// stands before the group: one sweep in topological order gives every node
// the set of the group's `from` nodes it reaches, and the group's edges that
// joined before an edge are followed through those sets. For example, with
// a -> b forward and the group [b -> c, c -> a]: b -> c reaches nothing
// back, so it joins; c -> a then reaches b over a -> b, follows the joined
// b -> c to c and stays a cut.
std::vector<char> trim_backward(const std::vector<std::uint32_t>& order, std::vector<WeightedEdge> forward,
                                const std::vector<WeightedEdge>& backward) {
  const std::uint32_t n = static_cast<std::uint32_t>(order.size());
  ForwardGraph graph(order, forward);
  release(forward);  // the graph holds them now, before the masks take their room
  const MaskRoom room(n);
  const std::span<GroupBits> mask = room.masks();  // by place
  std::vector<char> cut(backward.size(), 0);
  std::vector<std::uint32_t> open;
  {
    // The landmarks settle many edges either way (an edge onto its own
    // `from` is a cut); the sweeps answer the rest.
    std::vector<std::uint32_t> asked;
    const Landmarks marks(graph, mask);
    for (std::uint32_t b = 0; b < backward.size(); ++b) {
      const std::uint32_t to = graph.position(backward[b].to), from = graph.position(backward[b].from);
      if (to == from || marks.through(to, from)) cut[b] = 1;
      else if (!marks.apart(to, from)) asked.push_back(b);
    }
    initially_reachable(graph, backward, asked, mask, cut);
  }
  for (std::uint32_t b = 0; b < backward.size(); ++b) {
    if (!cut[b]) open.push_back(b);
  }
  if (open.empty()) return cut;

  // By index in the group: the reach of an edge that joined.
  std::vector<GroupBits> closed(std::min(open.size(), GroupBits::kSize));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> own;  // (place of a `from`, its bit), by place
  // Before each group, the open edges that now reach through a landmark are
  // cuts (reach only grows as edges join, so whatever joins before them);
  // they need not wait for a group. Asked while that settles enough edges
  // to pay for the labels' sweeps.
  bool landmarks_pay = true;
  for (std::size_t group = 0; group < open.size(); group += GroupBits::kSize) {
    graph.settle();
    if (group > 0 && landmarks_pay) {
      const Landmarks marks(graph, mask);
      std::size_t kept = group;
      for (std::size_t i = group; i < open.size(); ++i) {
        const WeightedEdge& e = backward[open[i]];
        if (marks.through(graph.position(e.to), graph.position(e.from))) cut[open[i]] = 1;
        else open[kept++] = open[i];
      }
      landmarks_pay = open.size() - kept >= GroupBits::kSize / 8;
      open.resize(kept);
      if (group == open.size()) break;
    }
    const std::size_t end = std::min(open.size(), group + GroupBits::kSize);
    std::uint32_t lo = n, hi = 0;
    for (std::size_t i = group; i < end; ++i) {
      const WeightedEdge& e = backward[open[i]];
      own.emplace_back(graph.position(e.from), static_cast<std::uint32_t>(i - group));
      lo = std::min(lo, graph.position(e.to));
      hi = std::max(hi, graph.position(e.from));
    }
    std::sort(own.begin(), own.end());
    // Places after `hi` reach no `from` of the group; those before `lo` are
    // never asked about.
    for (std::uint32_t p = hi + 1; p-- > lo;) {
      if (p >= lo + kAhead) {
        for (std::uint32_t t : graph.successors(p - kAhead)) {
          if (t <= hi) mask[t].prefetch();
        }
      }
      GroupBits m;
      for (; !own.empty() && own.back().first == p; own.pop_back()) m.set(own.back().second);
      for (std::uint32_t t : graph.successors(p)) {
        if (t <= hi) m |= mask[t];
      }
      mask[p] = m;
    }
    own.clear();  // a `from` placed before `lo` is reached by none of the group
    auto reach_of = [&](std::uint32_t node) {
      std::uint32_t p = graph.position(node);
      return p >= lo && p <= hi ? mask[p] : GroupBits{};
    };
    GroupBits joined;  // the group's edges that joined so far
    for (std::size_t i = group; i < end; ++i) {
      const WeightedEdge& e = backward[open[i]];
      const std::size_t self = i - group;
      GroupBits reach = reach_of(e.to);
      // Follows every joined edge whose `from` is reached, until its own
      // `from` is among them or nothing new is reached; the reach grows the
      // same whichever edge is followed first. A joined edge brings the
      // whole reach it had when it joined, which already holds what the
      // edges that joined before it lead to: so the latest joined is
      // followed first, and the earlier ones it brings need no visit.
      GroupBits covered;  // followed, or brought by a later one followed
      while (!reach.test(self)) {
        const std::size_t k = reach.last_of(joined, covered);
        if (k == GroupBits::kSize) break;
        covered.set(k);
        covered.add_below(closed[k], k);
        reach |= closed[k];
      }
      if (reach.test(self)) {
        cut[open[i]] = 1;
      } else {
        joined.set(self);
        closed[self] = reach;
        graph.join(e.from, e.to);
      }
    }
  }
  return cut;
}

// The cut graph: each pair of names that an edge of the snarvel joins,
// once, sorted by pair.
struct CutGraph {
  std::vector<CutEdge> edges;
  std::vector<PairKey> loop_pairs;     // of every loop edge, loop after loop, for the ranking
  std::vector<std::uint32_t> deep_of;  // a lifted edge's deep run, as indexes in the deep list
};

// 1. The rule-breaking pairs, sorted (pairs of names the snarvel does not
// know match no edge of its cut graph).
std::vector<PairKey> rule_pairs(const CircularDependency& snarvel, const NameTable& names) {
  std::vector<PairKey> rules;
  for (const EdgePair& edge : snarvel.rule_breaking_edges) {
    std::uint32_t from = names.id(edge.first), to = names.id(edge.second);
    if (from != detail::kNone && to != detail::kNone) rules.push_back(pair_key(from, to));
  }
  std::sort(rules.begin(), rules.end());
  return rules;
}

// 2. The cut graph's edges from the loop edges, then the representative
// ones, as met: the first occurrence of a pair keeps its references, and
// `direct` gets the pair.
void add_direct_edges(const CircularDependency& snarvel, const NameTable& names, KeySet& direct, CutGraph& graph) {
  auto add_direct = [&](const SnarvelEdge& edge) {
    std::uint32_t from = names.id(edge.from), to = names.id(edge.to);
    const PairKey key = pair_key(from, to);
    if (!direct.insert(key)) return key;
    graph.edges.push_back(CutEdge::direct_edge(from, to, edge.references));
    return key;
  };
  for (const auto& loop : snarvel.loops) {
    for (const SnarvelEdge& edge : loop) graph.loop_pairs.push_back(add_direct(edge));
  }
  for (const SnarvelEdge& edge : snarvel.representative_edges) add_direct(edge);
}

// A deep edge lifted to a member pair.
struct Lifted {
  PairKey pair;
  std::uint32_t deep;  // index in the deep list
  std::uint32_t references;
};

// 3. Deep edges lifted to members bring the member pairs no loop covers:
// those whose pair is not `direct`, sorted by pair with the deep edges in
// list order.
std::vector<Lifted> lift_deep_edges(const CircularDependency& snarvel, const NameTable& names, const KeySet& direct) {
  std::vector<Lifted> lifted;
  auto lift_all = [&](auto& lifts) {
    lifted.reserve(snarvel.deep_edges.size());
    for (std::uint32_t d = 0; d < snarvel.deep_edges.size(); ++d) {
      const DeepCycleEdge& deep = snarvel.deep_edges[d];
      std::uint32_t from = lifts.lift(deep.from, names);
      if (from == detail::kNone) continue;
      std::uint32_t to = lifts.lift(deep.to, names);
      if (to == detail::kNone || from == to) continue;
      PairKey key = pair_key(from, to);
      if (direct.contains(key)) continue;
      lifted.push_back({key, d, static_cast<std::uint32_t>(deep.references.size())});
    }
  };
  if (!snarvel.members.empty()) {
    if (std::optional<EntryLifts> lifts = EntryLifts::of(snarvel.deep_edges, names)) {
      lift_all(*lifts);
    } else {
      LiftCache cache;
      lift_all(cache);
    }
  }
  // Deep edges come sorted by their paths, which mostly sorts the pairs: the
  // edges lifted to one `from` often come together, each deep `from`
  // bringing its own sorted run of `to`s, and then they are sorted one
  // `from` at a time.
  auto lifted_less = [](const Lifted& a, const Lifted& b) { return std::tie(a.pair, a.deep) < std::tie(b.pair, b.deep); };
  if (!std::is_sorted(lifted.begin(), lifted.end(), lifted_less)) {
    auto from_of = [](const Lifted& x) { return static_cast<std::uint32_t>(x.pair >> 32); };
    if (std::is_sorted(lifted.begin(), lifted.end(), [&](const Lifted& a, const Lifted& b) { return from_of(a) < from_of(b); })) {
      for (auto run = lifted.begin(); run != lifted.end();) {
        auto end = std::find_if(run, lifted.end(), [&](const Lifted& x) { return from_of(x) != from_of(*run); });
        std::sort(run, end, lifted_less);
        run = end;
      }
    } else {
      std::sort(lifted.begin(), lifted.end(), lifted_less);
    }
  }
  return lifted;
}

// The lifted edges join the cut graph, one per pair, and the whole graph is
// put in pair order; entries whose pair is in `rules` are marked.
void add_lifted_edges(std::vector<Lifted> lifted, const std::vector<PairKey>& rules, CutGraph& graph) {
  std::vector<CutEdge>& cut = graph.edges;
  const std::size_t direct_count = cut.size();
  {
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < lifted.size(); ++i) pairs += i == 0 || lifted[i].pair != lifted[i - 1].pair;
    cut.reserve(direct_count + pairs);
  }
  for (std::uint32_t i = 0; i < lifted.size();) {
    std::uint32_t j = i;
    std::uint64_t count = 0;
    for (; j < lifted.size() && lifted[j].pair == lifted[i].pair; ++j) count += lifted[j].references;
    cut.push_back(CutEdge::lifted_edge(static_cast<std::uint32_t>(lifted[i].pair >> 32),
                                       static_cast<std::uint32_t>(lifted[i].pair), {i, j}, count));
    i = j;
  }
  // Only the deep edges are read from here on.
  graph.deep_of.resize(lifted.size());
  for (std::size_t i = 0; i < lifted.size(); ++i) graph.deep_of[i] = lifted[i].deep;
  release(lifted);
  // Every pair is there once: the direct ones sorted, then merged with the
  // lifted ones, which come sorted already.
  auto pair_less = [](const CutEdge& a, const CutEdge& b) { return pair_key(a.from, a.to) < pair_key(b.from, b.to); };
  std::sort(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(direct_count), pair_less);
  std::inplace_merge(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(direct_count), cut.end(), pair_less);
  for (CutEdge& entry : cut) entry.rule = std::binary_search(rules.begin(), rules.end(), pair_key(entry.from, entry.to));
}

// Steps 1 to 3.
CutGraph cut_graph(const CircularDependency& snarvel, const NameTable& names) {
  const std::vector<PairKey> rules = rule_pairs(snarvel, names);
  CutGraph graph;
  std::vector<Lifted> lifted;
  {
    KeySet direct;
    add_direct_edges(snarvel, names, direct, graph);
    lifted = lift_deep_edges(snarvel, names, direct);
  }
  add_lifted_edges(std::move(lifted), rules, graph);
  return graph;
}

// The references an entry shows: a lifted one's deep edges' joined.
LocationList references_of(const CircularDependency& snarvel, const CutGraph& graph, const CutEdge& entry) {
  if (!entry.lifted) return *entry.direct;
  if (entry.deep.end - entry.deep.begin == 1) return snarvel.deep_edges[graph.deep_of[entry.deep.begin]].references;
  std::vector<SourceLocation> joined;
  joined.reserve(entry.count);
  for (std::uint32_t i = entry.deep.begin; i < entry.deep.end; ++i) {
    const LocationList& piece = snarvel.deep_edges[graph.deep_of[i]].references;
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  return LocationList(std::move(joined));
}

// The edges that break no rule over nodes 0..node_count-1.
struct WeightedGraph {
  std::uint32_t node_count = 0;
  std::vector<WeightedEdge> edges;
};

// 4. The weighted edges that break no rule, in map order, over their
// nodes renumbered 0.. in name order.
WeightedGraph weighted_graph(const std::vector<CutEdge>& cut, std::size_t name_count) {
  std::vector<std::uint32_t> node_of(name_count, detail::kNone);
  for (const CutEdge& entry : cut) {
    if (entry.rule) continue;
    node_of[entry.from] = 0;
    node_of[entry.to] = 0;
  }
  WeightedGraph graph;
  for (std::uint32_t& node : node_of) {
    if (node != detail::kNone) node = graph.node_count++;
  }
  graph.edges.reserve(static_cast<std::size_t>(std::count_if(cut.begin(), cut.end(), [](const CutEdge& e) { return !e.rule; })));
  for (std::uint32_t i = 0; i < cut.size(); ++i) {
    if (cut[i].rule) continue;
    graph.edges.push_back({node_of[cut[i].from], node_of[cut[i].to], std::max<std::uint64_t>(cut[i].count, 1), i});
  }
  return graph;
}

// The weighted edges split by a node order.
struct OrderedEdges {
  std::vector<std::uint32_t> order;
  std::vector<WeightedEdge> forward;
  std::vector<WeightedEdge> backward;
};

// 5-6. Node order, then forward and backward edges in list order.
OrderedEdges order_edges(WeightedGraph weighted) {
  OrderedEdges out;
  const std::uint32_t node_count = weighted.node_count;
  out.order = greedy_node_order(node_count, weighted.edges);
  std::vector<std::uint32_t> position(node_count);
  for (std::uint32_t i = 0; i < node_count; ++i) position[out.order[i]] = i;
  // The forward edges stay in the weighted list, moved up in place.
  std::vector<WeightedEdge>& edges = weighted.edges;
  out.backward.reserve(static_cast<std::size_t>(std::count_if(edges.begin(), edges.end(), [&](const WeightedEdge& e) {
    return position[e.from] >= position[e.to];
  })));
  std::size_t ahead = 0;
  for (const WeightedEdge& edge : edges) {
    if (position[edge.from] < position[edge.to]) edges[ahead++] = edge;
    else out.backward.push_back(edge);
  }
  edges.resize(ahead);
  out.forward = std::move(edges);
  return out;
}

// 7. The candidates as cut-graph entries: the rule-breaking ones, then the
// backward edges, heaviest first, but for those that close no loop over
// the forward edges (they join them and are no cut).
std::vector<std::uint32_t> cut_candidates(const std::vector<CutEdge>& cut, OrderedEdges edges) {
  std::vector<WeightedEdge>& backward = edges.backward;
  std::stable_sort(backward.begin(), backward.end(),
                   [](const WeightedEdge& a, const WeightedEdge& b) { return a.weight > b.weight; });
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < cut.size(); ++i) {
    if (cut[i].rule) candidates.push_back(i);
  }
  std::vector<char> stays = trim_backward(edges.order, std::move(edges.forward), backward);
  for (std::size_t b = 0; b < backward.size(); ++b) {
    if (stays[b]) candidates.push_back(backward[b].entry);
  }
  return candidates;
}

// Each loop's candidates, each once, in the order the loop first meets
// them; then each candidate's loops in order, both as compressed rows.
struct LoopRows {
  std::vector<std::uint32_t> loop_begin;       // loop l's: loop_candidates[loop_begin[l], loop_begin[l + 1])
  std::vector<std::uint32_t> loop_candidates;
  std::vector<std::uint32_t> open_begin;       // candidate c's: loops_of[open_begin[c], open_begin[c + 1])
  std::vector<std::uint32_t> loops_of;
};

LoopRows loop_rows(const CircularDependency& snarvel, const std::vector<CutEdge>& cut,
                   const std::vector<std::uint32_t>& candidates, std::vector<PairKey> loop_pairs) {
  const std::size_t c_count = candidates.size();
  // Loop edges are direct edges, so only direct candidates are looked up.
  std::vector<std::pair<PairKey, std::uint32_t>> by_pair;  // sorted, to find a loop edge's candidate
  for (std::uint32_t c = 0; c < c_count; ++c) {
    const CutEdge& entry = cut[candidates[c]];
    if (!entry.lifted) by_pair.emplace_back(pair_key(entry.from, entry.to), c);
  }
  std::sort(by_pair.begin(), by_pair.end());
  const std::size_t loop_count = snarvel.loops.size();
  LoopRows rows;
  rows.loop_begin.assign(loop_count + 1, 0);
  rows.open_begin.assign(c_count + 1, 0);
  {
    std::vector<std::uint32_t> last_loop(c_count, detail::kNone);
    std::size_t k = 0;
    for (std::uint32_t l = 0; l < loop_count; ++l) {
      for (std::size_t i = 0; i < snarvel.loops[l].size(); ++i) {
        const PairKey key = loop_pairs[k++];
        auto it = std::lower_bound(by_pair.begin(), by_pair.end(), std::pair<PairKey, std::uint32_t>(key, 0));
        if (it == by_pair.end() || it->first != key) continue;
        const std::uint32_t c = it->second;
        if (last_loop[c] == l) continue;
        last_loop[c] = l;
        rows.loop_candidates.push_back(c);
        ++rows.open_begin[c + 1];
      }
      rows.loop_begin[l + 1] = static_cast<std::uint32_t>(rows.loop_candidates.size());
    }
  }
  release(loop_pairs);
  release(by_pair);
  for (std::size_t c = 0; c < c_count; ++c) rows.open_begin[c + 1] += rows.open_begin[c];
  rows.loops_of.resize(rows.loop_candidates.size());
  {
    std::vector<std::uint32_t> fill(rows.open_begin.begin(), rows.open_begin.end() - 1);
    for (std::uint32_t l = 0; l < loop_count; ++l) {
      for (std::uint32_t i = rows.loop_begin[l]; i < rows.loop_begin[l + 1]; ++i) {
        rows.loops_of[fill[rows.loop_candidates[i]]++] = l;
      }
    }
  }
  return rows;
}

// The candidates on no loop (`open` is 0), ordered as the ranking orders
// them with no open loop: rule-breaking first, then fewer references, then
// the pair, which is the order of the cut-graph entries (each pair is there
// once). Their keys never change, so they are sorted once. Reference counts
// are mostly small, so the entries are counted into buckets by their keys
// in entry order; a wide spread of counts sorts them instead.
std::vector<std::uint32_t> fixed_candidates(const std::vector<CutEdge>& cut, const std::vector<std::uint32_t>& candidates,
                                            const std::vector<std::uint64_t>& open) {
  const std::size_t c_count = candidates.size();
  std::vector<std::uint32_t> fixed;
  std::vector<std::uint32_t> candidate_of(cut.size(), detail::kNone);
  std::uint64_t most = 0;
  std::size_t fixed_count = 0;
  for (std::uint32_t c = 0; c < c_count; ++c) {
    candidate_of[candidates[c]] = c;
    if (open[c] != 0) continue;
    most = std::max(most, cut[candidates[c]].count);
    ++fixed_count;
  }
  fixed.reserve(fixed_count);
  if (most <= 4 * fixed_count + 64) {
    auto bucket = [&](const CutEdge& entry) { return (entry.rule ? 0 : most + 1) + entry.count; };
    std::vector<std::uint32_t> start(2 * (most + 1) + 1, 0);
    auto for_each_fixed = [&](auto visit) {
      for (std::uint32_t e = 0; e < cut.size(); ++e) {
        if (const std::uint32_t c = candidate_of[e]; c != detail::kNone && open[c] == 0) visit(cut[e], c);
      }
    };
    for_each_fixed([&](const CutEdge& entry, std::uint32_t) { ++start[bucket(entry) + 1]; });
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    fixed.resize(fixed_count);
    for_each_fixed([&](const CutEdge& entry, std::uint32_t c) { fixed[start[bucket(entry)]++] = c; });
  } else {
    struct Key {
      std::uint64_t count;
      std::uint32_t entry;
      bool other;
    };
    std::vector<Key> keys;
    keys.reserve(fixed_count);
    for (std::uint32_t c = 0; c < c_count; ++c) {
      if (open[c] == 0) keys.push_back({cut[candidates[c]].count, candidates[c], !cut[candidates[c]].rule});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return std::tie(a.other, a.count, a.entry) < std::tie(b.other, b.count, b.entry);
    });
    for (const Key& key : keys) fixed.push_back(candidate_of[key.entry]);
  }
  return fixed;
}

// 9. Greedy ranking over the enumerated loops, with each candidate's
// still-open loops counted up front and lowered as loops break. The picks
// fill in their counts in order and mark their entries with their rank;
// names and references come later.
std::vector<CutSuggestion> pick_candidates(const CircularDependency& snarvel, const std::vector<std::uint32_t>& candidates,
                                           const LoopRows& rows, std::vector<CutEdge>& cut) {
  const std::size_t c_count = candidates.size();
  std::vector<std::uint64_t> open(c_count);
  for (std::uint32_t c = 0; c < c_count; ++c) open[c] = rows.open_begin[c + 1] - rows.open_begin[c];
  auto better = [&](std::uint32_t a, std::uint32_t b) {
    const CutEdge& x = cut[candidates[a]];
    const CutEdge& y = cut[candidates[b]];
    if (x.rule != y.rule) return x.rule;
    if (open[a] != open[b]) return open[a] > open[b];
    if (x.count != y.count) return x.count < y.count;
    if (x.from != y.from) return x.from < y.from;
    return x.to < y.to;
  };
  // A candidate on no loop keeps its keys throughout, so those are sorted
  // once; only the candidates on loops wait in a pool that follows their
  // changing counts. Each pick takes the better of the two heads.
  PickHeap<decltype(better)> pool(c_count, better);
  for (std::uint32_t c = 0; c < c_count; ++c) {
    if (open[c] != 0) pool.add(c);
  }
  pool.build();
  const std::vector<std::uint32_t> fixed = fixed_candidates(cut, candidates, open);
  std::size_t next_fixed = 0;
  std::vector<char> loop_open(snarvel.loops.size(), 1);
  std::vector<char> pending(c_count, 1);

  std::vector<CutSuggestion> out(c_count);
  std::size_t picked = 0;
  while (!pool.empty() || next_fixed < fixed.size()) {
    std::uint32_t pick;
    if (!pool.empty() && (next_fixed == fixed.size() || better(pool.top(), fixed[next_fixed]))) {
      pick = pool.top();
      pool.pop();
    } else {
      pick = fixed[next_fixed++];
    }
    pending[pick] = 0;
    std::uint64_t broken = 0;
    for (std::uint32_t j = rows.open_begin[pick]; j < rows.open_begin[pick + 1]; ++j) {
      const std::uint32_t l = rows.loops_of[j];
      if (!loop_open[l]) continue;
      loop_open[l] = 0;
      ++broken;
      for (std::uint32_t i = rows.loop_begin[l]; i < rows.loop_begin[l + 1]; ++i) {
        const std::uint32_t other = rows.loop_candidates[i];
        if (!pending[other]) continue;
        --open[other];
        pool.worsened(other);
      }
    }
    CutEdge& entry = cut[candidates[pick]];
    entry.rank = static_cast<std::uint32_t>(picked);
    CutSuggestion& suggestion = out[picked++];
    suggestion.loops_broken = broken;
    suggestion.reference_count = entry.count;
    suggestion.breaks_rule = entry.rule;
  }
  return out;
}

// The names and references of the picks, in entry order, which reads the
// names and deep edges front to back instead of at random.
void name_picks(const CircularDependency& snarvel, const NameTable& names, const CutGraph& graph,
                std::vector<CutSuggestion>& out) {
  for (const CutEdge& entry : graph.edges) {
    if (entry.rank == detail::kNone) continue;
    CutSuggestion& suggestion = out[entry.rank];
    suggestion.from = names.name(entry.from);
    suggestion.to = names.name(entry.to);
    suggestion.references = references_of(snarvel, graph, entry);
  }
}

}  // namespace

std::vector<CutSuggestion> rank_snarvel_cuts(const CircularDependency& snarvel) {
  const NameTable names(snarvel);
  CutGraph graph = cut_graph(snarvel, names);
  const std::vector<std::uint32_t> candidates =
      cut_candidates(graph.edges, order_edges(weighted_graph(graph.edges, names.size())));
  const LoopRows rows = loop_rows(snarvel, graph.edges, candidates, std::move(graph.loop_pairs));
  std::vector<CutSuggestion> out = pick_candidates(snarvel, candidates, rows, graph.edges);
  name_picks(snarvel, names, graph, out);
  return out;
}

}  // namespace velkor::cycles
