#pragma once
// Small steps that several module scanners take on their manifests and
// block lists.

#include <string>
#include <utility>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner {

// One leading "./" removed, "." made empty, every other text unchanged:
//   "./pkg" -> "pkg", "." -> "", "././pkg" -> "./pkg", "../pkg" stays.
std::string strip_leading_dot_slash(std::string text);

// One plain reference per text, in order, the text both target and symbol.
std::vector<DependencyReference> references_from_module_paths(std::vector<std::string> paths);

// The blocks of kind File apart from the others, each side in input order.
std::pair<std::vector<BuildingBlock>, std::vector<BuildingBlock>> partition_blocks_by_kind(
    std::vector<BuildingBlock> blocks);

// In every child list of the tree, the File blocks first, sorted by name,
// then the other blocks in their order. The module-tree walk orders all
// children by name; the Go and Dart trees list a folder's files before its
// subfolders.
void put_file_blocks_first(std::vector<BuildingBlock>& blocks);

}  // namespace velkor::scanner
