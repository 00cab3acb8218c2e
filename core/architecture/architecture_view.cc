/*
 * Turns a tree of building blocks and the effective configuration into an ArchitectureView, and
 * renders such a view as Markdown. Both builders end in architecture_view_from_filter: one passes
 * the tree as it is, the other first cuts a copy down by the selection, line bounds and deselected
 * nodes of a saved view. Layers, rules, package summaries and edges are gathered there, so
 * packages cut earlier reach none of them. The renderers read nothing but the finished view, so
 * whatever the text should show has to be in it. Nothing is kept between calls, and the input tree
 * is never changed.
 */
#include "core/architecture/architecture_view.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "model/escaping.h"

namespace velkor::architecture {

namespace {

bool is_package(const BuildingBlock& block) { return block.kind != BuildingBlockKind::Group; }

// The result points at blocks instead of copying them, so the vector passed in must outlive it and
// stay unmodified.
std::vector<const BuildingBlock*> packages_of(const std::vector<BuildingBlock>& blocks) {
  std::vector<const BuildingBlock*> out;
  for (const BuildingBlock& block : blocks) collect_module_blocks(block, out);
  return out;
}

LayerView layer_view(const Layer& layer, const std::vector<const BuildingBlock*>& packages) {
  LayerView view{layer.name, {}, layer.description};
  for (const BuildingBlock* package : packages) {
    // Only a path of exactly one segment can name a package: [web] matches the package web, while
    // [apps, web] matches nothing here.
    bool named = std::any_of(layer.workspace_paths.begin(), layer.workspace_paths.end(), [&](const ModulePath& path) {
      return path.size() == 1 && path[0] == package->name;
    });
    if (named) view.paths.push_back(package->name);
  }
  // Matches arrive in tree order; sorting makes the list independent of how the workspace is laid
  // out.
  std::stable_sort(view.paths.begin(), view.paths.end());
  return view;
}

// The line-count bounds of a saved view; a block without a count counts 0.
struct LocBounds {
  // Both bounds are inclusive and an absent one is open. With min 100 and max 500, blocks of 100
  // and 500 lines pass and one of 501 fails. A block without a count passes a lone max but fails
  // any min above 0.
  std::optional<std::uint32_t> min;
  std::optional<std::uint32_t> max;

