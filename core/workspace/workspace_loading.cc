#include "core/workspace/workspace_loading.h"

#include <utility>

#include "core/config/config_load.h"
#include "core/config/effective_config.h"
#include "scanner/pipeline/scan_entry.h"

namespace velkor::workspace {

Result<std::vector<BuildingBlock>, WorkspaceLoadError> scan_workspace(
    const std::filesystem::path& dir, std::optional<Language> language,
    std::optional<std::vector<std::string>> ignore_paths) {
  scanner::ScanOptions options;
  options.ignore_paths = std::move(ignore_paths);
  options.include_tests = true;
  scanner::ScanResult scanned = language ? scanner::scan_with_language(dir, *language, options)
                                         : scanner::scan_detected_workspace(dir, options);
  if (!scanned.ok()) return Err(WorkspaceLoadError::scan(std::move(scanned).error()));
  return std::move(scanned).value();
}

Result<LoadedWorkspace, WorkspaceLoadError> load_workspace(const std::filesystem::path& dir,
                                                           std::optional<Language> language,
                                                           std::optional<std::vector<std::string>> extra_ignore_paths) {
  auto config = config::load_workspace_config(dir);
  if (!config.ok()) return Err(WorkspaceLoadError::config_load(config.error().display()));
  const ConfigFile* config_file = config.value() ? &*config.value() : nullptr;

  std::optional<std::vector<std::string>> ignore = config::merge_ignore_paths(extra_ignore_paths, config_file);
  Result<std::vector<BuildingBlock>, WorkspaceLoadError> roots = scan_workspace(dir, language, std::move(ignore));
  if (!roots.ok()) return Err(std::move(roots).error());

  LoadedWorkspace loaded;
  loaded.roots = std::move(roots).value();
  loaded.declared_not_added = config::apply_config_declared_dependencies(loaded.roots, dir, config_file);
  loaded.config = std::move(config).value();
  return loaded;
}

std::vector<std::string> collect_view_names(const std::vector<SavedView>& first, const std::vector<SavedView>& second) {
  std::vector<std::string> names;
  names.reserve(first.size() + second.size());
  for (const SavedView& view : first) names.push_back(view.name);
  for (const SavedView& view : second) names.push_back(view.name);
  return names;
}

std::vector<SavedView> views_for_language(const ConfigFile& config, std::optional<Language> language) {
  if (!language || !config.views.empty()) return config.views;
  auto entry = config.workspaces.find(std::string(config_key(*language)));
  if (entry == config.workspaces.end()) return {};
  return entry->second.views;
}

}  // namespace velkor::workspace
