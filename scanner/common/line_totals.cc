/*
 * Adds up line counts by keeping a stack of sibling lists still to visit; it holds pointers into
 * the caller's tree, which must stay unchanged during the walk.
 */
#include "scanner/common/line_totals.h"

namespace velkor::scanner {

std::uint64_t total_line_count(const std::vector<BuildingBlock>& blocks) {
  std::uint64_t sum = 0;
  std::vector<const std::vector<BuildingBlock>*> pending = {&blocks};
  while (!pending.empty()) {
    const std::vector<BuildingBlock>* list = pending.back();
    pending.pop_back();
    for (const BuildingBlock& block : *list) {
      if (!block.children.empty()) {
        pending.push_back(&block.children);
      } else {
        sum += block.lines_of_code.value_or(0);
      }
    }
  }
  return sum;
}

}  // namespace velkor::scanner
