#include "scanner/common/scanner_steps.h"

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
    for (BuildingBlock& block : *list) {
      if (!block.children.empty()) stack.push_back(&block.children);
    }
  }
}

}  // namespace velkor::scanner
