/*
 * Walks block trees to add up lines and to grade references. The line counts build module paths on
 * the way down and compare them with a set of member paths, while the two reference figures share
 * one depth-first walk and the same option filter as the architecture metrics. The trees are only
 * read, and the walks hold pointers into them, so the blocks must outlive each call.
 */
#include "core/metrics/figures.h"

#include <cmath>
#include <utility>

#include "core/cycles/module_path.h"
#include "model/block_lookup.h"

namespace velkor::metrics {

namespace {

// Every block below `top`, depth first, children in order.
template <typename Visit>
void for_each_below(const BuildingBlock& top, Visit&& visit) {
  // An explicit stack keeps deep trees off the call stack. Children are pushed in reverse so that
  // the first one is popped first; `top` itself is not visited.
  std::vector<const BuildingBlock*> stack;
  for (auto child = top.children.rbegin(); child != top.children.rend(); ++child) stack.push_back(&*child);
  while (!stack.empty()) {
    const BuildingBlock* block = stack.back();
    stack.pop_back();
    for (auto child = block->children.rbegin(); child != block->children.rend(); ++child) stack.push_back(&*child);
    visit(*block);
  }
}

}  // namespace

std::uint64_t module_lines_of_code(const BuildingBlock& block, std::string_view module_path,
                                   const std::set<std::string, std::less<>>& members) {
  std::uint64_t sum = 0;
  std::vector<std::pair<const BuildingBlock*, std::string>> stack{{&block, std::string(module_path)}};
  while (!stack.empty()) {
    // The entry is moved out before pop_back destroys it.
    auto [current, path] = std::move(stack.back());
    stack.pop_back();
    // Stopping at a member keeps nested members from counting twice: with both app::api and
    // app::api::v1 in the set, just the count of app::api is added.
    if (members.count(path) != 0) {
      sum += block_lines_of_code(*current);
      continue;
    }
    for (const BuildingBlock& child : current->children) stack.emplace_back(&child, path + "::" + child.name);
  }
  return sum;
}

std::uint64_t sum_module_lines_of_code(const std::vector<const BuildingBlock*>& blocks, std::uint64_t start,
                                       const std::set<std::string, std::less<>>& members) {
  for (const BuildingBlock* block : blocks) start += module_lines_of_code(*block, block->name, members);
  return start;
}

std::uint64_t snarvel_lines_of_code(const std::vector<cycles::CircularDependency>& snarvels,
                                    const std::vector<BuildingBlock>& roots) {
  // One set for all snarvels, so a module listed in several of them is still counted once.
  std::set<std::string, std::less<>> members;
  for (const cycles::CircularDependency& snarvel : snarvels) {
    const std::vector<std::string>& names = snarvel.members.empty() ? snarvel.representative_loop : snarvel.members;
    members.insert(names.begin(), names.end());
  }
  return sum_module_lines_of_code(list_packages(roots), 0, members);
}

// Only the package itself is known, so without `include_external` every
// reference to another package counts as external and is dropped.
double package_local_ratio(const BuildingBlock& package, const MetricsConfig& config) {
  // Both the plain name and its underscore_form go in, so that either spelling is known as this
  // package.
  const ModulePathSet known{package.name, underscore_form(package.name)};

  std::uint64_t total = 0, local = 0;
  for_each_below(package, [&](const BuildingBlock& block) {
    for (const DependencyReference& reference : block.references) {
      if (!architecture::reference_kept_by_options(config.include_external, config.include_tests, reference,
                                                   package.name, known)) {
        continue;
      }
      // Dropped references never reach the total. With 3 local references and 1 to another package
      // the ratio is 1 when external ones are left out, and 3 / 4 when they are included.
      ++total;
      if (reference.target == package.name ||
          classify_module_reference(reference, package.name, known) == ReferenceClass::SamePackage) {
        ++local;
      }
    }
  });
  return total == 0 ? 1 : static_cast<double>(local) / static_cast<double>(total);
}

// A 120-line module may reference 3 targets (120 / 50, rounded up): with 6
// it scores 3 / 6 x 100 = 50.
double distinct_target_score(const std::vector<BuildingBlock>& roots, const MetricsConfig& config) {
  const ModulePathSet known = module_path_set(roots);
  double score_sum = 0;
  std::uint64_t blocks = 0;
  for (const BuildingBlock& root : roots) {
    for_each_below(root, [&](const BuildingBlock& block) {
      // The views point into the references' own strings, so nothing is copied. Only the target is
      // kept: two references to one target with different symbols count once.
      std::set<std::string_view> targets;
      for (const DependencyReference& reference : block.references) {
        if (architecture::reference_kept_by_options(config.include_external, config.include_tests, reference, root.name,
                                                    known)) {
          targets.insert(reference.target);
        }
      }
      const std::uint64_t size = block.lines_of_code.value_or(100);
      // Rounds up: 50 lines allow 1 target, 51 allow 2, and a block without a count is taken as
      // 100 lines and allows 2. A block with 0 lines allows none, so a single target scores it 0.
      const std::uint64_t allowance = (size + 49) / 50;
      const std::uint64_t distinct = targets.size();
      ++blocks;
      // Testing against the allowance first also avoids dividing by zero when a block has no
      // targets.
      score_sum +=
          distinct <= allowance ? 100.0 : static_cast<double>(allowance) / static_cast<double>(distinct) * 100.0;
    });
  }
  return blocks == 0 ? 100 : score_sum / static_cast<double>(blocks);
}

std::vector<std::string> copy_layer_names(const std::vector<Layer>& layers) {
  std::vector<std::string> names;
  names.reserve(layers.size());
  for (const Layer& layer : layers) names.push_back(layer.name);
  return names;
}

bool name_maps_outside_set(const NameTable& table, const std::unordered_set<std::string>& set, std::string_view name) {
  // The table is keyed by std::string with the default hash, so the view has to become a string
  // for the lookup.
  auto entry = table.find(std::string(name));
  // An unknown name and a name mapped to no text both count as outside.
  if (entry == table.end() || !entry->second) return true;
  return set.count(*entry->second) == 0;
}

}  // namespace velkor::metrics
