/*
 * Merges a module into its only child where the module adds nothing of its own, changing the tree
 * in place. One test decides each merge and one loop applies it from the top down. The public
 * functions choose where that loop starts: at the given block itself, or at the children of the
 * packages found below grouping blocks.
 */
#include "core/comparison/module_chains.h"

#include <utility>

namespace velkor::comparison {

namespace {

bool absorbs_only_child(const BuildingBlock& block) {
  if (block.children.size() != 1 || !block.references.empty()) return false;
  const BuildingBlock& child = block.children.front();
  if (child.children.empty()) return false;
  return !block.lines_of_code || *block.lines_of_code == 0 || child.lines_of_code == block.lines_of_code;
}

// Both walks keep explicit stacks: the depth of a tree is the workspace's.
void collapse_in_place(BuildingBlock& top) {
  std::vector<BuildingBlock*> stack{&top};
  while (!stack.empty()) {
    BuildingBlock* block = stack.back();
    stack.pop_back();
    while (absorbs_only_child(*block)) {
      BuildingBlock child = std::move(block->children.front());
      // The joined name has to be built before the assignment below overwrites the parent, name
      // included. The child was moved out of the parent's own vector first, so the assignment does
      // not destroy its source.
      child.name = block->name + "::" + child.name;
      *block = std::move(child);
    }
    // Pointers to the children are taken after the merging of this block has ended, because a
    // merge replaces the vector they live in.
    for (BuildingBlock& child : block->children) stack.push_back(&child);
  }
}

}  // namespace

BuildingBlock collapse_single_child_blocks(BuildingBlock block) {
  collapse_in_place(block);
  return block;
}

void compact_package_children(BuildingBlock& block) {
  std::vector<BuildingBlock*> groups{&block};
  while (!groups.empty()) {
    BuildingBlock* current = groups.back();
    groups.pop_back();
    if (current->kind != BuildingBlockKind::Group) {
      for (BuildingBlock& child : current->children) collapse_in_place(child);
      continue;
    }
    for (BuildingBlock& child : current->children) groups.push_back(&child);
  }
}

std::vector<BuildingBlock> compact_module_chains(std::vector<BuildingBlock> blocks) {
  for (BuildingBlock& block : blocks) compact_package_children(block);
  return blocks;
}

}  // namespace velkor::comparison
