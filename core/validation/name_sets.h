#pragma once
// Small sets and maps the reports build on their way, each with a rule of
// its own: name maps that find a package written with '-' or '_', the
// symbols and edges a coarser view of a snarvel already showed, neighbour
// counts, and the modules a search reached outside a block.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cycles/snarvel.h"
#include "model/building_block.h"

namespace velkor::validation {

struct TextPairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& pair) const;
};

// (module, symbol) pairs, or (from, to) edge pairs.
using TextPairSet = std::unordered_set<std::pair<std::string, std::string>, TextPairHash>;

// Dash form of each block's name -> the name; a later block with the same
// form replaces an earlier one (my_pkg then my-pkg keeps my-pkg).
std::unordered_map<std::string, std::string> names_by_dash_form(const std::vector<const BuildingBlock*>& blocks);
std::unordered_map<std::string, std::string> names_by_underscore_form(
    const std::vector<const BuildingBlock*>& blocks);

// The (module, symbol) pairs of the first ten moves, the ones a snarvel
// report prints. The moves are consumed.
TextPairSet suggested_symbol_set(std::vector<cycles::SymbolMove>&& moves);

// The union of the suggested-symbol sets at `positions`.
TextPairSet symbols_suggested_by_coarser_views(const std::vector<std::size_t>& positions,
                                               const std::vector<TextPairSet>& suggested);

// The (from, to) pair of every edge record (`deep_edges`, the records the
// evidence appendix lists) of the snarvels at `positions`.
TextPairSet edges_listed_by_coarser_views(const std::vector<std::size_t>& positions,
                                          const std::vector<cycles::CircularDependency>& snarvels);

// (name, size of its set) for each entry, in ascending name order.
std::vector<std::pair<std::string, std::size_t>> neighbour_counts(
    const std::map<std::string, std::set<std::string>>& neighbours);

// The paths of `paths` that do not lie under `prefix` (segment by segment,
// '-' and '_' alike), in ascending order. `paths` is consumed.
//   prefix app::core over {app::core, app::core::db, app::web, app_core::x}
//     -> [app::web, app_core::x]
std::vector<std::string> collect_paths_outside_prefix(std::set<std::string>&& paths, std::string_view prefix);

// Collection steps of layer inference and the architecture summary.

// A strongly connected group of unit names (a single unit when it lies on
// no cycle).
using Component = std::vector<std::string>;

// Copies of the components with two or more members, in order.
std::vector<Component> collect_multi_member_components(const std::vector<Component>& components);

// The members of each component whose level (`levels[i]` for component i)
// equals `level`, component by component. A level table shorter than the
// component list is an internal fault.
//   components [x], [y, z], [w], levels 0, 1, 0, level 0 -> [x, w]
std::vector<std::string_view> collect_layer_candidates(const std::vector<Component>& components,
                                                       const std::vector<std::uint64_t>& levels, std::uint64_t level);

// The name of each block that a one-segment workspace path of the layer
// names exactly, in block order; longer paths select nothing.
//   paths [core], [apps, web] over blocks core, web, core -> [core, core]
std::vector<std::string> collect_cloned_strings_filtered(const std::vector<const BuildingBlock*>& blocks,
                                                         const std::vector<std::vector<std::string>>& workspace_paths);

}  // namespace velkor::validation
