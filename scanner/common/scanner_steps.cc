/*
 * Reshapes block trees and dependency lists for the module scanners. Splitting blocks by kind is
 * the shared step: reordering a whole tree and building a package's children both start from it,
 * and both move the blocks instead of copying them. Collecting workspace references only reads the
 * blocks and writes through the caller's set and list, so several calls that share one set add a
 * target once between them.
 */
#include "scanner/common/scanner_steps.h"

#include "model/unicode_text.h"
#include "scanner/common/line_totals.h"
#include "scanner/common/sort_orders.h"

namespace velkor::scanner {

std::string strip_leading_dot_slash(std::string text) {
  if (text.size() >= 2 && text.starts_with("./")) return text.substr(2);
  if (text == ".") return std::string();
  return text;
}

std::vector<DependencyReference> references_from_module_paths(std::vector<std::string> paths) {
  std::vector<DependencyReference> references;
  references.reserve(paths.size());
  for (std::string& path : paths) {
    // The copy has to come first, because the call below moves path away and both target and
    // symbol need the text.
    std::string symbol = path;
    references.push_back(DependencyReference::plain(std::move(path), std::move(symbol)));
  }
  return references;
}

std::pair<std::vector<BuildingBlock>, std::vector<BuildingBlock>> partition_blocks_by_kind(
    std::vector<BuildingBlock> blocks) {
  std::pair<std::vector<BuildingBlock>, std::vector<BuildingBlock>> parts;
  for (BuildingBlock& block : blocks) {
    (block.kind == BuildingBlockKind::File ? parts.first : parts.second).push_back(std::move(block));
  }
  return parts;
}

// An explicit stack of child lists: the depth of the tree never reaches the
// call stack.
void put_file_blocks_first(std::vector<BuildingBlock>& blocks) {
  std::vector<std::vector<BuildingBlock>*> stack = {&blocks};
  while (!stack.empty()) {
    std::vector<BuildingBlock>* list = stack.back();
    stack.pop_back();
    auto [files, others] = partition_blocks_by_kind(std::move(*list));
    sort_blocks_by_name(files);
    list->clear();
    for (BuildingBlock& file : files) list->push_back(std::move(file));
    for (BuildingBlock& other : others) list->push_back(std::move(other));
    // Pointers to child lists are taken only once this list is refilled; a later push_back could
    // reallocate it and leave them dangling.
    for (BuildingBlock& block : *list) {
      if (!block.children.empty()) stack.push_back(&block.children);
    }
  }
}

void set_package_tree(BuildingBlock& package, std::vector<BuildingBlock> tree) {
  auto [files, others] = partition_blocks_by_kind(std::move(tree));
  std::vector<BuildingBlock> children;
  if (!files.empty()) {
    BuildingBlock group(package.name, package.path, BuildingBlockKind::Module, package.language);
    // Counted before the next line moves the files into the group and leaves this vector without
    // them.
    group.lines_of_code = total_line_count(files);
    group.children = std::move(files);
    children.push_back(std::move(group));
  }
  for (BuildingBlock& other : others) children.push_back(std::move(other));
  package.lines_of_code = total_line_count(children);
  package.children = std::move(children);
}

void add_workspace_package_references(const std::vector<BuildingBlock>& blocks, const std::string& package_name,
                                      const std::unordered_set<std::string>& workspace_names,
                                      std::unordered_set<std::string>& taken,
                                      std::vector<DependencyReference>& references) {
  // Children pushed in reverse, so they come off the stack in order.
  std::vector<const BuildingBlock*> stack;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const BuildingBlock* block = stack.back();
    stack.pop_back();
    for (const DependencyReference& reference : block->references) {
      if (reference.target == package_name || !workspace_names.contains(reference.target)) continue;
      // insert reports whether the target was new, so one lookup both filters repeats and marks
      // the target. With "a" already in taken, references to a, b, b append b once.
      if (taken.insert(reference.target).second) {
        references.push_back(DependencyReference::plain(reference.target, reference.target));
      }
    }
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.push_back(&*it);
  }
}

std::string directory_block_name(const std::filesystem::path& dir) {
  std::string name = dir.filename().string();
  // filename() is empty for "/" and also for a path with a trailing separator such as "a/b/", so
  // both give "root".
  if (name.empty() || !is_valid_utf8(name)) return "root";
  return name;
}

}  // namespace velkor::scanner
