#pragma once
// What a snarvel report suggests doing about each snarvel, ranked before it
// is rendered: the cuts (for snarvels of three or more members; a loop of
// two shows its one edge already) and the symbols to move (only when the
// workspace's references are at hand).

#include <vector>

#include "core/cycles/snarvel.h"
#include "core/cycles/symbol_moves.h"

namespace velkor::cycles {

struct SnarvelFixes {
  std::vector<CutSuggestion> cuts;        // as rank_snarvel_cuts ranks them
  std::vector<SymbolMove> symbol_moves;   // as collect_symbol_moves ranks them
};

// One entry per snarvel, in the order given. `index`: the workspace's
// references, or nullptr for no symbol moves.
std::vector<SnarvelFixes> rank_snarvel_fixes(const std::vector<CircularDependency>& snarvels,
                                             const SymbolIndex* index);

}  // namespace velkor::cycles
