#pragma once
// Small steps that several module scanners take on their manifests and
// block lists.

#include <filesystem>
#include <string>
#include <unordered_set>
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
// children by name; some trees list a folder's files before its
// subfolders.
void put_file_blocks_first(std::vector<BuildingBlock>& blocks);

// Makes `tree` (the blocks below a package's folder) the package's children:
// the File blocks of the folder itself under one block named like the
// package (its path, kind Module), then the other blocks; the group and the
// package count the lines below them (0 without any).
void set_package_tree(BuildingBlock& package, std::vector<BuildingBlock> tree);

// Appends one plain reference per workspace package that the blocks refer to
// (depth first, a block's references before its children), leaving out the
// package itself and the targets in `taken`, which it extends.
void add_workspace_package_references(const std::vector<BuildingBlock>& blocks, const std::string& package_name,
                                      const std::unordered_set<std::string>& workspace_names,
                                      std::unordered_set<std::string>& taken,
                                      std::vector<DependencyReference>& references);

// A directory block's name: the folder's last component, "root" when it has
// none or it is not valid UTF-8.
std::string directory_block_name(const std::filesystem::path& dir);

}  // namespace velkor::scanner
