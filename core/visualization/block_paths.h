#pragma once
// Module-path lookups in a block tree, for the diagrams. A walk starts at a
// package with the package's name as its path; a block below it has the
// names from the package down joined with "::". Segments compare with '-'
// and '_' alike; the paths handed back keep the blocks' own spelling.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/building_block.h"

namespace velkor::visualization {

struct FoundBlock {
  const BuildingBlock* block = nullptr;
  std::string path;
};

// The block whose path has the segments of `wanted`, searched depth first
// in child order along the branches that lead towards it.
//   (package my-app, "my-app", "my_app::core") -> the block my-app::core
std::optional<FoundBlock> find_block_by_module_path(const BuildingBlock& block, std::string path,
                                                    std::string_view wanted);

// Appends the paths `depth` levels below the block, in tree order; a block
// without children above that level gives its own path. Depth 0 gives the
// block's own path.
void collect_block_paths_to_depth(const BuildingBlock& block, std::string path, std::uint64_t depth,
                                  std::vector<std::string>& out);

}  // namespace velkor::visualization
