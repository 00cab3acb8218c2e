#include "scanner/rust/crate_references.h"

#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

#include "model/block_lookup.h"
#include "scanner/common/parallel.h"
#include "scanner/rust/path_resolution.h"

namespace velkor::scanner::rust {
namespace {

// Every block below `blocks`, depth first, references before children;
// with an explicit stack.
template <typename Visit>
void for_each_block(std::vector<BuildingBlock>& blocks, const Visit& visit) {
  std::vector<BuildingBlock*> stack;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    BuildingBlock* block = stack.back();
    stack.pop_back();
    visit(*block);
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.push_back(&*it);
  }
}

// Module path inside a crate -> whether it has a "mod" child.
using PackageModuleIndex = std::map<std::string, bool>;

void collect_package_module_paths(const std::vector<BuildingBlock>& blocks, PackageModuleIndex& index) {
  std::vector<std::pair<const BuildingBlock*, std::string>> stack;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.emplace_back(&*it, std::string());
  while (!stack.empty()) {
    auto [block, prefix] = std::move(stack.back());
    stack.pop_back();
    std::string path = prefix.empty() ? block->name : prefix + "::" + block->name;
    bool has_mod = false;
    for (const BuildingBlock& child : block->children) has_mod = has_mod || child.name == "mod";
    index[path] = has_mod;
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) {
      if (it->name != "mod") stack.emplace_back(&*it, path);
    }
  }
}

// The longest prefix of the module part that names a module of the target
// crate wins; the segment after it becomes the item. A module with a "mod"
// block is named by it, since that block holds the module's own code.
void normalize_reference(DependencyReference& reference,
                         const std::map<std::string, const PackageModuleIndex*>& table) {
  if (!reference.module_path || reference.module_path->ends_with("::mod")) return;
  auto entry = table.find(reference.target);
  if (entry == table.end()) entry = table.find(underscore_form(reference.target));
  if (entry == table.end()) return;
  const PackageModuleIndex& index = *entry->second;
  std::vector<std::string_view> segments = split_segments(*reference.module_path);
  std::size_t matched = 0;
  PackageModuleIndex::const_iterator found = index.end();
  for (std::size_t m = segments.size(); m >= 1 && found == index.end(); --m) {
    found = index.find(join_segments(segments, 0, m));
    if (found != index.end()) matched = m;
  }
  if (found == index.end()) return;
  std::string prefix = found->first;
  if (matched < segments.size()) reference.symbol = std::string(segments[matched]);
  reference.module_path = found->second ? prefix + "::mod" : prefix;
}

// Keeps the first of the references that name the same target, module
// part and item.
void drop_repeated_references(std::vector<DependencyReference>& references) {
  std::unordered_set<std::string> seen;
  std::vector<DependencyReference> kept;
  kept.reserve(references.size());
  for (DependencyReference& reference : references) {
    std::string key = reference.target + '\0' + reference.symbol + '\0' +
                      (reference.module_path ? "+" + *reference.module_path : std::string());
    if (seen.insert(std::move(key)).second) kept.push_back(std::move(reference));
  }
  references = std::move(kept);
}

}  // namespace

void collect_module_paths(const std::vector<BuildingBlock>& blocks, const std::string* prefix,
                          std::set<std::string>& paths) {
  std::vector<std::pair<const BuildingBlock*, std::string>> stack;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.emplace_back(&*it, prefix ? *prefix : "");
  while (!stack.empty()) {
    auto [block, at] = std::move(stack.back());
    stack.pop_back();
    std::string path = at.empty() ? block->name : at + "::" + block->name;
    paths.insert(path);
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.emplace_back(&*it, path);
  }
}

// Only references into the crate's own modules without a module part are
// looked at: use crate::model::user names a whole module as its item. Each
// crate changes only itself, so the crates are done on the pool.
void crate_reference_completion(std::vector<BuildingBlock>& crates) {
  auto complete = [](Unit, BuildingBlock& crate) -> Status<std::string> {
    std::set<std::string> paths;
    collect_module_paths(crate.children, nullptr, paths);
    if (paths.empty()) return Ok();
    std::string name = underscore_form(crate.name);
    for_each_block(crate.children, [&](BuildingBlock& block) {
      for (DependencyReference& reference : block.references) {
        if (reference.module_path || underscore_form(reference.target) != name) continue;
        if (paths.contains(reference.symbol)) reference.module_path = reference.symbol;
      }
    });
    return Ok();
  };
  (void)fill_packages_in_parallel(crates, Unit{}, complete);
}

// One index per crate, reachable under the package name and its '_' form
// (the source writes my_core for my-core); of two crates under one name the
// later wins. The indexes are made, and then read by every crate, on the
// pool.
void resolve_module_references(std::vector<BuildingBlock>& crates) {
  std::vector<PackageModuleIndex> indexes = map_entries_in_parallel(
      crates, Unit{}, [](Unit, const BuildingBlock& crate) -> std::optional<PackageModuleIndex> {
        PackageModuleIndex index;
        collect_package_module_paths(crate.children, index);
        return index;
      });
  std::map<std::string, const PackageModuleIndex*> table;
  for (std::size_t i = 0; i < crates.size(); ++i) {
    table[underscore_form(crates[i].name)] = &indexes[i];
    table[crates[i].name] = &indexes[i];
  }
  auto normalize = [](const std::map<std::string, const PackageModuleIndex*>& table,
                      BuildingBlock& crate) -> Status<std::string> {
    for_each_block(crate.children, [&](BuildingBlock& block) {
      for (DependencyReference& reference : block.references) normalize_reference(reference, table);
      drop_repeated_references(block.references);
    });
    return Ok();
  };
  (void)fill_packages_in_parallel(crates, table, normalize);
}

}  // namespace velkor::scanner::rust
