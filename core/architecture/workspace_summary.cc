/*
 * Builds the summary text together with the view data it describes. summarize_workspace branches
 * on language roots: without them, one pass picks a view, renders it and adds hotspots, the cycle
 * count and the views list; with them, those steps run per root and the results are joined.
 * Built-in views hidden by configured ones are dropped before the lookup, so lookup and printed
 * list use the same two lists. An unknown view name fails a single-language summary at once, but
 * with several roots it fails only when no root has that view.
 */
#include "core/architecture/workspace_summary.h"

#include <algorithm>

#include "core/architecture/name_indexes.h"
#include "config/effective_config.h"
#include "core/cycles/circular_dependencies.h"
#include "core/cycles/priority.h"
#include "model/block_lookup.h"
#include "core/validation/hotspots.h"
#include "model/escaping.h"

namespace velkor::architecture {

namespace {

constexpr std::size_t kHotspotLimit = 5;
constexpr std::uint32_t kMaxModuleDepth = 4;

// True for an empty list as well, so an empty workspace is treated as one without groups.
bool all_packages(const std::vector<BuildingBlock>& blocks) {
  return std::all_of(blocks.begin(), blocks.end(),
                     [](const BuildingBlock& block) { return block.kind != BuildingBlockKind::Group; });
}

SavedView builtin_view(std::string name, std::uint32_t depth, bool cross_packages, bool local) {
  SavedView view;
  view.name = std::move(name);
  view.config.depth = depth;
  view.config.dependency_config.cross_packages = cross_packages;
  view.config.dependency_config.local = local;
  view.config.dependency_config.deduplicate_edges = false;
  view.config.dependency_config.enable_edge_propagation = true;
  return view;
}

// A missing depth counts as 0 and 9 becomes 4. The cast back loses nothing because the minimum is
// at most 4.
std::uint8_t capped_depth(std::optional<std::uint8_t> depth) {
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(depth.value_or(0), kMaxModuleDepth));
}

// A root's heading: the language's display name when the root is named
// after one ("javascript" -> "JavaScript"), else the name itself.
std::string root_heading(const std::string& name) {
  Result<Language> language = parse_language(name);
  return language.ok() ? std::string(display_name(*language)) : name;
}

// Works on the blocks, not on the chosen view, so naming a view does not narrow the hotspots or
// the cycle count.
std::string hotspots_and_cycles(const std::vector<BuildingBlock>& blocks) {
  return validation::render_hotspots(validation::collect_hotspots(blocks, kHotspotLimit)) +
         render_circular_dependency_count(blocks);
}

Result<WorkspaceSummary, WorkspaceLoadError> single_language_summary(const std::vector<BuildingBlock>& blocks,
                                                                     const ConfigFile& file,
                                                                     std::optional<Language> language,
                                                                     std::optional<std::uint8_t> depth,
                                                                     const std::optional<std::string>& view_name) {
  const EffectiveConfig config = config::effective_config_for_language(file, language);
  const std::vector<SavedView> configured = config::views_for_language(file, language);
  // Filtered before both the lookup and the list, so a built-in that shares its name with a
  // configured view is neither found nor printed.
  const std::vector<SavedView> builtins = retain_views_not_named_in(builtin_views(blocks), configured);
  auto view = architecture_view_for(blocks, config, configured, builtins, depth, view_name);
  if (!view.ok()) return Err(std::move(view).error());
  // The text reads the view, so it is finished before the view is moved into the result.
  std::string text = render_architecture_view(*view) + hotspots_and_cycles(blocks) +
                     render_views_list(configured, builtins, view_name);
  return WorkspaceSummary{std::move(view).value(), std::move(text)};
}

Result<WorkspaceSummary, WorkspaceLoadError> multi_language_summary(const std::vector<BuildingBlock>& all_blocks,
                                                                    const std::vector<const BuildingBlock*>& roots,
                                                                    const ConfigFile& file,
                                                                    std::optional<std::uint8_t> depth,
                                                                    const std::optional<std::string>& view_name) {
  std::string text = "# Architecture\n";
  std::vector<std::string> available;
  std::vector<ArchitectureView> held;
  for (const BuildingBlock* root : roots) {
    // The root's children serve as the top-level blocks, so the language root itself adds no level
    // to the depth.
    const std::vector<BuildingBlock>& blocks = root->children;
    const std::vector<SavedView>& configured = file.workspace_views(root->name);
    const std::vector<SavedView> builtins = retain_views_not_named_in(builtin_views(blocks), configured);
    const EffectiveConfig config = config::config_for_language_root(file, root->name);
    auto view = architecture_view_for(blocks, config, configured, builtins, depth, view_name);
    if (!view.ok()) {
      // A view may exist for one language and not for another, so this kind of error just skips
      // the root, with no section in the text. Any other kind ends the whole summary.
      if (view.error().kind() != WorkspaceLoadError::Kind::UnknownView) return Err(std::move(view).error());
      // The names this root does offer are saved for the error that follows if every root lacks
      // the view.
      const std::vector<std::string>& names = view.error().available();
      available.insert(available.end(), names.begin(), names.end());
      continue;
    }
    text += "\n# Workspace: " + root_heading(root->name) + "\n";
    text += render_layers_section(*view) + render_packages_section(*view);
    text += hotspots_and_cycles(blocks);
    text += render_views_list(configured, builtins, view_name);
    // Moved last, because the sections above still read the view.
    held.push_back(std::move(view).value());
  }

  // Without a name, the returned view is built once over all blocks with the merged configuration,
  // while the text above used each root's own.
  if (!view_name) {
    return WorkspaceSummary{build_architecture_view(all_blocks, file.merged_config(), capped_depth(depth)),
                            std::move(text)};
  }
  if (held.empty()) {
    // std::unique removes only neighbouring duplicates, so the names are sorted first. "Within
    // packages", offered by two roots, is then listed once.
    std::sort(available.begin(), available.end());
    available.erase(std::unique(available.begin(), available.end()), available.end());
    return Err(WorkspaceLoadError::unknown_view(*view_name, std::move(available)));
  }
  // The lists are joined in root order without merging, so an entry that occurs under two roots
  // stays twice.
  ArchitectureView combined;
  for (ArchitectureView& view : held) {
    std::move(view.layers.begin(), view.layers.end(), std::back_inserter(combined.layers));
    std::move(view.rules.begin(), view.rules.end(), std::back_inserter(combined.rules));
    std::move(view.packages.begin(), view.packages.end(), std::back_inserter(combined.packages));
    std::move(view.package_edges.begin(), view.package_edges.end(), std::back_inserter(combined.package_edges));
  }
  return WorkspaceSummary{std::move(combined), std::move(text)};
}

}  // namespace