  bool active() const { return min || max; }
  bool pass(const BuildingBlock& block) const {
    const std::uint64_t lines = block.lines_of_code.value_or(0);
    return (!min || lines >= *min) && (!max || lines <= *max);
  }
};

// Removes, at every depth below `block`, the children that fail the bounds,
// each with its whole subtree.
void prune_by_lines(BuildingBlock& block, const LocBounds& bounds) {
  // The block itself is not tested; the caller has already decided on it. An explicit stack
  // replaces recursion.
  std::vector<BuildingBlock*> stack{&block};
  while (!stack.empty()) {
    BuildingBlock* current = stack.back();
    stack.pop_back();
    // Erasing must come before the push below: it shifts the remaining children, which would leave
    // pointers already on the stack aimed at the wrong elements. Afterwards this vector is not
    // touched again, so the pointers stay valid.
    std::erase_if(current->children, [&](const BuildingBlock& child) { return !bounds.pass(child); });
    for (BuildingBlock& child : current->children) stack.push_back(&child);
  }
}

// The top-level selection of a saved view: names and line-count bounds.
std::vector<BuildingBlock> select_top_level(const std::vector<BuildingBlock>& blocks, const ViewConfig& view) {
  const LocBounds bounds{view.min_loc, view.max_loc};
  auto passes = [&](const BuildingBlock& block) {
    // An empty selection means no restriction by name, not that nothing is selected.
    if (!view.selected_packages.empty() &&
        std::find(view.selected_packages.begin(), view.selected_packages.end(), block.name) ==
            view.selected_packages.end()) {
      return false;
    }
    return !bounds.active() || bounds.pass(block);
  };
  std::vector<BuildingBlock> out;
  for (const BuildingBlock& block : blocks) {
    if (is_package(block)) {
      if (!passes(block)) continue;
      BuildingBlock copy = block;
      if (bounds.active()) prune_by_lines(copy, bounds);
      out.push_back(std::move(copy));
      continue;
    }
    // A group is never tested itself, only its direct children are. It is copied whole and then
    // emptied so that its other fields survive while the children are picked again.
    BuildingBlock group = block;
    group.children.clear();
    for (const BuildingBlock& child : block.children) {
      if (!passes(child)) continue;
      BuildingBlock copy = child;
      if (bounds.active()) prune_by_lines(copy, bounds);
      group.children.push_back(std::move(copy));
    }
    // A group left with no children disappears, including one that had none to begin with.
    if (!group.children.empty()) out.push_back(std::move(group));
  }
  return out;
}

// An empty node path matches every id, so a single one drops everything. Paths of two or more
// segments never match here.
bool drops_node(const ViewFilter& filter, std::string_view id) {
  return std::any_of(filter.deselected_nodes.begin(), filter.deselected_nodes.end(),
                     [&](const NodePath& node) { return node.empty() || (node.size() == 1 && node[0] == id); });
}

// "- from → a, b\n" per run of edges with one from, runs in the order their
// from first occurs; `label` goes in front of the from. The names come from
// the workspace and are shown with their control characters escaped.
template <typename Edge>
void append_grouped_edges(std::string& out, const std::vector<Edge>& edges, std::string_view label) {
  std::vector<std::string_view> order;
  std::vector<std::vector<std::string_view>> targets;
  std::unordered_map<std::string_view, std::size_t> position;
  for (const Edge& edge : edges) {
    // order.size() is the index the new entry is about to take, so order and targets must grow
    // together. Edges a→b, c→d, a→e give "a → b, e" and then "c → d"; repeated targets are kept.
    // The views point into edges, which must stay alive.
    auto [at, fresh] = position.try_emplace(edge.from, order.size());
    if (fresh) {
      order.push_back(edge.from);
      targets.emplace_back();
    }
    targets[at->second].push_back(edge.to);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    out += "- ";
    // The label goes out as given, so a caller that builds it from a name has to escape it first.
    out += label;
    out += escape_control_characters(order[i]);
    out += " → ";
    for (std::size_t t = 0; t < targets[i].size(); ++t) {
      if (t > 0) out += ", ";
      out += escape_control_characters(targets[i][t]);
    }
    out += "\n";
  }
}

}  // namespace

ArchitectureView build_architecture_view(const std::vector<BuildingBlock>& blocks, const EffectiveConfig& config,
                                         std::uint8_t depth) {
  ViewFilter filter;
  filter.depth = depth;
  filter.cross_packages = true;
  filter.local = true;
  return architecture_view_from_filter(blocks, config, filter);
}

ArchitectureView build_view_architecture(const std::vector<BuildingBlock>& blocks, const EffectiveConfig& config,
                                         const ViewConfig& view) {
  // Judged on the unfiltered blocks, so the selection cannot change how depth is read. It also
  // holds for an empty list.
  const bool all_packages = std::all_of(blocks.begin(), blocks.end(), is_package);
  ViewFilter filter;
  // With a group at the top, one level of the saved depth is spent on the groups: 3 becomes 2. 0
  // stays 0 instead of dropping below zero.
  filter.depth = all_packages ? view.depth : (view.depth == 0 ? 0 : view.depth - 1);
  if (view.deselected_nodes) filter.deselected_nodes = *view.deselected_nodes;
  if (view.expanded_nodes) filter.expanded_nodes.insert(view.expanded_nodes->begin(), view.expanded_nodes->end());
  filter.cross_packages = view.dependency_config.cross_packages;
  filter.local = view.dependency_config.local;

  std::vector<BuildingBlock> kept;
  for (const BuildingBlock& block : select_top_level(blocks, view)) {
    if (std::optional<BuildingBlock> survivor = filter_block_for_view(filter, block)) {
      kept.push_back(std::move(*survivor));
    }
  }
  return architecture_view_from_filter(kept, config, filter);
}

ArchitectureView architecture_view_from_filter(const std::vector<BuildingBlock>& blocks,
                                               const EffectiveConfig& config, const ViewFilter& filter) {
  const std::vector<const BuildingBlock*> packages = packages_of(blocks);
  ArchitectureView view;
  view.layers.reserve(config.layers.size());
  for (const Layer& layer : config.layers) view.layers.push_back(layer_view(layer, packages));
  view.rules = collect_rule_views(config.rules);
  view.packages = collect_package_summaries(packages, filter, module_path_set(blocks), config.layers);
  // The sort is stable, so packages with equal names keep their tree order.
  std::stable_sort(view.packages.begin(), view.packages.end(),
                   [](const PackageSummary& a, const PackageSummary& b) { return a.name < b.name; });
  if (filter.cross_packages) view.package_edges = collect_package_edges(blocks);
  return view;
}

// Yields a reduced copy of the block, or nullopt when the block, or every child of a group, is
// deselected.
std::optional<BuildingBlock> filter_block_for_view(const ViewFilter& filter, const BuildingBlock& block) {
  if (is_package(block)) {
    if (drops_node(filter, block.name)) return std::nullopt;
    return block;
  }
  // Groups are addressed with a "ws:" prefix, so deselecting "ws:apps" drops the group apps but
  // not a package named apps. Children are matched by their bare name.
  if (drops_node(filter, "ws:" + block.name)) return std::nullopt;
  BuildingBlock copy = block;
  std::erase_if(copy.children, [&](const BuildingBlock& child) { return drops_node(filter, child.name); });
  if (copy.children.empty()) return std::nullopt;
  return copy;
}

std::vector<PackageSummary> collect_package_summaries(const std::vector<const BuildingBlock*>& packages,
                                                      const ViewFilter& filter, const ModulePathSet& names,
                                                      const std::vector<Layer>& layers) {
  std::vector<PackageSummary> out;
  out.reserve(packages.size());
  for (const BuildingBlock* package : packages) {
    PackageModuleView modules = build_package_module_view(*package, filter, names);
    // Switching local edges off removes the edges only; the modules are still listed.
    if (!filter.local) modules.module_edges.clear();
    out.push_back(PackageSummary{package->lines_of_code, package->name, std::move(modules.modules),
                                 std::move(modules.module_edges), layer_of_package(package->name, layers)});
  }
  return out;
}

std::vector<RuleView> collect_rule_views(const std::vector<DependencyRule>& rules) {
  std::vector<RuleView> out;
  out.reserve(rules.size());
  for (const DependencyRule& rule : rules) out.push_back(rule_selector_text(rule));
  return out;
}

// Each section starts with its own blank line and is empty when it has nothing to show, so an
// empty view renders as the title alone.
std::string render_architecture_view(const ArchitectureView& view) {
  return "# Architecture\n" + render_layers_section(view) + render_packages_section(view);
}

std::string render_layers_section(const ArchitectureView& view) {
  std::string out;
  if (!view.layers.empty()) {
    out += "\n## Layers\n";
    for (const LayerView& layer : view.layers) {
      out += "- **" + escape_control_characters(layer.name) + "**";
      if (layer.description) out += " — " + escape_control_characters(*layer.description);
      out += "\n";
      if (!layer.paths.empty()) {
        out += "  - ";
        for (std::size_t i = 0; i < layer.paths.size(); ++i) {
          if (i > 0) out += ", ";
          out += escape_control_characters(layer.paths[i]);
        }
        out += "\n";
      }
    }
  }
  if (!view.rules.empty()) {
    out += "\n## Allowed dependencies\n";
    for (const RuleView& rule : view.rules) {
      out += "- " + escape_control_characters(rule.from) + " → " + escape_control_characters(rule.to);
      if (rule.description) out += " — " + escape_control_characters(*rule.description);
      out += "\n";
    }
  }
  return out;
}

std::string render_packages_section(const ArchitectureView& view) {
  std::string out;
  if (!view.packages.empty()) {
    out += "\n## Packages\n";
    for (const PackageSummary& package : view.packages) {
      out += "- " + escape_control_characters(package.name);
      if (package.layer && package.lines_of_code) {
        out +=
            " (" + escape_control_characters(*package.layer) + ", " + std::to_string(*package.lines_of_code) + " LOC)";
      } else if (package.layer) {
        out += " (" + escape_control_characters(*package.layer) + ")";
      } else if (package.lines_of_code) {
        out += " (" + std::to_string(*package.lines_of_code) + " LOC)";
      }
      out += "\n";
      for (const ModuleView& module : package.modules) {
        // Two spaces per segment; the line names the last segment only.
        std::size_t segments = 1;
        // Offset of the last segment. For "api::http::server" the separators are found at 3 and 9,
        // giving 3 segments and last 11: six spaces, then "server". A path without "::" gets two
        // spaces, which nests it under its package.
        std::size_t last = 0;
        for (std::size_t at = module.path.find("::"); at != std::string::npos; at = module.path.find("::", at + 2)) {
          ++segments;
          last = at + 2;
        }
        out.append(2 * segments, ' ');
        out += "- ";
        out += escape_control_characters(std::string_view(module.path).substr(last));
        if (module.lines_of_code) out += " (" + std::to_string(*module.lines_of_code) + " LOC)";
        out += "\n";
      }
    }
  }
  if (!view.package_edges.empty()) {
    out += "\n## Package dependencies\n";
    append_grouped_edges(out, view.package_edges, "");
  }
  // The package name is put before module edges only when two or more packages have some: "- web:
  // api → db" instead of "- api → db". With one such package the prefix would tell nothing apart.
  const std::size_t with_edges = static_cast<std::size_t>(std::count_if(
      view.packages.begin(), view.packages.end(), [](const PackageSummary& p) { return !p.module_edges.empty(); }));
  if (with_edges > 0) {
    out += "\n## Module dependencies\n";
    for (const PackageSummary& package : view.packages) {
      if (package.module_edges.empty()) continue;
      append_grouped_edges(out, package.module_edges,
                           with_edges >= 2 ? escape_control_characters(package.name) + ": " : std::string());
    }
  }
  return out;
}

}  // namespace velkor::architecture
