#include "scanner/common/scanner_steps.h"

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

}  // namespace velkor::scanner
