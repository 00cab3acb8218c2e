/*
 * Walks the blocks below each workspace root with an explicit stack and tallies their references.
 * count_package_references keeps a separate tally for each root, while package_fan_figures pools
 * all roots into averages per node path. References held by a root itself are counted by neither,
 * since both walks start at its children.
 */
#include "core/visualization/package_figures.h"

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/architecture/reference_filter.h"
#include "model/block_lookup.h"

namespace velkor::visualization {

PackageReferenceTable count_package_references(const std::vector<BuildingBlock>& workspace) {
  const ModulePathSet packages = module_path_set(workspace);
  PackageReferenceTable table;
  for (const BuildingBlock& root : workspace) {
    std::map<std::string, std::uint64_t> counts;
    std::vector<const BuildingBlock*> stack;
    for (const BuildingBlock& child : root.children) stack.push_back(&child);
    while (!stack.empty()) {
      const BuildingBlock* block = stack.back();
      stack.pop_back();
      for (const DependencyReference& reference : block->references) {
        // A reference is judged against the root's name, however deep the block lies. Every class
        // other than SamePackage is counted.
        if (classify_module_reference(reference, root.name, packages) == ReferenceClass::SamePackage) continue;
        ++counts[reference.target];
      }
      for (const BuildingBlock& child : block->children) stack.push_back(&child);
    }
    // A root without children still gets an entry, with an empty map.
    table.insert_or_assign(root.name, std::move(counts));
  }
  return table;
}

FanFigures package_fan_figures(const std::vector<BuildingBlock>& workspace, const FanFigureOptions& options) {
  const ModulePathSet packages = module_path_set(workspace);
  // Keyed by path, so its size is the node count that the means divide by.
  std::unordered_map<std::string, std::uint64_t> fan_out;  // node path -> distinct targets
  std::uint64_t fan_in_total = 0;                          // every kept reference counts once
  struct Visit {
    const BuildingBlock* block;
    std::string path;
  };
  for (const BuildingBlock& root : workspace) {
    // Depth first in child order: of two nodes with one path the later
    // one's fan-out is kept.
    std::vector<Visit> stack;
    for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) {
      stack.push_back({&*it, root.name + "::" + it->name});
    }
    while (!stack.empty()) {
      Visit visit = std::move(stack.back());
      stack.pop_back();
      // The views point into reference strings owned by the workspace, so they stay valid while
      // visit is moved from.
      std::unordered_set<std::string_view> targets;
      for (const DependencyReference& reference : visit.block->references) {
        if (!architecture::reference_kept_by_options(options.include_external, options.include_tests, reference,
                                                     root.name, packages)) {
          continue;
        }
        targets.insert(reference.target);
        // Repeated targets raise this total but not the set: references to x, x and y add 3 here
        // and leave 2 distinct targets.
        ++fan_in_total;
      }
      const std::vector<BuildingBlock>& children = visit.block->children;
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        stack.push_back({&*it, visit.path + "::" + it->name});
      }
      // Must come after the children are stacked, because their paths are built from visit.path,
      // which is moved away here.
      fan_out.insert_or_assign(std::move(visit.path), targets.size());
    }
  }
  // N counts distinct node paths: a workspace whose roots have no children
  // has no nodes and all figures 0.
  FanFigures figures;
  // Also keeps the divisions below from dividing by zero.
  if (fan_out.empty()) return figures;
  std::uint64_t fan_out_total = 0;
  for (const auto& [path, count] : fan_out) fan_out_total += count;
  const double nodes = static_cast<double>(fan_out.size());
  figures.mean_references = static_cast<double>(fan_in_total) / nodes;
  figures.mean_distinct_targets = static_cast<double>(fan_out_total) / nodes;
  // Two nodes, one with references to x, x and y and one with none, give means of 3/2 = 1.5 and
  // 2/2 = 1, so a ratio of 1.5. Distinct targets can be 0 while references are not, when a later
  // node without references replaces an earlier one of the same path.
  figures.fan_ratio = figures.mean_distinct_targets == 0 ? figures.mean_references
                                                         : figures.mean_references / figures.mean_distinct_targets;
  return figures;
}

}  // namespace velkor::visualization
