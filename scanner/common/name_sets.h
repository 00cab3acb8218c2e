#pragma once
// Small text rewrites and name-set collectors shared by the language
// scanners. Pure functions; none logs or fails.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/building_block.h"
#include "model/language.h"

namespace velkor::scanner {

using NameSet = std::unordered_set<std::string>;
using PackageDirMap = std::unordered_map<std::string, std::filesystem::path>;

// "a/b/c" -> "a::b::c"
std::string replace_slashes_with_colons(std::string_view text);
// Removes every ' ' and '\n'; carriage returns and tabs stay.
std::string strip_spaces_and_line_feeds(std::string_view text);
// Appends each piece with its first character upper-cased (full Unicode
// mapping: "ß" becomes "SS"): {"my", "cool", "lib"} -> "MyCoolLib".
void append_capitalized_pieces(const std::vector<std::string_view>& pieces, std::string& out);

// Inserts the target of every reference of every block (children are not
// visited), or of every reference of the list.
void collect_reference_paths_into_set(const std::vector<BuildingBlock>& blocks, NameSet& set);
void collect_reference_paths_into_set(const std::vector<DependencyReference>& references, NameSet& set);
// As above, leaving out targets equal to an entry of `excluded`.
void collect_reference_paths_excluding(const std::vector<BuildingBlock>& blocks,
                                       const std::vector<std::string>& excluded, NameSet& set);
void collect_reference_paths_excluding(const std::vector<DependencyReference>& references,
                                       const std::vector<std::string>& excluded, NameSet& set);
void collect_reference_paths_excluding(std::string_view name, const std::vector<std::string>& excluded,
                                       NameSet& set);

// Maps each block's name to root / block path; a later name replaces.
void extend_package_dir_map_joined(const std::vector<BuildingBlock>& blocks, const std::filesystem::path& root,
                                   PackageDirMap& map);

// One plain reference per name (target and statement both the name), in
// name order so the list is the same on every run.
std::vector<DependencyReference> references_from_names(NameSet names);

void collect_block_names_into_set(const std::vector<BuildingBlock>& blocks, NameSet& set);

// Inserts a view of each pair's first text; the pairs must outlive the set.
template <typename Pairs>
void collect_first_texts_into_view_set(const Pairs& pairs, std::unordered_set<std::string_view>& set) {
  for (const auto& pair : pairs) set.insert(std::string_view(pair.first));
}

// Inserts a copy of each pair's path.
template <typename Pairs, typename PathSet>
void collect_paths_into_set(const Pairs& pairs, PathSet& set) {
  for (const auto& pair : pairs) set.insert(std::filesystem::path(pair.first));
}

std::vector<std::string> language_display_names(const std::vector<Language>& languages);
std::vector<std::string> block_names(const std::vector<BuildingBlock>& blocks);

}  // namespace velkor::scanner
