#include "core/cycles/symbol_moves.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/cycles/module_path.h"

namespace velkor::cycles {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

struct PairHash {
  std::size_t operator()(const Pair& p) const {
    std::size_t h = std::hash<std::string_view>{}(p.first);
    return h ^ (std::hash<std::string_view>{}(p.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

// What one member edge carries: its first (module, symbol) item and
// whether any other item came too.
struct Carried {
  std::uint32_t first;
  bool several = false;
};

// The moves over the records that `next` hands out in order. Members and
// (module, symbol) items are numbered once, so the tables below are keyed
// by numbers rather than texts.
template <typename Next>
std::vector<SymbolMove> moves_over(const CircularDependency& snarvel, Next next) {
  std::unordered_map<std::string_view, std::uint32_t> member_index;
  for (std::uint32_t i = 0; i < snarvel.members.size(); ++i) member_index.try_emplace(snarvel.members[i], i);
  const std::uint64_t width = snarvel.members.size();
  auto lift = [&](std::string_view path) -> std::uint32_t {
    std::optional<std::string_view> member = lift_to_member(path, member_index);
    return member ? member_index.find(*member)->second : UINT32_MAX;
  };

  // 1. Gather per member edge and per item.
  std::unordered_map<Pair, std::uint32_t, PairHash> item_index;
  std::vector<Pair> items;
  std::unordered_map<std::uint64_t, Carried> carried;  // from * width + to
  std::vector<std::pair<std::uint32_t, std::uint32_t>> importers;  // (item, from member)
  while (const SymbolRecord* record = next()) {
    std::uint32_t from = lift(record->from);
    std::uint32_t to = lift(record->to);
    if (from == UINT32_MAX || to == UINT32_MAX || from == to) continue;
    auto [it, inserted] = item_index.try_emplace(Pair(record->to, record->symbol), static_cast<std::uint32_t>(items.size()));
    if (inserted) items.emplace_back(record->to, record->symbol);
    std::uint32_t item = it->second;
    auto [edge, fresh] = carried.try_emplace(from * width + to, Carried{item});
    if (!fresh && edge->second.first != item) edge->second.several = true;
    if (record->symbol == "*" || record->symbol == "default") continue;
    importers.emplace_back(item, from);
  }

  // 2. Loops broken per item: the loops with an edge carried by that item
  // alone, each loop counted once.
  std::vector<std::uint64_t> loops_broken(items.size(), 0);
  std::vector<std::size_t> last_loop(items.size(), SIZE_MAX);
  for (std::size_t l = 0; l < snarvel.loops.size(); ++l) {
    for (const SnarvelEdge& edge : snarvel.loops[l]) {
      auto f = member_index.find(edge.from);
      auto t = member_index.find(edge.to);
      if (f == member_index.end() || t == member_index.end()) continue;
      auto it = carried.find(f->second * width + t->second);
      if (it == carried.end() || it->second.several) continue;
      std::uint32_t item = it->second.first;
      if (last_loop[item] == l) continue;
      last_loop[item] = l;
      ++loops_broken[item];
    }
  }

  // Items in order of module path, then symbol; importers in member order,
  // which is name order.
  std::sort(importers.begin(), importers.end());
  importers.erase(std::unique(importers.begin(), importers.end()), importers.end());
  std::vector<std::uint32_t> order(items.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return items[a] < items[b]; });
  std::vector<std::uint32_t> first_importer(items.size() + 1, 0);
  for (const auto& [item, member] : importers) ++first_importer[item + 1];
  for (std::size_t i = 0; i < items.size(); ++i) first_importer[i + 1] += first_importer[i];

  std::vector<SymbolMove> moves;
  for (std::uint32_t item : order) {
    std::uint32_t count = first_importer[item + 1] - first_importer[item];
    if (count == 0) continue;  // only "*" or "default" imports
    if (count < 2 && loops_broken[item] == 0) continue;
    SymbolMove move{std::string(items[item].second), std::string(items[item].first), {}, loops_broken[item]};
    for (std::uint32_t i = first_importer[item]; i < first_importer[item + 1]; ++i) {
      move.importers.push_back(snarvel.members[importers[i].second]);
    }
    moves.push_back(std::move(move));
  }

  // 3. Rank.
  std::stable_sort(moves.begin(), moves.end(), [](const SymbolMove& a, const SymbolMove& b) {
    if (a.loops_broken != b.loops_broken) return a.loops_broken > b.loops_broken;
    return a.importers.size() > b.importers.size();
  });
  return moves;
}

}  // namespace

std::vector<SymbolMove> collect_symbol_moves(const CircularDependency& snarvel, std::span<const SymbolRecord> records) {
  if (records.empty() || snarvel.members.empty()) return {};
  std::size_t i = 0;
  return moves_over(snarvel, [&]() { return i < records.size() ? &records[i++] : nullptr; });
}

SymbolIndex::SymbolIndex(std::vector<SymbolRecord> records) : records_(std::move(records)) {
  for (std::uint32_t r = 0; r < records_.size(); ++r) {
    std::string_view from = records_[r].from;
    for (std::size_t i = from.find("::"); i != std::string_view::npos; i = from.find("::", i + 1)) {
      by_prefix_[from.substr(0, i)].push_back(r);
    }
    by_prefix_[from].push_back(r);
  }
}

std::vector<std::uint32_t> SymbolIndex::records_under(const std::vector<std::string>& members) const {
  std::vector<std::uint32_t> out;
  for (const std::string& member : members) {
    auto it = by_prefix_.find(member);
    if (it != by_prefix_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<SymbolMove> collect_symbol_moves(const CircularDependency& snarvel, const SymbolIndex& index) {
  if (index.records().empty() || snarvel.members.empty()) return {};
  std::vector<std::uint32_t> under = index.records_under(snarvel.members);
  std::size_t i = 0;
  return moves_over(snarvel, [&]() { return i < under.size() ? &index.records()[under[i++]] : nullptr; });
}

}  // namespace velkor::cycles
