#pragma once
// The tree of a saved view: which blocks the view shows. Its labels are
// the node keys of the visual graph ("ws:" keys for group blocks, package
// names, "::"-joined module paths).

#include <string>
#include <vector>

namespace velkor::validation {

struct ShownBuildingBlock {
  std::string name;                          // the block's name at this level
  std::vector<ShownBuildingBlock> children;  // the blocks below
  bool shown = true;
  bool is_workspace = false;                 // stands for a group block

  bool operator==(const ShownBuildingBlock&) const = default;
};

}  // namespace velkor::validation
