#pragma once
// Symbols worth moving out of a snarvel's module into one below its
// importers: those that two or more members import from the same module,
// and those that alone carry a member-to-member edge on one of the loops.
// A "*" or "default" import never names a symbol to move, but it still
// keeps its edge from being carried by a single symbol.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cycles/snarvel.h"

namespace velkor::cycles {

// One reference as the symbol moves read it: the importing module's path,
// the imported module's path and the imported name (the statement text).
struct SymbolRecord {
  std::string_view from;
  std::string_view to;
  std::string_view symbol;
};

// Moves ranked by loops broken, then by number of importers (both larger
// first); ties keep the order of module path, then symbol.
std::vector<SymbolMove> collect_symbol_moves(const CircularDependency& snarvel, std::span<const SymbolRecord> records);

// The workspace's records grouped by every "::" prefix of their importing
// path, built once per report: a snarvel then reads only the records that
// start inside one of its members instead of every record of the workspace.
// The record texts must outlive the index.
class SymbolIndex {
 public:
  explicit SymbolIndex(std::vector<SymbolRecord> records);
  // The records record_at(0), ..., record_at(count - 1), asked for a chunk
  // at a time: a caller need not lay out a list of them all.
  template <typename RecordAt>
    requires std::is_invocable_r_v<SymbolRecord, RecordAt&, std::size_t>
  SymbolIndex(std::size_t count, RecordAt record_at) : record_count_(count) {
    read_records(
        [](void* source, std::size_t first, std::span<SymbolRecord> out) {
          for (std::size_t k = 0; k < out.size(); ++k) out[k] = (*static_cast<RecordAt*>(source))(first + k);
        },
        &record_at);
    list_records_under_prefixes();
  }

  // Positions of the records whose importing path equals a member or lies
  // below one, ascending.
  std::vector<std::uint32_t> records_under(const std::vector<std::string>& members) const;
  // The same for one path id.
  std::span<const std::uint32_t> records_below(std::uint32_t path) const;
  std::size_t record_count() const { return record_count_; }

  // Numbers given once per index, so one snarvel's work runs on integers.
  // Paths (every importing and imported path and each of their "::"
  // prefixes) and symbols are numbered as the records first name them, a
  // new path's prefixes before the path.
  std::uint32_t path_id(std::string_view path) const;  // UINT32_MAX when unknown
  // Calls visit(i, path_id(paths[i])) for each path in order, the lookups
  // started a few paths ahead: a long list misses the cache on each.
  template <typename Paths, typename Visit>
  void for_each_path_id(const Paths& paths, Visit visit) const {
    constexpr std::size_t kAhead = 16;
    const std::size_t count = std::size(paths);
    std::uint64_t hashes[kAhead];
    auto start = [&](std::size_t i) {
      hashes[i % kAhead] = hash_text(std::string_view(paths[i]));
      prefetch_slot(hashes[i % kAhead]);
    };
    for (std::size_t i = 0; i < count && i < kAhead; ++i) start(i);
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kAhead / 2 < count) prefetch_entry(hashes[(i + kAhead / 2) % kAhead]);
      const std::uint64_t hash = hashes[i % kAhead];
      if (i + kAhead < count) start(i + kAhead);
      visit(i, find_path(std::string_view(paths[i]), hash));
    }
  }
  std::size_t path_count() const { return path_at_.size(); }
  // The ids of a path's prefixes that end before a "::", shortest first,
  // then the path itself.
  std::span<const std::uint32_t> prefixes(std::uint32_t path) const {
    return {prefix_ids_.data() + prefix_begin_[path], prefix_ids_.data() + prefix_begin_[path + 1]};
  }
  std::uint32_t from_id(std::uint32_t record) const { return from_id_[record]; }
  std::uint32_t to_id(std::uint32_t record) const { return to_id_[record]; }
  std::uint32_t symbol_id(std::uint32_t record) const { return symbol_id_[record]; }
  // "*" and "default" never name a symbol to move.
  bool names_no_symbol(std::uint32_t symbol) const { return no_symbol_[symbol] != 0; }
  std::string_view path(std::uint32_t id) const;
  // Start fetching where a path's entry lies, then (once that has come) the
  // entry: a long list of paths misses the cache on each.
  void prefetch_path_place(std::uint32_t id) const { __builtin_prefetch(path_at_.data() + id); }
  void prefetch_path_entry(std::uint32_t id) const {
    __builtin_prefetch(path_text_.data() + (path_at_[id] - 2 * sizeof(std::uint32_t)));  // its id and length first
  }
  std::string_view symbol(std::uint32_t id) const { return symbols_[id]; }
  std::size_t symbol_count() const { return symbols_.size(); }

 private:
  // Fills `out` with the records from `first` on.
  using FillRecords = void (*)(void* source, std::size_t first, std::span<SymbolRecord> out);
  void read_records(FillRecords fill, void* source);
  void list_records_under_prefixes();
  // The hash the path table is keyed by.
  static std::uint64_t hash_text(std::string_view text) { return std::hash<std::string_view>{}(text); }
  std::uint32_t find_path(std::string_view path, std::uint64_t hash) const;
  std::uint32_t add_path(std::string_view path, std::uint64_t hash);
  void prefetch_slot(std::uint64_t hash) const;
  void prefetch_entry(std::uint64_t hash) const;

  std::size_t record_count_ = 0;
  // The path texts, each behind its id and length, where each path's text
  // starts (by id), their hashes (while the index is built), and an
  // open-addressing table of (part of the hash, entry): a lookup mostly
  // reads one slot and one entry.
  std::vector<char> path_text_;
  std::vector<std::uint64_t> path_at_;
  std::vector<std::uint64_t> path_hashes_;
  std::vector<std::uint64_t> path_slots_;  // 0 for an empty slot; size a power of two
  std::vector<std::uint32_t> prefix_begin_, prefix_ids_;
  std::vector<std::string_view> symbols_;
  std::vector<char> no_symbol_;
  std::vector<std::uint32_t> from_id_, to_id_, symbol_id_;
  // Records by each prefix of their importing path, ascending: each path's
  // (start, count) in under_. under_ starts with the row 0, 1, ...,
  // count - 1, where a prefix whose records follow one another finds them;
  // the lists of the other prefixes come after it.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> under_range_;
  std::vector<std::uint32_t> under_;
};

// The same result as over the index's whole record list.
std::vector<SymbolMove> collect_symbol_moves(const CircularDependency& snarvel, const SymbolIndex& index);

// The same over the rule check's evidence records (fields from, to and
// statement), in the order the evidence collection gives them.
template <typename Range>
  requires requires(const std::ranges::range_value_t<Range>& r) {
    { r.from } -> std::convertible_to<std::string_view>;
    { r.to } -> std::convertible_to<std::string_view>;
    { r.statement } -> std::convertible_to<std::string_view>;
  }
std::vector<SymbolMove> collect_symbol_moves(const CircularDependency& snarvel, const Range& evidence) {
  std::vector<SymbolRecord> records;
  for (const auto& r : evidence) records.push_back({r.from, r.to, r.statement});
  return collect_symbol_moves(snarvel, std::span<const SymbolRecord>(records));
}

}  // namespace velkor::cycles
