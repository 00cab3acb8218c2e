#pragma once
// A block tree as text, one line per block and per reference, so a whole
// scan can be compared at once:
//   package ui path=packages/ui lines=7
//     -> react - react
//     module index path=packages/ui/src/index.ts lines=1
//       -> ui Button Button @packages/ui/src/index.ts:1 | export ...

#include <string>
#include <utility>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner::testing {

// How a reference's symbol is shown: always after a space ("-> ui Button
// Button"), or only when there is one, named ("-> blog src::A symbol=A").
enum class SymbolText { kBare, kNamed };

inline const char* kind_text(BuildingBlockKind kind) {
  switch (kind) {
    case BuildingBlockKind::Package: return "package";
    case BuildingBlockKind::Module: return "module";
    case BuildingBlockKind::Directory: return "dir";
    default: return "other";
  }
}

inline std::string render_tree(const std::vector<BuildingBlock>& blocks, SymbolText symbols = SymbolText::kBare) {
  std::string out;
  std::vector<std::pair<const BuildingBlock*, std::size_t>> stack;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.emplace_back(&*it, 0);
  while (!stack.empty()) {
    auto [block, depth] = stack.back();
    stack.pop_back();
    std::string indent(depth * 2, ' ');
    out += indent + kind_text(block->kind) + " " + block->name + " path=" + block->path + " lines=" +
           (block->lines_of_code ? std::to_string(*block->lines_of_code) : std::string("-")) + "\n";
    for (const DependencyReference& r : block->references) {
      out += indent + "  -> " + r.target + " " + r.module_path.value_or("-");
      if (symbols == SymbolText::kBare) {
        out += " " + r.symbol;
      } else if (!r.symbol.empty()) {
        out += " symbol=" + r.symbol;
      }
      if (r.location) {
        std::string text = r.location->line_text;
        for (char& c : text) {
          if (c == '\n') c = '|';
        }
        out += " @" + r.location->file + ":" + std::to_string(r.location->line) + " | " + text;
      }
      out += "\n";
    }
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.emplace_back(&*it, depth + 1);
  }
  return out;
}

}  // namespace velkor::scanner::testing
