#include "core/cycles/cut_ranking.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/cycles/graph_core.h"
#include "core/cycles/module_path.h"
#include "core/model/internal_error.h"

namespace velkor::cycles {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

struct PairHash {
  std::size_t operator()(const Pair& p) const {
    std::size_t h = std::hash<std::string_view>{}(p.first);
    return h ^ (std::hash<std::string_view>{}(p.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

// One edge of the cut graph; its references are the lists it gathered, in
// order, joined only when a suggestion shows them.
struct CutEdge {
  std::string_view from;
  std::string_view to;
  std::vector<LocationList> pieces;
  std::uint64_t count = 0;
  bool direct = false;  // taken from a loop or the representative loop
  bool rule = false;

  LocationList references() const {
    if (pieces.size() == 1) return pieces.front();
    std::vector<SourceLocation> joined;
    joined.reserve(count);
    for (const LocationList& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    return LocationList(std::move(joined));
  }
};

struct WeightedEdge {
  std::uint32_t from;
  std::uint32_t to;
  std::uint64_t weight;
  std::uint32_t entry;  // index into the sorted cut graph
};

// The greedy node order with in- and out-weights kept up to date as nodes
// leave, and the nodes kept in ordered buckets: sinks and sources by name,
// the others by (largest out minus in, then name). This picks the same node
// as recomputing all weights before every pick.
std::vector<std::uint32_t> greedy_node_order(std::uint32_t n, const std::vector<WeightedEdge>& edges) {
  std::vector<std::uint64_t> out_w(n, 0), in_w(n, 0);
  std::vector<std::vector<std::uint32_t>> out_edges(n), in_edges(n);
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    out_w[edges[i].from] += edges[i].weight;
    in_w[edges[i].to] += edges[i].weight;
    out_edges[edges[i].from].push_back(i);
    in_edges[edges[i].to].push_back(i);
  }
  enum Bucket : std::uint8_t { kSink, kSource, kMiddle };
  std::set<std::uint32_t> sinks, sources;
  std::set<std::pair<std::int64_t, std::uint32_t>> middle;  // (-(out - in), node)
  std::vector<Bucket> bucket(n);
  std::vector<std::int64_t> key(n);
  auto place = [&](std::uint32_t v) {
    if (out_w[v] == 0) {
      bucket[v] = kSink;
      sinks.insert(v);
    } else if (in_w[v] == 0) {
      bucket[v] = kSource;
      sources.insert(v);
    } else {
      bucket[v] = kMiddle;
      key[v] = -(static_cast<std::int64_t>(out_w[v]) - static_cast<std::int64_t>(in_w[v]));
      middle.emplace(key[v], v);
    }
  };
  auto unplace = [&](std::uint32_t v) {
    if (bucket[v] == kSink) sinks.erase(v);
    else if (bucket[v] == kSource) sources.erase(v);
    else middle.erase({key[v], v});
  };
  for (std::uint32_t v = 0; v < n; ++v) place(v);

  std::vector<char> remaining(n, 1);
  std::vector<std::uint32_t> front, back;
  for (std::uint32_t left = n; left > 0; --left) {
    std::uint32_t u;
    if (!sinks.empty()) {
      u = *sinks.begin();
      back.push_back(u);
    } else if (!sources.empty()) {
      u = *sources.begin();
      front.push_back(u);
    } else {
      expect_invariant(!middle.empty(), "left is not empty");
      u = middle.begin()->second;
      front.push_back(u);
    }
    unplace(u);
    remaining[u] = 0;
    for (std::uint32_t i : out_edges[u]) {
      std::uint32_t w = edges[i].to;
      if (!remaining[w]) continue;
      unplace(w);
      in_w[w] -= edges[i].weight;
      place(w);
    }
    for (std::uint32_t i : in_edges[u]) {
      std::uint32_t w = edges[i].from;
      if (!remaining[w]) continue;
      unplace(w);
      out_w[w] -= edges[i].weight;
      place(w);
    }
  }
  front.insert(front.end(), back.rbegin(), back.rend());
  return front;
}

// The forward edges as a graph that only ever gains edges closing no loop,
// so it stays acyclic; a topological order of it is kept as edges arrive.
// "Does `to` reach `from`" only looks at the nodes ordered between the two,
// searching forwards from `to` and backwards from `from` in turns. When the
// searches meet, the answer is yes. When one runs dry first, the answer is
// no, and the nodes it met move as one block past the other end: what `to`
// reaches goes right after `from`, or what reaches `from` goes right before
// `to`; every edge then still points forwards. The order is a linked list
// with spaced 64-bit labels, so a block moves without renumbering the rest.
class GrowingDag {
 public:
  explicit GrowingDag(const std::vector<std::uint32_t>& order)
      : n_(static_cast<std::uint32_t>(order.size())), label_(n_), prev_(n_), next_(n_), out_(n_), in_(n_),
        fmark_(n_, 0), bmark_(n_, 0) {
    for (std::uint32_t i = 0; i < n_; ++i) {
      prev_[order[i]] = i == 0 ? detail::kNone : order[i - 1];
      next_[order[i]] = i + 1 == n_ ? detail::kNone : order[i + 1];
    }
    relabel(order.empty() ? detail::kNone : order.front());
  }

  bool before(std::uint32_t a, std::uint32_t b) const { return label_[a] < label_[b]; }

  void add_consistent(std::uint32_t from, std::uint32_t to) {
    out_[from].push_back(to);
    in_[to].push_back(from);
  }

  // Whether `from` can be reached from `to`; when not, adds from -> to.
  bool reaches_or_add(std::uint32_t from, std::uint32_t to) {
    if (from == to) return true;
    if (before(from, to)) {
      add_consistent(from, to);
      return false;
    }
    const std::uint64_t lower = label_[to], upper = label_[from];
    ++stamp_;
    std::vector<std::uint32_t> forward = {to}, backward = {from};  // the nodes met
    std::vector<std::uint32_t> fstack = {to}, bstack = {from};
    fmark_[to] = stamp_;
    bmark_[from] = stamp_;
    while (true) {
      if (fstack.empty()) {
        move_after(forward, from);
        break;
      }
      if (step(fstack, forward, out_, fmark_, bmark_, true, upper)) return true;
      if (bstack.empty()) {
        move_before(backward, to);
        break;
      }
      if (step(bstack, backward, in_, bmark_, fmark_, false, lower)) return true;
    }
    add_consistent(from, to);
    return false;
  }

 private:
  static constexpr std::uint64_t kSpacing = std::uint64_t{1} << 32;

  // Expands one node of a search; true when it meets the other search.
  // Forwards it stays at or below `bound` in the order, backwards at or
  // above, and it goes on next from the neighbour nearest the far end.
  bool step(std::vector<std::uint32_t>& stack, std::vector<std::uint32_t>& met,
            const std::vector<std::vector<std::uint32_t>>& adjacency, std::vector<std::uint32_t>& mine,
            const std::vector<std::uint32_t>& theirs, bool upwards, std::uint64_t bound) {
    std::uint32_t v = stack.back();
    stack.pop_back();
    std::size_t first_pushed = stack.size();
    for (std::uint32_t w : adjacency[v]) {
      if (theirs[w] == stamp_) return true;
      if (mine[w] == stamp_) continue;
      if (upwards ? label_[w] > bound : label_[w] < bound) continue;
      mine[w] = stamp_;
      met.push_back(w);
      stack.push_back(w);
    }
    std::size_t best = first_pushed;
    for (std::size_t i = first_pushed; i < stack.size(); ++i) {
      if (upwards ? label_[stack[i]] > label_[stack[best]] : label_[stack[i]] < label_[stack[best]]) best = i;
    }
    if (best < stack.size()) std::swap(stack[best], stack.back());
    return false;
  }

  void unlink(std::uint32_t v) {
    if (prev_[v] != detail::kNone) next_[prev_[v]] = next_[v];
    if (next_[v] != detail::kNone) prev_[next_[v]] = prev_[v];
  }

  // Puts `block` (in its current order) between `left` and `right`, which
  // are neighbours in the list (either may be none), with fresh labels.
  void place(std::vector<std::uint32_t>& block, std::uint32_t left, std::uint32_t right) {
    std::sort(block.begin(), block.end(), [&](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    for (std::uint32_t v : block) unlink(v);
    std::uint32_t at = left;
    for (std::uint32_t v : block) {
      prev_[v] = at;
      if (at != detail::kNone) next_[at] = v;
      at = v;
    }
    next_[at] = right;
    if (right != detail::kNone) prev_[right] = at;
    std::uint64_t low = left == detail::kNone ? 0 : label_[left];
    std::uint64_t high = right == detail::kNone ? low + kSpacing * (block.size() + 1) : label_[right];
    std::uint64_t gap = (high - low) / (block.size() + 1);
    if (gap == 0) {
      std::uint32_t head = left == detail::kNone ? block.front() : left;
      while (prev_[head] != detail::kNone) head = prev_[head];
      relabel(head);
      return;
    }
    for (std::size_t i = 0; i < block.size(); ++i) label_[block[i]] = low + gap * (i + 1);
  }

  // What `to` reaches (`block`, below `from`) moves right after `from`.
  void move_after(std::vector<std::uint32_t>& block, std::uint32_t from) {
    std::uint32_t right = next_[from];
    place(block, from, right);
  }

  // What reaches `from` (`block`, above `to`) moves right before `to`.
  void move_before(std::vector<std::uint32_t>& block, std::uint32_t to) {
    std::uint32_t left = prev_[to];
    place(block, left, to);
  }

  void relabel(std::uint32_t head) {
    std::uint64_t label = kSpacing;
    for (std::uint32_t v = head; v != detail::kNone; v = next_[v]) {
      label_[v] = label;
      label += kSpacing;
    }
  }

  std::uint32_t n_;
  std::vector<std::uint64_t> label_;
  std::vector<std::uint32_t> prev_, next_;
  std::vector<std::vector<std::uint32_t>> out_, in_;
  std::vector<std::uint32_t> fmark_, bmark_;
  std::uint32_t stamp_ = 0;
};

// For each backward edge, whether its `to` reaches its `from` over the
// forward edges as they are before any backward edge joins them. Such an
// edge is a cut whatever happens later, since joining edges only adds
// paths; only the others need the growing graph. Computed 64 targets at a
// time: one pass in reverse node order ORs each node's successors' masks.
std::vector<char> initially_reachable(const std::vector<std::uint32_t>& order,
                                      const std::vector<WeightedEdge>& forward,
                                      const std::vector<WeightedEdge>& backward) {
  const std::uint32_t n = static_cast<std::uint32_t>(order.size());
  std::vector<std::uint32_t> position(n);
  for (std::uint32_t i = 0; i < n; ++i) position[order[i]] = i;
  // Forward successors by position, as positions.
  std::vector<std::uint32_t> begin(n + 1, 0), succ(forward.size());
  for (const WeightedEdge& e : forward) ++begin[position[e.from] + 1];
  for (std::uint32_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
  std::vector<std::uint32_t> fill(begin.begin(), begin.end() - 1);
  for (const WeightedEdge& e : forward) succ[fill[position[e.from]]++] = position[e.to];

  std::vector<std::uint32_t> targets;  // positions of the backward edges' from nodes
  for (const WeightedEdge& e : backward) targets.push_back(position[e.from]);
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  // The backward edges grouped by their from node's place among the targets.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_target;  // (target index, backward edge)
  for (std::uint32_t b = 0; b < backward.size(); ++b) {
    std::uint32_t f = position[backward[b].from];
    by_target.emplace_back(static_cast<std::uint32_t>(std::lower_bound(targets.begin(), targets.end(), f) - targets.begin()), b);
  }
  std::sort(by_target.begin(), by_target.end());
  std::vector<char> out(backward.size(), 0);
  std::vector<std::uint64_t> mask(n);
  std::vector<std::uint64_t> own(n, 0);  // the node's own bit while its chunk runs
  std::size_t next = 0;
  for (std::size_t chunk = 0; chunk < targets.size(); chunk += 64) {
    const std::size_t end = std::min(targets.size(), chunk + 64);
    for (std::size_t i = chunk; i < end; ++i) own[targets[i]] = std::uint64_t{1} << (i - chunk);
    const std::uint32_t last = targets[end - 1];
    // Only nodes between the chunk's lowest `to` and its last target matter.
    std::size_t chunk_end = next;
    std::uint32_t lowest = last;
    for (; chunk_end < by_target.size() && by_target[chunk_end].first < end; ++chunk_end) {
      lowest = std::min(lowest, position[backward[by_target[chunk_end].second].to]);
    }
    for (std::uint32_t v = last + 1; v-- > lowest;) {
      std::uint64_t m = own[v];
      // Successors placed after `last` reach no target of this chunk.
      for (std::uint32_t i = begin[v]; i < begin[v + 1]; ++i) {
        if (succ[i] <= last) m |= mask[succ[i]];
      }
      mask[v] = m;
    }
    for (; next < chunk_end; ++next) {
      const WeightedEdge& edge = backward[by_target[next].second];
      std::uint32_t bit = by_target[next].first - static_cast<std::uint32_t>(chunk);
      out[by_target[next].second] = static_cast<char>(mask[position[edge.to]] >> bit & 1);
    }
    for (std::size_t i = chunk; i < end; ++i) own[targets[i]] = 0;
  }
  return out;
}

}  // namespace

std::vector<CutSuggestion> rank_snarvel_cuts(const CircularDependency& snarvel) {
  // 1. The rule-breaking edges.
  std::unordered_set<Pair, PairHash> rules;
  for (const EdgePair& edge : snarvel.rule_breaking_edges) rules.emplace(edge.first, edge.second);

  // 2. The cut graph from the loop edges: the first occurrence of a pair
  // keeps its references.
  std::vector<CutEdge> cut;
  std::unordered_map<Pair, std::uint32_t, PairHash> index;
  auto add_direct = [&](const SnarvelEdge& edge) {
    auto [it, inserted] = index.try_emplace(Pair(edge.from, edge.to), static_cast<std::uint32_t>(cut.size()));
    if (!inserted) return;
    CutEdge entry{edge.from, edge.to, {edge.references}, edge.references.size(), true, false};
    cut.push_back(std::move(entry));
  };
  for (const auto& loop : snarvel.loops) {
    for (const SnarvelEdge& edge : loop) add_direct(edge);
  }
  for (const SnarvelEdge& edge : snarvel.representative_edges) add_direct(edge);

  // 3. Deep edges lifted to members bring the member pairs no loop covers.
  if (!snarvel.members.empty()) {
    std::unordered_set<std::string_view> members(snarvel.members.begin(), snarvel.members.end());
    for (const DeepCycleEdge& deep : snarvel.deep_edges) {
      std::optional<std::string_view> from = lift_to_member(deep.from, members);
      std::optional<std::string_view> to = lift_to_member(deep.to, members);
      if (!from || !to || *from == *to) continue;
      auto [it, inserted] = index.try_emplace(Pair(*from, *to), static_cast<std::uint32_t>(cut.size()));
      if (inserted) {
        cut.push_back(CutEdge{*from, *to, {}, 0, false, false});
      } else if (cut[it->second].direct) {
        continue;
      }
      CutEdge& entry = cut[it->second];
      if (!deep.references.empty()) entry.pieces.push_back(deep.references);
      entry.count += deep.references.size();
    }
  }
  std::sort(cut.begin(), cut.end(),
            [](const CutEdge& a, const CutEdge& b) { return Pair(a.from, a.to) < Pair(b.from, b.to); });
  for (CutEdge& entry : cut) entry.rule = rules.count(Pair(entry.from, entry.to)) != 0;

  // 4. The weighted edges that break no rule, in map order.
  std::vector<std::string_view> nodes;
  for (const CutEdge& entry : cut) {
    if (entry.rule) continue;
    nodes.push_back(entry.from);
    nodes.push_back(entry.to);
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  auto node_id = [&](std::string_view name) {
    return static_cast<std::uint32_t>(std::lower_bound(nodes.begin(), nodes.end(), name) - nodes.begin());
  };
  std::vector<WeightedEdge> weighted;
  for (std::uint32_t i = 0; i < cut.size(); ++i) {
    if (cut[i].rule) continue;
    weighted.push_back({node_id(cut[i].from), node_id(cut[i].to), std::max<std::uint64_t>(cut[i].count, 1), i});
  }

  // 5-6. Node order, then forward and backward edges in list order.
  std::vector<std::uint32_t> order = greedy_node_order(static_cast<std::uint32_t>(nodes.size()), weighted);
  GrowingDag dag(order);
  std::vector<WeightedEdge> forward, backward;
  for (const WeightedEdge& edge : weighted) {
    if (dag.before(edge.from, edge.to)) {
      dag.add_consistent(edge.from, edge.to);
      forward.push_back(edge);
    } else {
      backward.push_back(edge);
    }
  }

  // 7. Heaviest backward edges first; one that closes no loop over the
  // forward edges joins them and is no cut.
  std::stable_sort(backward.begin(), backward.end(),
                   [](const WeightedEdge& a, const WeightedEdge& b) { return a.weight > b.weight; });
  std::vector<std::uint32_t> candidates;  // cut graph entries
  for (std::uint32_t i = 0; i < cut.size(); ++i) {
    if (cut[i].rule) candidates.push_back(i);
  }
  std::vector<char> settled = initially_reachable(order, forward, backward);
  for (std::size_t b = 0; b < backward.size(); ++b) {
    const WeightedEdge& edge = backward[b];
    if (settled[b] || dag.reaches_or_add(edge.from, edge.to)) candidates.push_back(edge.entry);
  }

  // 9. Greedy ranking over the enumerated loops, with each candidate's
  // still-open loops counted up front and lowered as loops break.
  const std::size_t c_count = candidates.size();
  std::unordered_map<Pair, std::uint32_t, PairHash> candidate_of;
  for (std::uint32_t c = 0; c < c_count; ++c) candidate_of.emplace(Pair(cut[candidates[c]].from, cut[candidates[c]].to), c);
  std::vector<std::vector<std::uint32_t>> loops_of(c_count);
  std::vector<std::vector<std::uint32_t>> candidates_of_loop(snarvel.loops.size());
  for (std::uint32_t l = 0; l < snarvel.loops.size(); ++l) {
    for (const SnarvelEdge& edge : snarvel.loops[l]) {
      auto it = candidate_of.find(Pair(edge.from, edge.to));
      if (it == candidate_of.end()) continue;
      std::uint32_t c = it->second;
      if (!loops_of[c].empty() && loops_of[c].back() == l) continue;
      loops_of[c].push_back(l);
      candidates_of_loop[l].push_back(c);
    }
  }
  std::vector<std::uint64_t> open(c_count);
  for (std::uint32_t c = 0; c < c_count; ++c) open[c] = loops_of[c].size();
  auto better = [&](std::uint32_t a, std::uint32_t b) {
    const CutEdge& x = cut[candidates[a]];
    const CutEdge& y = cut[candidates[b]];
    if (x.rule != y.rule) return x.rule;
    if (open[a] != open[b]) return open[a] > open[b];
    if (x.count != y.count) return x.count < y.count;
    if (x.from != y.from) return x.from < y.from;
    return x.to < y.to;
  };
  std::set<std::uint32_t, decltype(better)> pool(better);
  for (std::uint32_t c = 0; c < c_count; ++c) pool.insert(c);
  std::vector<char> loop_open(snarvel.loops.size(), 1);
  std::vector<char> pending(c_count, 1);

  std::vector<CutSuggestion> out;
  out.reserve(c_count);
  while (!pool.empty()) {
    std::uint32_t pick = *pool.begin();
    pool.erase(pool.begin());
    pending[pick] = 0;
    std::uint64_t broken = 0;
    for (std::uint32_t l : loops_of[pick]) {
      if (!loop_open[l]) continue;
      loop_open[l] = 0;
      ++broken;
      for (std::uint32_t other : candidates_of_loop[l]) {
        if (!pending[other]) continue;
        pool.erase(other);
        --open[other];
        pool.insert(other);
      }
    }
    const CutEdge& entry = cut[candidates[pick]];
    out.push_back({std::string(entry.from), std::string(entry.to), entry.references(), broken, entry.count, entry.rule});
  }
  return out;
}

}  // namespace velkor::cycles
