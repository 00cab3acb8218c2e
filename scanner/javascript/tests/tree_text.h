#pragma once
// A block tree as text, one line per block and per reference, so a fixture's
// whole expected scan can be compared at once:
//   package ui path=packages/ui lines=7
//     -> react - react
//     module index path=packages/ui/src/index.ts lines=1
//       -> ui Button Button @packages/ui/src/index.ts:1 | export ...

#include <string>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner::javascript::testing {

inline const char* kind_text(BuildingBlockKind kind) {
  switch (kind) {
    case BuildingBlockKind::Package: return "package";
    case BuildingBlockKind::Module: return "module";
    case BuildingBlockKind::Directory: return "dir";
    default: return "other";
  }
}

inline void render_block(const BuildingBlock& block, int depth, std::string& out) {
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += indent + kind_text(block.kind) + " " + block.name + " path=" + block.path + " lines=" +
         (block.lines_of_code ? std::to_string(*block.lines_of_code) : std::string("-")) + "\n";
  for (const DependencyReference& r : block.references) {
    out += indent + "  -> " + r.target + " " + r.module_path.value_or("-") + " " + r.symbol;
    if (r.location) {
      std::string text = r.location->line_text;
      for (char& c : text) {
        if (c == '\n') c = '|';
      }
      out += " @" + r.location->file + ":" + std::to_string(r.location->line) + " | " + text;
    }
    out += "\n";
  }
  for (const BuildingBlock& child : block.children) render_block(child, depth + 1, out);
}

inline std::string render_tree(const std::vector<BuildingBlock>& blocks) {
  std::string out;
  for (const BuildingBlock& block : blocks) render_block(block, 0, out);
  return out;
}

}  // namespace velkor::scanner::javascript::testing
