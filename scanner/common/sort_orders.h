#pragma once
// The fixed orders and in-place filters of scan results, so that two scans of
// the same workspace give the same tree whatever order the file system lists
// a directory in or the pool finishes its tasks in.
//
// Name order: bytes compared as unsigned values, a prefix first; no case
// folding, no '-'/'_' equivalence: Core < app < core < core-utils < core_utils.
// Path order: component by component ('/' and '\' both separate, "." inside
// a path is not a component), each component in name order, a shorter
// sequence first; non-name components rank first (prefix, root, leading
// ".", ".."). So "a/b" < "a-b", and "a/b" == "a\b" == "a//b".
// Every sort is stable; every filter keeps survivors in their order.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/building_block.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner {

// -1, 0 or 1 by path order.
int compare_paths(std::string_view a, std::string_view b);

void sort_blocks_by_name(std::vector<BuildingBlock>& blocks);
void sort_paths(std::vector<std::filesystem::path>& paths);
void sort_dir_entries_by_path(std::vector<DirectoryEntry>& entries);
void sort_named_dirs_by_name(std::vector<NamedDir>& dirs);

// Keeps the packages whose name equals one of `names` byte for byte.
void retain_selected_packages(std::vector<BuildingBlock>& packages, const std::vector<std::string>& names);
// The same for items that carry a package: `package_of(item)` is its block.
template <typename Item, typename PackageOf>
void retain_selected_packages(std::vector<Item>& items, const std::vector<std::string>& names,
                              const PackageOf& package_of) {
  std::erase_if(items, [&](const Item& item) {
    return std::find(names.begin(), names.end(), package_of(item).name) == names.end();
  });
}
// Removes the blocks whose path is_ignored_path (empty root) with the
// options' ignore paths.
void retain_unignored_blocks(std::vector<BuildingBlock>& blocks, const ScanOptions& options);
// Keeps the references whose target equals one of `names` exactly.
void retain_references_to_names(std::vector<DependencyReference>& references, const std::vector<std::string>& names);
// Removes the references that classify_module_reference calls external.
void retain_non_external_references(std::vector<DependencyReference>& references, std::string_view module_path,
                                    const std::unordered_set<std::string>& known_module_paths);
// Keeps each text the set did not hold yet, and adds it to the set.
void retain_unseen_names(std::vector<std::string>& names, std::unordered_set<std::string>& seen);

}  // namespace velkor::scanner
