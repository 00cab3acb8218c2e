/*
 * Turns block trees into text that tests can compare, walking depth first with an explicit stack
 * instead of recursion. A block's references are printed before its children, and an unset line
 * count or module path shows as "-", which keeps it apart from 0 or an empty path.
 */
#pragma once
// A JVM block tree as text, one line per block and per reference:
//   2 app path=app lines=12
//     -> core com::acme::core::Util symbol=Util

#include <string>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner::jvm::testing {

inline std::string render_tree(const std::vector<BuildingBlock>& blocks) {
  std::string out;
  std::vector<std::pair<const BuildingBlock*, std::size_t>> stack;
  // Pushed in reverse, here and for children below, so that the first sibling is popped and
  // printed first.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.push_back({&*it, 0});
  while (!stack.empty()) {
    auto [block, depth] = stack.back();
    stack.pop_back();
    std::string indent(depth * 2, ' ');
    out += indent + std::to_string(static_cast<int>(block->kind)) + " " + block->name + " path=" + block->path +
           " lines=" + (block->lines_of_code ? std::to_string(*block->lines_of_code) : std::string("-")) + "\n";
    for (const DependencyReference& r : block->references) {
      out += indent + "  -> " + r.target + " " + r.module_path.value_or("-");
      if (!r.symbol.empty()) out += " symbol=" + r.symbol;
      out += "\n";
    }
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.push_back({&*it, depth + 1});
  }
  return out;
}

}  // namespace velkor::scanner::jvm::testing
