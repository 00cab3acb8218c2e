#pragma once
// Line totals of assembled packages.

#include <cstdint>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner {

// The sum over the leaves of the tree: a block with children counts only what
// its children count, whatever its own count says; a leaf adds its count or 0.
//   package(500 lines) { a(10), b(20) }  -> 30
// Walks with an explicit stack, so deep trees cannot exhaust the call stack.
std::uint64_t total_line_count(const std::vector<BuildingBlock>& blocks);

}  // namespace velkor::scanner
