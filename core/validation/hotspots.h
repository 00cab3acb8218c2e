#pragma once
// Hotspots of a workspace: the modules that import the most other modules
// (fan-out), the modules imported by the most others (fan-in), and the
// largest files. Only references into packages of the workspace count, each
// distinct pair of modules once.
//
// In a workspace of exactly one package the names are shown below it: in
// package app, the module app::api is listed as api.

#include <cstddef>
#include <string>
#include <vector>

#include "model/building_block.h"
#include "core/validation/report_lists.h"

namespace velkor::validation {

using HotspotEntry = CountedItem;

// Each list ordered by count (larger first), then name, without zero
// counts, and cut to the limit.
struct Hotspots {
  std::vector<HotspotEntry> fan_out;        // module, distinct workspace targets it imports
  std::vector<HotspotEntry> fan_in;         // target, distinct modules importing it
  std::vector<HotspotEntry> largest_files;  // leaf block's module path, its lines

  bool operator==(const Hotspots&) const = default;
};

Hotspots collect_hotspots(const std::vector<BuildingBlock>& blocks, std::size_t limit);

// "\n## Hotspots\n" and one line per non-empty list:
//   - Most imports (fan-out): api (3), core (1)
//   - Largest files: api::rest (120 LOC)
// Empty when all three lists are.
std::string render_hotspots(const Hotspots& hotspots);

// Appends (module path, lines) for each leaf block below `block` that has a
// line count; `path` holds the module path segments of `block` itself.
void collect_leaf_line_counts(const BuildingBlock& block, const std::vector<std::string>& path,
                              std::vector<HotspotEntry>& out);

// Drops zero counts, orders by count (larger first) then name, keeps the
// first `limit`.
std::vector<HotspotEntry> top_entries(std::vector<HotspotEntry> entries, std::size_t limit);

}  // namespace velkor::validation
