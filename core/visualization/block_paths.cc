/*
 * Walks a block tree with an explicit stack, either to find the block at a module path or to list
 * the paths at a given depth. Each stack entry carries its full path, so nothing has to be rebuilt
 * from parents.
 */
#include "core/visualization/block_paths.h"

#include "core/cycles/module_path.h"

namespace velkor::visualization {

std::optional<FoundBlock> find_block_by_module_path(const BuildingBlock& block, std::string path,
                                                    std::string_view wanted) {
  std::vector<FoundBlock> stack;
  stack.push_back({&block, std::move(path)});
  while (!stack.empty()) {
    FoundBlock visit = std::move(stack.back());
    stack.pop_back();
    // A branch whose path does not lead towards `wanted` is cut here.
    if (!cycles::module_path_has_prefix(wanted, visit.path)) continue;
    // Each path being a prefix of the other means they have the same segments. The result points
    // into the caller's tree and is valid only while that tree stays unchanged.
    if (cycles::module_path_has_prefix(visit.path, wanted)) return visit;
    const std::vector<BuildingBlock>& children = visit.block->children;
    // Pushed in reverse so that the first child is popped first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      stack.push_back({&*it, visit.path + "::" + it->name});
    }
  }
  return std::nullopt;
}

void collect_block_paths_to_depth(const BuildingBlock& block, std::string path, std::uint64_t depth,
                                  std::vector<std::string>& out) {
  struct Visit {
    const BuildingBlock* block;
    std::string path;
    std::uint64_t depth;
  };
  std::vector<Visit> stack;
  stack.push_back({&block, std::move(path), depth});
  while (!stack.empty()) {
    Visit visit = std::move(stack.back());
    stack.pop_back();
    const std::vector<BuildingBlock>& children = visit.block->children;
    // Depth 0 stops here, so the subtraction below cannot wrap around. With depth 1, app with
    // children ui and core gives app::ui and app::core.
    if (visit.depth == 0 || children.empty()) {
      out.push_back(std::move(visit.path));
      continue;
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      stack.push_back({&*it, visit.path + "::" + it->name, visit.depth - 1});
    }
  }
}

}  // namespace velkor::visualization
