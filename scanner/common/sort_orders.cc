/*
 * Orders and filters the vectors of a scan result in place. The path sorts go through
 * compare_paths, which walks two paths in step and lets rank decide between components of
 * different kinds, while the name sorts compare the strings directly. The filters share no state
 * except the set given to retain_unseen_names, which a caller can carry from one list to the next.
 */
#include "scanner/common/sort_orders.h"

#include <algorithm>

#include "model/block_lookup.h"
#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"

namespace velkor::scanner {

static int rank(ComponentKind kind) {
  switch (kind) {
    case ComponentKind::kPrefix: return 0;
    case ComponentKind::kRoot: return 1;
    case ComponentKind::kCurDir: return 2;
    case ComponentKind::kParentDir: return 3;
    case ComponentKind::kNormal: return 4;
  }
  return 4;
}

// Works on components and not on the whole text: for "a/b" and "a-b" the first step compares "a"
// with "a-b" and gives -1, although the byte '/' is greater than '-'. Texts are compared only
// between components of equal rank, and the path that runs out first is the smaller.
int compare_paths(std::string_view a, std::string_view b) {
  PathComponentCursor ca(a), cb(b);
  PathComponent x{ComponentKind::kNormal, {}}, y{ComponentKind::kNormal, {}};
  for (;;) {
    bool has_x = ca.next(x), has_y = cb.next(y);
    if (!has_x || !has_y) return has_x == has_y ? 0 : (has_x ? 1 : -1);
    int rx = rank(x.kind), ry = rank(y.kind);
    if (rx != ry) return rx < ry ? -1 : 1;
    // std::string_view compares bytes as unsigned values (char_traits<char>).
    int c = x.text.compare(y.text);
    if (c != 0) return c < 0 ? -1 : 1;
  }
}

void sort_blocks_by_name(std::vector<BuildingBlock>& blocks) {
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const BuildingBlock& a, const BuildingBlock& b) { return a.name < b.name; });
}

void sort_paths(std::vector<std::filesystem::path>& paths) {
  std::stable_sort(paths.begin(), paths.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
    return compare_paths(a.native(), b.native()) < 0;
  });
}

void sort_dir_entries_by_path(std::vector<DirectoryEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return compare_paths(a.path.native(), b.path.native()) < 0;
  });
}

void sort_named_dirs_by_name(std::vector<NamedDir>& dirs) {
  std::stable_sort(dirs.begin(), dirs.end(), [](const NamedDir& a, const NamedDir& b) { return a.name < b.name; });
}

void retain_selected_packages(std::vector<BuildingBlock>& packages, const std::vector<std::string>& names) {
  // The spelled-out reference return type matters: without it the lambda would return a copy of
  // the block for each test.
  retain_selected_packages(packages, names, [](const BuildingBlock& block) -> const BuildingBlock& { return block; });
}

void retain_unignored_blocks(std::vector<BuildingBlock>& blocks, const ScanOptions& options) {
  std::erase_if(blocks, [&](const BuildingBlock& block) {
    // With the empty root the skipped names count anywhere in the block's path, so a block at
    // "build/x" goes even when no ignore paths are set.
    return is_ignored_path(std::filesystem::path(block.path), std::filesystem::path(), options.ignore_paths);
  });
}

void retain_references_to_names(std::vector<DependencyReference>& references, const std::vector<std::string>& names) {
  std::erase_if(references, [&](const DependencyReference& reference) {
    // An empty `names` removes every reference.
    return std::find(names.begin(), names.end(), reference.target) == names.end();
  });
}

void retain_non_external_references(std::vector<DependencyReference>& references, std::string_view module_path,
                                    const std::unordered_set<std::string>& known_module_paths) {
  std::erase_if(references, [&](const DependencyReference& reference) {
    return classify_module_reference(reference, module_path, known_module_paths) == ReferenceClass::External;
  });
}

void retain_unseen_names(std::vector<std::string>& names, std::unordered_set<std::string>& seen) {
  // insert reports false for a text already in the set, so repeats within the list go too: with an
  // empty set, {a, b, a} becomes {a, b}.
  std::erase_if(names, [&](const std::string& name) { return !seen.insert(name).second; });
}

}  // namespace velkor::scanner
