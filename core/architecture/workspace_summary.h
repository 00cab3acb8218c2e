#pragma once
// The answer of `architecture`: the architecture summary of a workspace
// (or of one saved view), its hotspots, the number of circular
// dependencies and the views that can scope it. A workspace of several
// languages gets one section per language.
//
// Two views are always on offer besides the configured ones: "Between
// packages" (only with two or more packages) and "Within packages". A
// configured view of the same name, in any letter case, hides a built-in.
//
// The depth counts module levels below the packages and is capped at 4:
// depth 2 shows shop::cart::totals, whether or not a view is named.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/architecture/architecture_view.h"
#include "config/config_file.h"
#include "model/building_block.h"
#include "model/language.h"
#include "model/result.h"
#include "model/workspace_load_error.h"

namespace velkor::architecture {

struct WorkspaceSummary {
  ArchitectureView view;  // what the text describes
  std::string text;
};

// The summary of a loaded workspace; `config` is the configuration file as
// read (an empty one when the workspace has none).
Result<WorkspaceSummary, WorkspaceLoadError> summarize_workspace(const std::vector<BuildingBlock>& blocks,
                                                                 const ConfigFile& config,
                                                                 std::optional<Language> language,
                                                                 std::optional<std::uint8_t> depth,
                                                                 const std::optional<std::string>& view);

// "Between packages" (more than one package) and "Within packages", with
// depth 1, or 2 when a top-level block is a group.
std::vector<SavedView> builtin_views(const std::vector<BuildingBlock>& blocks);

// The summary's view: without a name the whole configuration at
// min(depth, 4); with a name the first configured, then built-in, view of
// that name, its depth replaced by the given one.
Result<ArchitectureView, WorkspaceLoadError> architecture_view_for(const std::vector<BuildingBlock>& blocks,
                                                                   const EffectiveConfig& config,
                                                                   const std::vector<SavedView>& configured,
                                                                   const std::vector<SavedView>& builtins,
                                                                   std::optional<std::uint8_t> depth,
                                                                   const std::optional<std::string>& view);

// "## Views": configured views, then built-ins, tagged "built-in" and
// "shown" where that applies, and how to pass a view name.
std::string render_views_list(const std::vector<SavedView>& configured, const std::vector<SavedView>& builtins,
                              const std::optional<std::string>& view);

// "## Circular dependencies" with their number; empty when there are none.
std::string render_circular_dependency_count(const std::vector<BuildingBlock>& blocks);

}  // namespace velkor::architecture
