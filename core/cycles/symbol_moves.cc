#include "core/cycles/symbol_moves.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

namespace velkor::cycles {

namespace {

constexpr std::uint32_t kNo = UINT32_MAX;

// The moves over the index's records at positions `under` (ascending).
// Members, paths and (module, symbol) items are numbers here, and the
// tables are sorted lists of integers rather than maps of texts; only the
// moves that come out are put in the order of their texts.
std::vector<SymbolMove> moves_over(const CircularDependency& snarvel, const SymbolIndex& index,
                                   const std::vector<std::uint32_t>& under) {
  // Each distinct member name with its first position.
  detail::ViewInterner member_names;
  member_names.reserve(snarvel.members.size());
  std::vector<std::uint32_t> position;
  for (std::uint32_t i = 0; i < snarvel.members.size(); ++i) {
    if (member_names.intern(snarvel.members[i]) == position.size()) position.push_back(i);
  }
  auto member_index = [&](std::string_view name) {
    std::uint32_t id = member_names.find(name);
    return id == kNo ? kNo : position[id];
  };
  // Path id -> member: a flat table when the snarvel is large next to the
  // index, a hash map otherwise (so a small snarvel costs little).
  const bool flat = position.size() * 8 >= index.path_count();
  std::vector<std::uint32_t> member_at(flat ? index.path_count() : 0, kNo);
  std::unordered_map<std::uint32_t, std::uint32_t> member_of_path;
  for (std::uint32_t m = 0; m < position.size(); ++m) {
    const std::uint32_t member = position[m];
    std::uint32_t id = index.path_id(member_names.text(m));
    if (id == kNo) continue;
    if (flat) member_at[id] = member;
    else member_of_path.emplace(id, member);
  }
  // The first member the path equals or extends by "::": its shortest
  // prefix that is a member.
  auto lift = [&](std::uint32_t path) -> std::uint32_t {
    for (std::uint32_t prefix : index.prefixes(path)) {
      if (flat) {
        if (member_at[prefix] != kNo) return member_at[prefix];
      } else if (auto it = member_of_path.find(prefix); it != member_of_path.end()) {
        return it->second;
      }
    }
    return kNo;
  };
  const std::uint64_t width = snarvel.members.size();

  // 1. Gather: every (member edge, item) met, and every (item, importer)
  // that names a symbol. An item is module id << 32 | symbol id.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> carried;  // (from * width + to, item)
  std::vector<std::pair<std::uint64_t, std::uint32_t>> importers;  // (item, from member)
  std::uint32_t last_path = kNo, last_lift = kNo;  // a module's records usually come together
  for (std::uint32_t r : under) {
    std::uint32_t from_path = index.from_id(r);
    if (from_path != last_path) {
      last_path = from_path;
      last_lift = lift(from_path);
    }
    std::uint32_t from = last_lift;
    if (from == kNo) continue;
    std::uint32_t to = lift(index.to_id(r));
    if (to == kNo || from == to) continue;
    const std::uint64_t item = std::uint64_t{index.to_id(r)} << 32 | index.symbol_id(r);
    carried.emplace_back(from * width + to, item);
    if (!index.names_no_symbol(index.symbol_id(r))) importers.emplace_back(item, from);
  }

  // A member edge carried by one item alone: (edge, item), by edge.
  std::sort(carried.begin(), carried.end());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sole;
  for (std::size_t i = 0; i < carried.size();) {
    std::size_t j = i;
    while (j < carried.size() && carried[j].first == carried[i].first) ++j;
    if (carried[i].second == carried[j - 1].second) sole.push_back(carried[i]);
    i = j;
  }
  carried = {};

  // Items with an importer, by number; their importers in member order,
  // which is name order.
  std::sort(importers.begin(), importers.end());
  importers.erase(std::unique(importers.begin(), importers.end()), importers.end());
  std::vector<std::uint64_t> items;
  std::vector<std::uint32_t> first_importer;
  for (std::uint32_t i = 0; i < importers.size(); ++i) {
    if (i == 0 || importers[i].first != importers[i - 1].first) {
      items.push_back(importers[i].first);
      first_importer.push_back(i);
    }
  }
  first_importer.push_back(static_cast<std::uint32_t>(importers.size()));

  // 2. Loops broken per item: the loops with an edge carried by that item
  // alone, each loop counted once.
  std::vector<std::uint64_t> loops_broken(items.size(), 0);
  std::vector<std::size_t> last_loop(items.size(), SIZE_MAX);
  for (std::size_t l = 0; l < snarvel.loops.size(); ++l) {
    for (const SnarvelEdge& edge : snarvel.loops[l]) {
      const std::uint32_t f = member_index(edge.from);
      const std::uint32_t t = member_index(edge.to);
      if (f == kNo || t == kNo) continue;
      const std::uint64_t key = f * width + t;
      auto it = std::lower_bound(sole.begin(), sole.end(), std::pair<std::uint64_t, std::uint64_t>(key, 0));
      if (it == sole.end() || it->first != key) continue;
      auto at = std::lower_bound(items.begin(), items.end(), it->second);
      if (at == items.end() || *at != it->second) continue;  // only "*" or "default" imports
      std::size_t item = static_cast<std::size_t>(at - items.begin());
      if (last_loop[item] == l) continue;
      last_loop[item] = l;
      ++loops_broken[item];
    }
  }

  std::vector<SymbolMove> moves;
  for (std::size_t item = 0; item < items.size(); ++item) {
    std::uint32_t count = first_importer[item + 1] - first_importer[item];
    if (count < 2 && loops_broken[item] == 0) continue;
    SymbolMove move{std::string(index.symbol(static_cast<std::uint32_t>(items[item]))),
                    std::string(index.path(static_cast<std::uint32_t>(items[item] >> 32))), {}, loops_broken[item]};
    for (std::uint32_t i = first_importer[item]; i < first_importer[item + 1]; ++i) {
      move.importers.push_back(snarvel.members[importers[i].second]);
    }
    moves.push_back(std::move(move));
  }

  // 3. Rank: by module path, then symbol (each move has its own pair), then
  // stably by loops broken and importers.
  std::sort(moves.begin(), moves.end(), [](const SymbolMove& a, const SymbolMove& b) {
    if (a.module != b.module) return a.module < b.module;
    return a.symbol < b.symbol;
  });
  std::stable_sort(moves.begin(), moves.end(), [](const SymbolMove& a, const SymbolMove& b) {
    if (a.loops_broken != b.loops_broken) return a.loops_broken > b.loops_broken;
    return a.importers.size() > b.importers.size();
  });
  return moves;
}

// Every "::" prefix of a path (each ending before a "::", found left to
// right), then the path itself: "a::b::c" gives a, a::b, a::b::c.
template <typename Visit>
void for_each_prefix(std::string_view path, Visit visit) {
  for (std::size_t i = path.find("::"); i != std::string_view::npos; i = path.find("::", i + 1)) visit(path.substr(0, i));
  visit(path);
}

}  // namespace

std::vector<SymbolMove> collect_symbol_moves(const CircularDependency& snarvel, std::span<const SymbolRecord> records) {
  if (records.empty() || snarvel.members.empty()) return {};
  return collect_symbol_moves(snarvel, SymbolIndex(std::vector<SymbolRecord>(records.begin(), records.end())));
}

// The records are read once into numbers; only the texts they point at are
// kept (as views), not the records themselves.
SymbolIndex::SymbolIndex(std::vector<SymbolRecord> records) : record_count_(records.size()) {
  const std::size_t count = records.size();
  detail::ViewInterner symbols;
  from_id_.resize(count);
  to_id_.resize(count);
  symbol_id_.resize(count);
  // A path met for the first time brings its prefixes too.
  auto add_path = [&](std::string_view path) {
    const std::size_t known = paths_.size();
    std::uint32_t id = paths_.intern(path);
    if (paths_.size() != known) for_each_prefix(path, [&](std::string_view prefix) { paths_.intern(prefix); });
    return id;
  };
  for (std::size_t r = 0; r < count; ++r) {
    const SymbolRecord& record = records[r];
    from_id_[r] = r > 0 && record.from == records[r - 1].from ? from_id_[r - 1] : add_path(record.from);
    to_id_[r] = add_path(record.to);
    symbol_id_[r] = symbols.intern(record.symbol);
  }
  symbols_ = std::move(symbols.texts());
  no_symbol_.resize(symbols_.size());
  for (std::size_t s = 0; s < symbols_.size(); ++s) no_symbol_[s] = symbols_[s] == "*" || symbols_[s] == "default";

  prefix_begin_.assign(paths_.size() + 1, 0);
  for (std::uint32_t id = 0; id < paths_.size(); ++id) {
    for_each_prefix(paths_.text(id), [&](std::string_view prefix) { prefix_ids_.push_back(paths_.find(prefix)); });
    prefix_begin_[id + 1] = static_cast<std::uint32_t>(prefix_ids_.size());
  }

  // Records under each prefix of their importing path, in record order.
  under_begin_.assign(paths_.size() + 1, 0);
  for (std::size_t r = 0; r < count; ++r) {
    for (std::uint32_t prefix : prefixes(from_id_[r])) ++under_begin_[prefix + 1];
  }
  for (std::size_t id = 0; id < paths_.size(); ++id) under_begin_[id + 1] += under_begin_[id];
  under_.resize(under_begin_.back());
  std::vector<std::uint32_t> fill(under_begin_.begin(), under_begin_.end() - 1);
  for (std::uint32_t r = 0; r < count; ++r) {
    for (std::uint32_t prefix : prefixes(from_id_[r])) under_[fill[prefix]++] = r;
  }
}

std::uint32_t SymbolIndex::path_id(std::string_view path) const { return paths_.find(path); }

std::vector<std::uint32_t> SymbolIndex::records_under(const std::vector<std::string>& members) const {
  std::vector<std::uint32_t> out;
  for (const std::string& member : members) {
    std::uint32_t id = path_id(member);
    if (id != UINT32_MAX) out.insert(out.end(), under_.begin() + under_begin_[id], under_.begin() + under_begin_[id + 1]);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<SymbolMove> collect_symbol_moves(const CircularDependency& snarvel, const SymbolIndex& index) {
  if (index.record_count() == 0 || snarvel.members.empty()) return {};
  return moves_over(snarvel, index, index.records_under(snarvel.members));
}

}  // namespace velkor::cycles
