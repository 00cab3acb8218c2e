#include "core/cycles/rule_breaking.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "core/cycles/internal/graph_core.h"

namespace velkor::cycles {

namespace {

// Member numbers by path, so that a snarvel with long loops sorts its loop
// edges as pairs of numbers: the members are distinct and in byte order,
// so the numbers sort as the paths do.
class MemberNumbers {
 public:
  // False when the members are not strictly ascending.
  bool reset(const std::vector<std::string>& members) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (!(members[i - 1] < members[i])) return false;
    }
    std::size_t size = 64;
    while (size < members.size() * 2) size *= 2;
    slots_.assign(size, detail::kNone);
    members_ = &members;
    for (std::uint32_t i = 0; i < members.size(); ++i) {
      std::size_t slot = slot_of(members[i]);
      while (slots_[slot] != detail::kNone) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = i;
    }
    return true;
  }

  // The number of the member `path` names, or kNone.
  std::uint32_t find(std::string_view path) const {
    for (std::size_t slot = slot_of(path);; slot = (slot + 1) & (slots_.size() - 1)) {
      const std::uint32_t i = slots_[slot];
      if (i == detail::kNone || (*members_)[i] == path) return i;
    }
  }

 private:
  std::size_t slot_of(std::string_view path) const { return std::hash<std::string_view>{}(path) & (slots_.size() - 1); }

  const std::vector<std::string>* members_ = nullptr;
  std::vector<std::uint32_t> slots_;  // member numbers, kNone for a free slot
};

// Below this many loop edges the paths are sorted as they are.
constexpr std::size_t kNumbered = 256;

// The record's distinct loop edges as pairs of member numbers, in byte
// order; false when an edge names a path that is no member.
bool numbered_pairs(const CircularDependency& record, MemberNumbers& numbers, std::vector<std::uint64_t>& out) {
  out.clear();
  if (!numbers.reset(record.members)) return false;
  auto add = [&](const SnarvelEdge& edge) {
    const std::uint32_t from = numbers.find(edge.from);
    const std::uint32_t to = numbers.find(edge.to);
    if (from == detail::kNone || to == detail::kNone) return false;
    out.push_back(std::uint64_t{from} << 32 | to);
    return true;
  };
  for (const auto& loop : record.loops) {
    for (const SnarvelEdge& edge : loop) {
      if (!add(edge)) return false;
    }
  }
  for (const SnarvelEdge& edge : record.representative_edges) {
    if (!add(edge)) return false;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

}  // namespace

void mark_rule_breaking_cycle_edges(std::vector<CircularDependency>& records, const ViolatingEdgeTest& is_violating) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  std::vector<std::uint64_t> numbered;
  MemberNumbers numbers;
  for (CircularDependency& record : records) {
    pairs.clear();
    std::size_t edges = record.representative_edges.size();
    for (const auto& loop : record.loops) edges += loop.size();
    if (edges >= kNumbered && numbered_pairs(record, numbers, numbered)) {
      for (std::uint64_t pair : numbered) {
        pairs.emplace_back(record.members[pair >> 32], record.members[pair & 0xFFFFFFFFu]);
      }
    } else {
      for (const auto& loop : record.loops) {
        for (const SnarvelEdge& edge : loop) pairs.emplace_back(edge.from, edge.to);
      }
      for (const SnarvelEdge& edge : record.representative_edges) pairs.emplace_back(edge.from, edge.to);
      std::stable_sort(pairs.begin(), pairs.end());
      pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    }
    std::vector<EdgePair> marked;
    for (const auto& [from, to] : pairs) {
      if (is_violating(from, to)) marked.emplace_back(std::string(from), std::string(to));
    }
    record.rule_breaking_edges = std::move(marked);
  }
}

}  // namespace velkor::cycles
