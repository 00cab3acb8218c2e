/*
 * Turns computed validation values into the item texts, counts, filtered trees and sort orders
 * that a report prints. The functions share no mutable state and can be called in any order. Those
 * taking an rvalue vector consume it and build their result from its contents, while the others
 * only read their arguments. The snarvel comparison is layered: a path test on "::" boundaries
 * decides whether one member lies in another, the finer-view test applies it to two member lists,
 * and the position search runs that test against earlier snarvels.
 */
#include "core/validation/report_lists.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "model/escaping.h"
#include "model/internal_error.h"
#include "core/validation/concat.h"

namespace velkor::validation {

std::vector<std::string> format_target_rule_pairs(std::span<const TextPair> pairs) {
  std::vector<std::string> out;
  out.reserve(pairs.size());
  for (const TextPair& pair : pairs) {
    out.push_back(concat({escape_control_characters(pair.first), " (", escape_control_characters(pair.second), ")"}));
  }
  return out;
}

std::vector<std::string> format_backquoted_texts(std::span<const std::string_view> texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (std::string_view text : texts) out.push_back(concat({"`", escape_control_characters(text), "`"}));
  return out;
}

std::vector<std::string> format_counted_items(std::span<const CountedItem> items, std::string_view suffix) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const CountedItem& item : items) {
    // Only the name is escaped; the suffix goes in exactly as the caller passes it.
    out.push_back(concat({escape_control_characters(item.name), " (", std::to_string(item.count), suffix, ")"}));
  }
  return out;
}

// Nothing is deduplicated here: a pair listed twice would give two rows, each with the full count.
std::vector<CountedEdge> collect_violation_counts(std::vector<TextPair>&& edges,
                                                  const std::map<TextPair, std::uint64_t>& counts) {
  std::vector<CountedEdge> out;
  out.reserve(edges.size());
  for (TextPair& edge : edges) {
    auto found = counts.find(edge);
    expect_invariant(found != counts.end(), kNoEntryFound);
    // The strings are moved out only after the lookup, which still needs the pair intact as its
    // key.
    out.push_back(CountedEdge{std::move(edge.first), std::move(edge.second), found->second});
  }
  edges.clear();
  return out;
}

bool lies_in_member(std::string_view path, std::string_view member) {
  if (!path.starts_with(member)) return false;
  // After the prefix test, equal sizes mean equal texts. Otherwise the rest must begin with "::",
  // which keeps a sibling whose name merely starts the same way from matching.
  return path.size() == member.size() || path.substr(member.size()).starts_with("::");
}

bool is_finer_view_of(const cycles::CircularDependency& later, const cycles::CircularDependency& earlier) {
  if (later.package != earlier.package) return false;
  if (later.members.empty()) return false;
  // Positions in `earlier.members` that some later member fell into.
  std::set<std::size_t> reached;
  for (const std::string& member : later.members) {
    bool found = false;
    for (std::size_t j = 0; j < earlier.members.size(); ++j) {
      if (lies_in_member(member, earlier.members[j])) {
        reached.insert(j);
        found = true;
        // Only the first match counts. With earlier {p, p::a} and later {p::a::x, p::b}, both
        // members stop at p, so one member is reached and the result is false.
        break;
      }
    }
    if (!found) return false;
  }
  // Two members of `earlier` may hold the same text; they count as one.
  std::set<std::string_view> distinct;
  for (std::size_t j : reached) distinct.insert(earlier.members[j]);
  return distinct.size() >= 2;
}

std::vector<std::vector<std::size_t>> collect_refined_snarvel_positions(
    std::span<const cycles::CircularDependency> snarvels, std::size_t first_position,
    const std::vector<cycles::CircularDependency>& all) {
  std::vector<std::vector<std::size_t>> out;
  out.reserve(snarvels.size());
  for (std::size_t index = 0; index < snarvels.size(); ++index) {
    // With first_position 2 and index 1, k is 3 and positions 0 to 2 of `all` are tested. The
    // extra bound on all.size() keeps the reads in range when k runs past the end.
    const std::size_t k = first_position + index;
    std::vector<std::size_t> positions;
    for (std::size_t j = 0; j < k && j < all.size(); ++j) {
      if (is_finer_view_of(snarvels[index], all[j])) positions.push_back(j);
    }
    out.push_back(std::move(positions));
  }
  return out;
}

std::vector<LayerRow> collect_validation_rows(const std::vector<Layer>& layers) {
  std::vector<LayerRow> out;
  out.reserve(layers.size());
  for (const Layer& layer : layers) out.push_back(LayerRow{layer.name, layer.workspace_paths});
  return out;
}

std::vector<BuildingBlock> prune_block_list_by_lines(std::vector<BuildingBlock>&& blocks,
                                                     std::optional<std::uint64_t> min_lines,
                                                     std::optional<std::uint64_t> max_lines) {
  auto fails = [&](const BuildingBlock& block) {
    // An unknown count reads as 0, so such a block fails any minimum above 0 and passes every
    // maximum.
    const std::uint64_t lines = block.lines_of_code.value_or(0);
    return (min_lines && lines < *min_lines) || (max_lines && lines > *max_lines);
  };
  // Prune each kept list in place; the tree is as deep as the workspace's
  // folders, so the walk keeps its own stack.
  std::vector<BuildingBlock> kept = std::move(blocks);
  // Erasing comes before any address is taken, because it shifts elements and would leave stacked
  // pointers on the wrong blocks.
  std::erase_if(kept, fails);
  std::vector<BuildingBlock*> stack;
  for (BuildingBlock& block : kept) stack.push_back(&block);
  while (!stack.empty()) {
    BuildingBlock* block = stack.back();
    stack.pop_back();
    // Each child list is likewise pruned once, before its survivors are stacked. With a minimum of
    // 100, a kept parent with children of 80 and 120 lines keeps only the second, whose own
    // children are checked next.
    std::erase_if(block->children, fails);
    for (BuildingBlock& child : block->children) stack.push_back(&child);
  }
  return kept;
}

// The result points into `text`, so it must not outlive the characters behind it.
std::string_view strip_prefix_view(std::string_view text, std::string_view prefix) {
  if (text.starts_with(prefix)) return text.substr(prefix.size());
  return text;
}

std::vector<CountedItem> strip_prefix_where_present(std::vector<CountedItem>&& items, std::string_view prefix) {
  std::vector<CountedItem> out = std::move(items);
  // The view points into item.name itself, so its text is copied into a new string before the name
  // is replaced.
  for (CountedItem& item : out) item.name = std::string(strip_prefix_view(item.name, prefix));
  return out;
}

bool count_order_less(const CountedItem& a, const CountedItem& b) {
  if (a.count != b.count) return a.count > b.count;
  return a.name < b.name;
}

bool location_order_less(const SourceLocation& a, const SourceLocation& b) {
  return std::tie(a.file, a.line) < std::tie(b.file, b.line);
}

bool evidence_order_less(const EvidenceReference& a, const EvidenceReference& b) {
  // Gives the references below an empty string to bind to when a location is absent, so no file
  // name is copied per comparison.
  static const std::string kNoFile;
  const std::string& a_file = a.location ? a.location->file : kNoFile;
  const std::string& b_file = b.location ? b.location->file : kNoFile;
  const std::uint64_t a_line = a.location ? a.location->line : 0;
  const std::uint64_t b_line = b.location ? b.location->line : 0;
  return std::tie(a_file, a_line, a.symbol, a.to) < std::tie(b_file, b_line, b.symbol, b.to);
}

}  // namespace velkor::validation
