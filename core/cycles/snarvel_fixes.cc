/*
 * Runs the cut ranking and the symbol search per snarvel and stores both results under the
 * snarvel's index.
 */
#include "core/cycles/snarvel_fixes.h"

#include "core/cycles/cut_ranking.h"

namespace velkor::cycles {

std::vector<SnarvelFixes> rank_snarvel_fixes(const std::vector<CircularDependency>& snarvels,
                                             const SymbolIndex* index) {
  // Sized up front, so a skipped step leaves its list empty.
  std::vector<SnarvelFixes> fixes(snarvels.size());
  for (std::size_t i = 0; i < snarvels.size(); ++i) {
    if (snarvels[i].members.size() >= 3) fixes[i].cuts = rank_snarvel_cuts(snarvels[i]);
    if (index != nullptr) fixes[i].symbol_moves = collect_symbol_moves(snarvels[i], *index);
  }
  return fixes;
}

}  // namespace velkor::cycles
