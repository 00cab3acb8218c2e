/*
 * Builds hash maps keyed by borrowed names, drops saved views whose names are taken, and numbers
 * identifiers. The maps from name to record share one template and differ in the value drawn from
 * each record; the position map has its own loop because its value depends on the index.
 */
#include "core/architecture/name_indexes.h"

#include <limits>

#include "model/internal_error.h"

namespace velkor::architecture {

namespace {

// On a repeated name the value comes from the later record while the key still points into the
// earlier one, so neither may go away. Growing the vector can invalidate the whole index.
template <typename Record, typename Value>
std::unordered_map<std::string_view, Value> index_by_name(const std::vector<Record>& records, Value (*value)(const Record&)) {
  std::unordered_map<std::string_view, Value> index;
  index.reserve(records.size());
  for (const Record& record : records) index.insert_or_assign(std::string_view(record.name), value(record));
  return index;
}

// Independent of the locale: bytes outside A to Z, such as those of UTF-8 sequences, pass through
// unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string next_id(std::string_view prefix, std::int32_t& counter) {
  // Checked before the increment, because signed overflow is undefined. The last number given out
  // is 2147483647.
  expect_invariant(counter < std::numeric_limits<std::int32_t>::max(), "identifier counter exhausted");
  ++counter;
  return std::string(prefix) + std::to_string(counter);
}

}  // namespace

std::unordered_map<std::string_view, const std::vector<std::string>*> str_map_from_iter_layers(
    const std::vector<LayerUnit>& units) {
  return index_by_name<LayerUnit, const std::vector<std::string>*>(
      units, [](const LayerUnit& unit) { return &unit.segments; });
}

std::unordered_map<std::string_view, const LayerUnitRow*> str_map_from_iter_suggest(
    const std::vector<LayerUnitRow>& rows) {
  return index_by_name<LayerUnitRow, const LayerUnitRow*>(rows, [](const LayerUnitRow& row) { return &row; });
}

std::unordered_map<std::string_view, const BuildingBlock*> str_map_from_blocks_diff(
    const std::vector<BuildingBlock>& blocks) {
  return index_by_name<BuildingBlock, const BuildingBlock*>(blocks,
                                                            [](const BuildingBlock& block) { return &block; });
}

std::unordered_map<std::string_view, std::size_t> str_map_from_iter_cuts(const std::vector<std::string>& texts,
                                                                         std::size_t start) {
  std::unordered_map<std::string_view, std::size_t> positions;
  positions.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) positions.insert_or_assign(std::string_view(texts[i]), start + i);
  return positions;
}

bool view_names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::vector<SavedView> retain_views_not_named_in(std::vector<SavedView>&& views, const std::vector<SavedView>& taken) {
  std::vector<SavedView> kept = std::move(views);
  // Views are compared only with `taken`, so two equal names within `views` both stay.
  std::erase_if(kept, [&](const SavedView& view) {
    for (const SavedView& other : taken) {
      if (view_names_equal(view.name, other.name)) return true;
    }
    return false;
  });
  return kept;
}

std::string next_node_id(std::int32_t& counter) { return next_id("node_", counter); }
std::string next_edge_id(std::int32_t& counter) { return next_id("edge_", counter); }

}  // namespace velkor::architecture
