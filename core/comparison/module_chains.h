#pragma once
// Compacting chains of single-child modules.
//
// Below each package, a module without references of its own whose only
// child has children of its own is merged with that child into one block
// named "parent::child"; the merged block is the child in every other
// respect. For a package p with the chain a -> b -> c -> d, where a, b and c
// have no references and d is a leaf, p's child becomes a::b::c with the one
// child d. Packages themselves keep their names; grouping blocks above them
// are only walked through.

#include <vector>

#include "model/building_block.h"

namespace velkor::comparison {

// compact_package_children on every block, in order.
std::vector<BuildingBlock> compact_module_chains(std::vector<BuildingBlock> blocks);

// A package-level block (kind not Group) gets its children collapsed; a
// grouping block passes the call on to its children.
void compact_package_children(BuildingBlock& block);

// Merges `block` with its only child while the child has children, the
// block has no references, and the block has no line count (or 0) or the
// same one as the child; then does the same for every child left below.
BuildingBlock collapse_single_child_blocks(BuildingBlock block);

}  // namespace velkor::comparison
