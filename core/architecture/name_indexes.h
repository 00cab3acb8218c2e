#pragma once
// Small lookups the analyses build over their own records: an index from a
// record's name to the record, a position map over a list of names, the
// filter that drops saved views whose name another list already uses, and
// the counters that number diagram nodes and edges.
//
// An index borrows from the records it indexes (keys and values point into
// them), so the records must outlive it. A later record with an equal name
// replaces the earlier one. Only lookups are meaningful; the iteration
// order of these maps is not.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/architecture/layer_inference.h"
#include "config/config_file.h"
#include "model/building_block.h"

namespace velkor::architecture {

// Unit name -> the unit's workspace path.
std::unordered_map<std::string_view, const std::vector<std::string>*> str_map_from_iter_layers(
    const std::vector<LayerUnit>& units);

// Row name -> the row.
std::unordered_map<std::string_view, const LayerUnitRow*> str_map_from_iter_suggest(
    const std::vector<LayerUnitRow>& rows);

// Block name -> the block.
std::unordered_map<std::string_view, const BuildingBlock*> str_map_from_blocks_diff(
    const std::vector<BuildingBlock>& blocks);

// Text -> its position in the list plus `start`; a repeated text keeps its
// last position: a, b, a from 3 maps a to 5 and b to 4.
std::unordered_map<std::string_view, std::size_t> str_map_from_iter_cuts(const std::vector<std::string>& texts,
                                                                         std::size_t start);

// Whether two view names match: ASCII letters compare without case, every
// other byte exactly, and the lengths must be equal.
bool view_names_equal(std::string_view a, std::string_view b);

// The views of `views` whose name no view of `taken` uses (view_names_equal),
// in their order.
std::vector<SavedView> retain_views_not_named_in(std::vector<SavedView>&& views, const std::vector<SavedView>& taken);

// Identifier counters: each call advances the caller's counter by one and
// names the new value, so a counter starting at 0 yields "node_1" first.
// A counter at the largest 32-bit value is exhausted: the call throws
// InternalError rather than wrap around and hand out a name twice.
std::string next_node_id(std::int32_t& counter);
std::string next_edge_id(std::int32_t& counter);

}  // namespace velkor::architecture
