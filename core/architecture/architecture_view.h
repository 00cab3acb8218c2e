#pragma once
// The architecture summary: the configured layers with the packages they
// hold, the allowed dependencies, every package with its module tree, and
// the dependencies between packages and between modules, as one value and
// as compact Markdown.
//
// Two ways in: the whole configuration at a chosen module depth
// (build_architecture_view), or a saved view's settings
// (build_view_architecture), which may also narrow the top-level blocks by
// name, line count and deselected nodes. Both end in
// architecture_view_from_filter. Nothing here fails: empty inputs give
// empty lists, and the renderers then write only the headings whose lists
// are not empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/architecture/view_edges.h"
#include "config/config_file.h"
#include "model/block_lookup.h"
#include "model/building_block.h"

namespace velkor::architecture {

struct LayerView {
  std::string name;
  // The view's packages named by a one-segment workspace path of the
  // layer, ascending byte order.
  std::vector<std::string> paths;
  std::optional<std::string> description;

  bool operator==(const LayerView&) const = default;
};

struct PackageSummary {
  std::optional<std::uint64_t> lines_of_code;  // the package block's own count
  std::string name;
  std::vector<ModuleView> modules;             // segment order
  std::vector<ModuleEdge> module_edges;        // empty unless the view keeps local edges
  std::optional<std::string> layer;            // layer_of_package

  bool operator==(const PackageSummary&) const = default;
};

struct ArchitectureView {
  std::vector<LayerView> layers;            // configuration order
  std::vector<RuleView> rules;              // configuration order
  std::vector<PackageSummary> packages;     // by name, byte order; equal names in tree order
  std::vector<PackageEdge> package_edges;   // by from, then to

  bool operator==(const ArchitectureView&) const = default;
};

// The whole configuration over every top-level block; `depth` module
// levels below each package (0: packages only); package and module edges on.
ArchitectureView build_architecture_view(const std::vector<BuildingBlock>& blocks, const EffectiveConfig& config,
                                         std::uint8_t depth);

// A saved view's settings, its depth already set by the caller. With a
// group among the top-level blocks the depth counts the group as one level,
// so the module depth is one less.
ArchitectureView build_view_architecture(const std::vector<BuildingBlock>& blocks, const EffectiveConfig& config,
                                         const ViewConfig& view);

ArchitectureView architecture_view_from_filter(const std::vector<BuildingBlock>& blocks,
                                               const EffectiveConfig& config, const ViewFilter& filter);

// The copy of a top-level block that survives the filter's deselected node
// paths, or nothing. A package goes with a deselected path [its name]; a
// group with [ws:<its name>], or when none of its children stays.
std::optional<BuildingBlock> filter_block_for_view(const ViewFilter& filter, const BuildingBlock& block);

// One summary per package block, in the given order; module edges are
// dropped unless `filter.local` is on.
std::vector<PackageSummary> collect_package_summaries(const std::vector<const BuildingBlock*>& packages,
                                                      const ViewFilter& filter, const ModulePathSet& names,
                                                      const std::vector<Layer>& layers);

std::vector<RuleView> collect_rule_views(const std::vector<DependencyRule>& rules);

// "# Architecture\n" followed by the two sections below.
std::string render_architecture_view(const ArchitectureView& view);
// "## Layers" and "## Allowed dependencies".
std::string render_layers_section(const ArchitectureView& view);
// "## Packages", "## Package dependencies" and "## Module dependencies".
std::string render_packages_section(const ArchitectureView& view);

}  // namespace velkor::architecture
