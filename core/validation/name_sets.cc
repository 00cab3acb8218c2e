/*
 * Builds the small sets, maps and filtered lists that the reports and the layer inference need.
 * The functions share no state and do not call each other. Their results are copies or moved-out
 * strings, except the layer candidates, which are views into the components passed in. Positions
 * beyond the end of a list are skipped, whereas a level table that is too short breaks an
 * invariant.
 */
#include "core/validation/name_sets.h"

#include <algorithm>
#include <functional>

#include "core/cycles/module_path.h"
#include "model/block_lookup.h"
#include "model/internal_error.h"

namespace velkor::validation {

// The second hash is mixed with shifted copies of the first before the xor. A plain xor would give
// (a, b) and (b, a) the same hash, and zero to each pair of two equal texts.
std::size_t TextPairHash::operator()(const std::pair<std::string, std::string>& pair) const {
  const std::size_t a = std::hash<std::string>()(pair.first);
  const std::size_t b = std::hash<std::string>()(pair.second);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

std::unordered_map<std::string, std::string> names_by_dash_form(const std::vector<const BuildingBlock*>& blocks) {
  std::unordered_map<std::string, std::string> names;
  names.reserve(blocks.size());
  // Assignment through operator[] lets a later block win; emplace would keep the earlier name.
  for (const BuildingBlock* block : blocks) names[dash_form(block->name)] = block->name;
  return names;
}

std::unordered_map<std::string, std::string> names_by_underscore_form(
    const std::vector<const BuildingBlock*>& blocks) {
  std::unordered_map<std::string, std::string> names;
  names.reserve(blocks.size());
  // my-pkg and my_pkg share the key my_pkg, and the value is the name of whichever block comes
  // last.
  for (const BuildingBlock* block : blocks) names[underscore_form(block->name)] = block->name;
  return names;
}

// A snarvel report prints at most this many moves per snarvel.
static constexpr std::size_t kPrintedMoves = 10;

TextPairSet suggested_symbol_set(std::vector<cycles::SymbolMove>&& moves) {
  TextPairSet set;
  // The limit has to agree with the constant of the same name in report.cc, since this set stands
  // for the moves that report prints. The minimum keeps a shorter list from being read past its
  // end.
  const std::size_t count = std::min(moves.size(), kPrintedMoves);
  for (std::size_t i = 0; i < count; ++i) {
    set.emplace(std::move(moves[i].module), std::move(moves[i].symbol));
  }
  // The parameter is an rvalue reference, so the caller's vector would otherwise keep its
  // moved-from entries and those past the tenth.
  moves.clear();
  return set;
}

TextPairSet symbols_suggested_by_coarser_views(const std::vector<std::size_t>& positions,
                                               const std::vector<TextPairSet>& suggested) {
  TextPairSet set;
  for (std::size_t position : positions) {
    // A position without a set adds nothing, and a position given twice does no harm in a union.
    if (position < suggested.size()) set.insert(suggested[position].begin(), suggested[position].end());
  }
  return set;
}

TextPairSet edges_listed_by_coarser_views(const std::vector<std::size_t>& positions,
                                          const std::vector<cycles::CircularDependency>& snarvels) {
  TextPairSet set;
  for (std::size_t position : positions) {
    if (position >= snarvels.size()) continue;
    for (const cycles::DeepCycleEdge& edge : snarvels[position].deep_edges) set.emplace(edge.from, edge.to);
  }
  return set;
}

std::vector<std::pair<std::string, std::size_t>> neighbour_counts(
    const std::map<std::string, std::set<std::string>>& neighbours) {
  std::vector<std::pair<std::string, std::size_t>> counts;
  counts.reserve(neighbours.size());
  for (const auto& [name, set] : neighbours) counts.emplace_back(name, set.size());
  return counts;
}

std::vector<std::string> collect_paths_outside_prefix(std::set<std::string>&& paths, std::string_view prefix) {
  std::vector<std::string> outside;
  while (!paths.empty()) {
    // Elements of a set are const, so the node is taken out to let its string be moved instead of
    // copied. Starting at begin() each time gives ascending order and leaves the set empty.
    auto node = paths.extract(paths.begin());
    if (!cycles::module_path_has_prefix(node.value(), prefix)) outside.push_back(std::move(node.value()));
  }
  return outside;
}

std::vector<Component> collect_multi_member_components(const std::vector<Component>& components) {
  std::vector<Component> multi;
  for (const Component& component : components) {
    if (component.size() > 1) multi.push_back(component);
  }
  return multi;
}

// The returned views point into `components`, which must outlive them.
std::vector<std::string_view> collect_layer_candidates(const std::vector<Component>& components,
                                                       const std::vector<std::uint64_t>& levels, std::uint64_t level) {
  // Guards the access to levels[i] below. A longer table is accepted and its extra levels are
  // ignored.
  expect_invariant(levels.size() >= components.size(), kNoEntryFound);
  std::vector<std::string_view> members;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (levels[i] != level) continue;
    for (const std::string& member : components[i]) members.push_back(member);
  }
  return members;
}

std::vector<std::string> collect_cloned_strings_filtered(const std::vector<const BuildingBlock*>& blocks,
                                                         const std::vector<std::vector<std::string>>& workspace_paths) {
  std::vector<std::string> names;
  for (const BuildingBlock* block : blocks) {
    // The size is tested first, so front() is not read on an empty path. Each block gives at most
    // one name, even when two paths both say core.
    const bool named = std::any_of(workspace_paths.begin(), workspace_paths.end(),
                                   [&](const std::vector<std::string>& path) {
                                     return path.size() == 1 && path.front() == block->name;
                                   });
    if (named) names.push_back(block->name);
  }
  return names;
}

}  // namespace velkor::validation