Result<WorkspaceSummary, WorkspaceLoadError> summarize_workspace(const std::vector<BuildingBlock>& blocks,
                                                                 const ConfigFile& config,
                                                                 std::optional<Language> language,
                                                                 std::optional<std::uint8_t> depth,
                                                                 const std::optional<std::string>& view) {
  const std::vector<const BuildingBlock*> roots = language_roots(blocks);
  // The roots settle the languages here, so the language argument matters only for the call below.
  if (!roots.empty()) return multi_language_summary(blocks, roots, config, depth, view);
  return single_language_summary(blocks, config, language, depth, view);
}

std::vector<SavedView> builtin_views(const std::vector<BuildingBlock>& blocks) {
  const std::uint32_t depth = all_packages(blocks) ? 1 : 2;
  std::vector<SavedView> views;
  // With a single package there is nothing to draw between packages, so "Within packages" is then
  // the sole built-in.
  if (list_packages(blocks).size() > 1) views.push_back(builtin_view("Between packages", depth, true, false));
  views.push_back(builtin_view("Within packages", depth, false, true));
  return views;
}

Result<ArchitectureView, WorkspaceLoadError> architecture_view_for(const std::vector<BuildingBlock>& blocks,
                                                                   const EffectiveConfig& config,
                                                                   const std::vector<SavedView>& configured,
                                                                   const std::vector<SavedView>& builtins,
                                                                   std::optional<std::uint8_t> depth,
                                                                   const std::optional<std::string>& view) {
  if (!view) return build_architecture_view(blocks, config, capped_depth(depth));

  const SavedView* found = nullptr;
  // Configured views are searched first. The inner break leaves one list only; the check after it
  // keeps a built-in from replacing a configured match.
  for (const std::vector<SavedView>* list : {&configured, &builtins}) {
    for (const SavedView& candidate : *list) {
      if (view_names_equal(candidate.name, *view)) {
        found = &candidate;
        break;
      }
    }
    if (found) break;
  }
  if (!found) return Err(WorkspaceLoadError::unknown_view(*view, config::collect_view_names(configured, builtins)));

  // The view's depth counts a group above the packages as one more level,
  // so a given depth is shifted by one there; both are capped alike.
  ViewConfig settings = found->config;
  const std::uint32_t limit = all_packages(blocks) ? kMaxModuleDepth : kMaxModuleDepth + 1;
  // With a group on top, a given depth of 2 becomes 3, and 9 becomes 10 and is cut to 5. Without
  // groups, 2 stays 2 and 9 is cut to 4. The view's own depth is not shifted, because it already
  // counts the group level.
  const std::uint32_t wanted = depth ? static_cast<std::uint32_t>(*depth) + (limit == kMaxModuleDepth + 1 ? 1 : 0)
                                     : settings.depth;
  settings.depth = std::min(wanted, limit);
  return build_view_architecture(blocks, config, settings);
}

std::string render_views_list(const std::vector<SavedView>& configured, const std::vector<SavedView>& builtins,
                              const std::optional<std::string>& view) {
  std::string out = "\n## Views\n";
  auto line = [&](const SavedView& saved, bool builtin) {
    std::vector<std::string_view> tags;
    if (builtin) tags.push_back("built-in");
    // Uses the same comparison as the lookup, so the tag follows the match even when the letter
    // case differs. A chosen built-in reads "- Within packages (built-in, shown)".
    if (view && view_names_equal(saved.name, *view)) tags.push_back("shown");
    // Control characters in a name are escaped so that it cannot disturb the list's one line per
    // view.
    out += "- " + escape_control_characters(saved.name);
    if (!tags.empty()) {
      out += " (";
      for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i > 0) out += ", ";
        out += tags[i];
      }
      out += ")";
    }
    out += "\n";
  };
  for (const SavedView& saved : configured) line(saved, false);
  for (const SavedView& saved : builtins) line(saved, true);
  out += "\nPass a view name to scope this summary to one view (CLI: `--view \"<name>\"`, MCP: `view`).\n";
  return out;
}

std::string render_circular_dependency_count(const std::vector<BuildingBlock>& blocks) {
  std::vector<cycles::CircularDependency> found = cycles::find_circular_dependencies(blocks);
  cycles::rank_circular_dependencies(blocks, found);
  // An empty text lets callers append the result without a check.
  if (found.empty()) return std::string();
  return "\n## Circular dependencies\n" + std::to_string(found.size()) +
         " found. `check-circles --evidence` (MCP: `find_circular_dependencies` with `evidence`) lists the cuts, the "
         "symbols to move and every edge inside each snarvel.\n";
}

}  // namespace velkor::architecture
