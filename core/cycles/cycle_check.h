#pragma once
// Would a new dependency close a loop?
//
// The search runs breadth-first from the proposed target over the module
// edges of the workspace and follows the edges of every module inside a
// visited one, so depending on a package takes all its modules into
// account. It stops at the first module that lies inside the proposed
// source or contains it. With edges b -> c and c -> a, the proposed a -> b
// closes the loop a -> b -> c -> a and the verdict's path is [b, c, a].

#include <string_view>
#include <vector>

#include "core/cycles/snarvel.h"
#include "model/building_block.h"

namespace velkor::cycles {

// `from` and `to` are module paths; naming the same module (also with '-'
// against '_') closes a loop with path [to].
CycleVerdict find_cycle_path(const std::vector<BuildingBlock>& roots, std::string_view from, std::string_view to);

}  // namespace velkor::cycles
