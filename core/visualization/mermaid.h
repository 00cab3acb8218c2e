#pragma once
// Mermaid flowcharts of chosen blocks: one box per block, the blocks of a
// layer framed together, an arrow wherever a module of one block depends on
// a module of another, orange arrows on circular dependencies, red arrows
// that break a rule, and a one-line legend:
//
//   ```mermaid
//   flowchart LR
//     subgraph L0["ui"]
//       n0["web"]
//     end
//     n1["core"]
//     n0 --> n1
//     linkStyle 0 stroke:#d32f2f,stroke-width:2px
//   ```
//
//   Boxes: layers. Red: breaks a dependency rule.
//
// A module belongs to the block with the most segments that is a prefix of
// its path (the later one on a tie); arrows come in (source box, target
// box) order and are numbered from 0 in that order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "core/cycles/snarvel.h"
#include "core/validation/violation.h"
#include "model/building_block.h"
#include "model/language.h"
#include "model/result.h"

namespace velkor::visualization {

// More blocks than this make an unreadable diagram.
inline constexpr std::size_t kMaxDiagramBlocks = 15;

// What decides each block's layer.
struct DiagramLayerContext {
  const std::vector<BuildingBlock>* roots = nullptr;
  const ConfigFile* config = nullptr;  // null without a configuration file
  std::optional<Language> language;
};

// For each name in order: the paths `depth` levels below the block it names
// (found from the packages in tree order), or the name itself when no block
// has it; repeats dropped, first occurrence kept.
std::vector<std::string> select_diagram_blocks(const std::vector<BuildingBlock>& workspace,
                                               const std::vector<std::string>& names, std::uint64_t depth);

// Every package's and module's path, each block after all its descendants.
std::vector<std::string> collect_all_block_paths(const std::vector<BuildingBlock>& workspace);

// The diagram, or one of two error texts: too many blocks, or blocks that
// match no scanned block.
Result<std::string> render_mermaid_diagram(const std::vector<BuildingBlock>& workspace,
                                           const std::vector<std::string>& blocks, const DiagramLayerContext& context,
                                           std::span<const cycles::CircularDependency> circular_dependencies,
                                           const std::vector<validation::RuleViolation>& violations);

// Every double quote written as "#quot;", and the line breaks as "#10;"
// and "#13;", Mermaid's character codes, so that a label stays on its line.
std::string escape_mermaid_label(std::string_view text);

}  // namespace velkor::visualization
