#include "core/comparison/workspace_diff.h"

#include <set>
#include <utility>

#include "core/cycles/module_path.h"
#include "model/block_lookup.h"
#include "model/internal_error.h"

namespace velkor::comparison {

namespace {

using BlockPointers = std::vector<const BuildingBlock*>;

// One level of the merge: the names of both snapshots at that level with
// the block each side has under the name (sorted byte-wise, each name
// once), the next name to merge, the key of the block above, and the list
// the merged level goes to. The tree is merged with a stack of these
// instead of recursion, since its depth is the workspace's folder depth;
// a level's next name waits until the whole subtree of the one before is
// merged, so the statuses are written in the order of a recursive walk.
struct Entry {
  std::string_view name;
  const BuildingBlock* before = nullptr;
  const BuildingBlock* after = nullptr;
};

struct LevelFrame {
  std::vector<Entry> entries;
  std::size_t next = 0;
  std::string prefix;
  std::vector<BuildingBlock>* out = nullptr;
};

DiffStatus status_of(bool in_before, bool in_after) {
  if (in_before && in_after) return DiffStatus::InBoth;
  return in_before ? DiffStatus::Removed : DiffStatus::New;
}

// The frame of one level; on one side a later block of a name wins (no
// '-'/'_' folding here). The output list is reserved for the whole level
// at once, so the frames below can point into its blocks.
LevelFrame level_frame(const BlockPointers& before, const BlockPointers& after, std::string prefix,
                       std::vector<BuildingBlock>* out) {
  std::map<std::string_view, Entry> by_name;
  for (const BuildingBlock* block : before) {
    Entry& entry = by_name[block->name];
    entry.name = block->name;
    entry.before = block;
  }
  for (const BuildingBlock* block : after) {
    Entry& entry = by_name[block->name];
    entry.name = block->name;
    entry.after = block;
  }
  LevelFrame frame;
  frame.entries.reserve(by_name.size());
  for (auto& [name, entry] : by_name) frame.entries.push_back(entry);
  frame.prefix = std::move(prefix);
  frame.out = out;
  out->reserve(frame.entries.size());
  return frame;
}

BlockPointers child_pointers(const BuildingBlock* block) {
  BlockPointers out;
  if (block == nullptr) return out;
  out.reserve(block->children.size());
  for (const BuildingBlock& child : block->children) out.push_back(&child);
  return out;
}

std::set<std::string> reference_targets(const BuildingBlock* block, const PackageNameMap& names) {
  std::set<std::string> targets;
  if (block == nullptr) return targets;
  for (const DependencyReference& reference : block->references) {
    targets.insert(lookup_by_normalized_name(reference, names));
  }
  return targets;
}

// The after block's references in order, then each before reference that
// equals none already merged (target, module path and symbol; the location
// is not compared).
std::vector<DependencyReference> merge_references(const BuildingBlock* before, const BuildingBlock* after) {
  std::vector<DependencyReference> merged;
  if (after != nullptr) merged = after->references;
  if (before == nullptr) return merged;
  for (const DependencyReference& reference : before->references) {
    if (!declared_dependency_list_contains(reference, merged)) merged.push_back(reference);
  }
  return merged;
}

// Merges one entry of a level: its statuses and its merged block; returns
// the frame of its children.
LevelFrame diff_block_entries(const Entry& entry, const std::string& prefix, std::vector<BuildingBlock>& out,
                              const PackageNameMap& names, WorkspaceDiff& diff) {
  const BuildingBlock* before = entry.before;
  const BuildingBlock* after = entry.after;
  expect_invariant(before != nullptr || after != nullptr,
                   "internal error: entered unreachable code: a diff entry exists in neither snapshot");
  const BuildingBlock* chosen = after != nullptr ? after : before;

  std::string key = prefix;
  if (chosen->kind != BuildingBlockKind::Group) {
    key = prefix.empty() ? std::string(entry.name) : prefix + "::" + std::string(entry.name);
    diff.block_status[key] = status_of(before != nullptr, after != nullptr);
  }

  // Unchanged edges are recorded too, as InBoth.
  const std::set<std::string> before_targets = reference_targets(before, names);
  const std::set<std::string> after_targets = reference_targets(after, names);
  for (const std::string& target : before_targets) {
    diff.edge_status[key + "=>" + target] = status_of(true, after_targets.count(target) != 0);
  }
  for (const std::string& target : after_targets) {
    if (before_targets.count(target) == 0) diff.edge_status[key + "=>" + target] = DiffStatus::New;
  }

  BuildingBlock merged(chosen->name, chosen->path, chosen->kind, chosen->language);
  merged.lines_of_code = chosen->lines_of_code;
  merged.references = merge_references(before, after);
  out.push_back(std::move(merged));
  return level_frame(child_pointers(before), child_pointers(after), std::move(key), &out.back().children);
}

BlockPointers package_blocks(const std::vector<BuildingBlock>& roots) {
  BlockPointers out;
  for (const BuildingBlock& root : roots) collect_module_blocks(root, out);
  return out;
}

}  // namespace

std::string_view diff_status_word(DiffStatus status) {
  switch (status) {
    case DiffStatus::New:
      return "new";
    case DiffStatus::Removed:
      return "removed";
    case DiffStatus::InBoth:
      break;
  }
  return "";
}

std::string_view first_segment(std::string_view key) { return key.substr(0, key.find("::")); }

std::string lookup_by_normalized_name(const DependencyReference& reference, const PackageNameMap& names) {
  auto found = names.find(underscore_form(reference.target));
  std::string target = found != names.end() ? found->second : reference.target;
  if (reference.module_path) {
    target += "::";
    target += *reference.module_path;
  }
  return target;
}

WorkspaceDiff diff_workspaces(const std::vector<BuildingBlock>& before, const std::vector<BuildingBlock>& after) {
  const BlockPointers before_packages = package_blocks(before);
  const BlockPointers after_packages = package_blocks(after);

  // Before first, so the after snapshot's spelling of a name wins.
  PackageNameMap names;
  for (const BlockPointers* side : {&before_packages, &after_packages}) {
    for (const BuildingBlock* package : *side) {
      names[underscore_form(package->name)] = package->name;
    }
  }

  WorkspaceDiff diff;
  std::vector<LevelFrame> stack;
  stack.push_back(level_frame(before_packages, after_packages, std::string(), &diff.blocks));
  while (!stack.empty()) {
    LevelFrame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const Entry& entry = frame.entries[frame.next++];
    LevelFrame children = diff_block_entries(entry, frame.prefix, *frame.out, names, diff);
    stack.push_back(std::move(children));
  }
  return diff;
}

bool has_structural_changes(const WorkspaceDiff& diff) {
  for (const auto* map : {&diff.block_status, &diff.edge_status}) {
    for (const auto& [key, status] : *map) {
      if (status != DiffStatus::InBoth) return true;
    }
  }
  return false;
}

bool has_new_entries(const WorkspaceDiff& diff) {
  for (const auto* map : {&diff.block_status, &diff.edge_status}) {
    for (const auto& [key, status] : *map) {
      if (status == DiffStatus::New) return true;
    }
  }
  return false;
}

namespace {

struct PackageEdge {
  std::string from;
  std::string to;
  DiffStatus status;
};

// Keeps the blocks whose name is in `keep`, whole; a grouping block stays
// when one of its children stays, with only those children. Runs over an
// explicit stack of the grouping blocks still to prune.
void prune_to_packages(std::vector<BuildingBlock>& blocks, const std::set<std::string>& keep) {
  // Phase one prunes top-down; phase two drops the grouping blocks left
  // empty, bottom-up, by visiting the recorded lists in reverse.
  std::vector<std::vector<BuildingBlock>*> lists{&blocks};
  for (std::size_t i = 0; i < lists.size(); ++i) {
    std::vector<BuildingBlock>& list = *lists[i];
    std::vector<BuildingBlock> kept;
    for (BuildingBlock& block : list) {
      if (block.kind != BuildingBlockKind::Group) {
        if (keep.count(block.name) != 0) kept.push_back(std::move(block));
      } else {
        kept.push_back(std::move(block));
      }
    }
    list = std::move(kept);
    for (BuildingBlock& block : list) {
      if (block.kind == BuildingBlockKind::Group) lists.push_back(&block.children);
    }
  }
  for (std::size_t i = lists.size(); i-- > 0;) {
    std::vector<BuildingBlock>& list = *lists[i];
    std::erase_if(list, [](const BuildingBlock& block) {
      return block.kind == BuildingBlockKind::Group && block.children.empty();
    });
  }
}

}  // namespace

WorkspaceDiff changed_packages_view(const WorkspaceDiff& diff) {
  std::set<std::string> touched;
  for (const auto& [key, status] : diff.block_status) {
    if (status != DiffStatus::InBoth) touched.emplace(first_segment(key));
  }
  std::vector<PackageEdge> edges;
  for (const auto& [key, status] : diff.edge_status) {
    const std::size_t arrow = key.find("=>");
    if (arrow == std::string::npos) continue;
    const std::string_view view(key);
    edges.push_back(PackageEdge{std::string(first_segment(view.substr(0, arrow))),
                                std::string(first_segment(view.substr(arrow + 2))), status});
  }
  for (const PackageEdge& edge : edges) {
    if (edge.status == DiffStatus::InBoth) continue;
    touched.insert(edge.from);
    touched.insert(edge.to);
  }
  // Neighbours are tested against the touched set, not the growing one.
  std::set<std::string> keep = touched;
  if (!touched.empty()) {
    for (const PackageEdge& edge : edges) {
      if (touched.count(edge.from) != 0) keep.insert(edge.to);
      if (touched.count(edge.to) != 0) keep.insert(edge.from);
    }
  }

  WorkspaceDiff view{diff.blocks, diff.block_status, diff.edge_status};
  prune_to_packages(view.blocks, keep);
  return view;
}

}  // namespace velkor::comparison
