#pragma once
// The list steps of the reports: the item texts of their lists, the counts
// per disallowed edge, which earlier snarvel a snarvel refines, the layer
// rows of the rule check, the pruning of block lists by line counts, and
// the three sort orders of the printed lists.
//
// Every step keeps its input's order and gives one output element per input
// element, except prune_block_list_by_lines, which drops blocks. Texts sort
// byte by byte as unsigned bytes, a proper prefix first: "Zeta" before
// "alpha", and "pkg" before "pkg::a" and "pkg_a".

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "core/cycles/snarvel.h"
#include "model/building_block.h"
#include "core/validation/evidence.h"

namespace velkor::validation {

// Two texts: an allowed target and the rule that allows it, or the from and
// to of a disallowed edge.
using TextPair = std::pair<std::string, std::string>;

// A name with a number: a neighbour and its reference count, a hotspot and
// what it ranks, a file path and its lines.
struct CountedItem {
  std::string name;
  std::uint64_t count = 0;

  bool operator==(const CountedItem&) const = default;
};

struct CountedEdge {
  std::string from;
  std::string to;
  std::uint64_t count = 0;

  bool operator==(const CountedEdge&) const = default;
};

// A layer's name and its workspace paths; the description is left behind.
struct LayerRow {
  std::string name;
  std::vector<ModulePath> workspace_paths;

  bool operator==(const LayerRow&) const = default;
};

// The three formatters below show names from the workspace with their
// control characters escaped (escape_control_characters), so no name
// breaks the report line it stands on.

// "{first} ({second})" for each pair.
std::vector<std::string> format_target_rule_pairs(std::span<const TextPair> pairs);

// "`{text}`" for each text, its own characters kept as they are but for the
// control characters.
std::vector<std::string> format_backquoted_texts(std::span<const std::string_view> texts);

// "{name} ({count}{suffix})" for each item: ("src/lib.rs", 120) with " LOC"
// gives "src/lib.rs (120 LOC)".
std::vector<std::string> format_counted_items(std::span<const CountedItem> items, std::string_view suffix);

// The counted edge of each distinct pair, in the list's order, its count
// read from `counts`. The caller lists each pair at its first occurrence
// and counts every occurrence, so a pair missing from `counts` is a broken
// invariant (InternalError).
//   a → b, c → d, a → b  gives  (a, b, 2), (c, d, 1)
std::vector<CountedEdge> collect_violation_counts(std::vector<TextPair>&& edges,
                                                  const std::map<TextPair, std::uint64_t>& counts);

// Whether `path` equals `member` or lies below it, bytes compared exactly:
// "p::a::x" lies in "p::a", "p::ab" does not.
bool lies_in_member(std::string_view path, std::string_view member);

// Whether `later` shows `earlier` one module level deeper: the same package
// scope (both cross-package, or both in the same package), at least one
// member, every member equal to or below some member of `earlier` (the
// first such in member order), and at least two distinct members of
// `earlier` reached that way.
//   earlier {p::a, p::b}, later {p::a::x, p::b::y}  -> true
//   earlier {p::a, p::b}, later {p::a::x, p::a::y}  -> false (one member reached)
bool is_finer_view_of(const cycles::CircularDependency& later, const cycles::CircularDependency& earlier);

// For the snarvel at position k = first_position + its index in `snarvels`,
// the ascending positions j < k of `all` that it is a finer view of.
std::vector<std::vector<std::size_t>> collect_refined_snarvel_positions(
    std::span<const cycles::CircularDependency> snarvels, std::size_t first_position,
    const std::vector<cycles::CircularDependency>& all);

std::vector<LayerRow> collect_validation_rows(const std::vector<Layer>& layers);

// Keeps the blocks whose lines of code (0 when unknown) lie within the
// bounds, each with its children pruned the same way, in order. A block
// that fails takes its whole subtree with it.
std::vector<BuildingBlock> prune_block_list_by_lines(std::vector<BuildingBlock>&& blocks,
                                                     std::optional<std::uint64_t> min_lines,
                                                     std::optional<std::uint64_t> max_lines);

// Each name without `prefix` where it starts with it; nothing is dropped.
//   prefix "shop/": "shop/cart.rs" -> "cart.rs", "shop" stays, "shop/" -> ""
std::vector<CountedItem> strip_prefix_where_present(std::vector<CountedItem>&& items, std::string_view prefix);

// The text without `prefix` when it starts with it, else the text.
std::string_view strip_prefix_view(std::string_view text, std::string_view prefix);

// Sort orders, each a strict "comes before" for a stable sort.

// Larger count first, then name.
bool count_order_less(const CountedItem& a, const CountedItem& b);

// File, then line.
bool location_order_less(const SourceLocation& a, const SourceLocation& b);

// File, line (an unlocated reference reads as file "" and line 0), symbol,
// then to; unlocated references therefore come first.
bool evidence_order_less(const EvidenceReference& a, const EvidenceReference& b);

}  // namespace velkor::validation
