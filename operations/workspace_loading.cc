/*
 * Turns a directory into a scanned block tree together with its configuration. load_workspace
 * reads the configuration first, since its ignore paths shape the scan, then scans through
 * scan_workspace and adds the declared dependencies to the result. scan_workspace also works
 * alone, for callers that bring their own ignore paths.
 */
#include "operations/workspace_loading.h"

#include <utility>

#include "config/config_load.h"
#include "config/effective_config.h"
#include "scanner/common/parallel.h"
#include "scanner/pipeline/scan_entry.h"

namespace velkor::operations {

// A moved-from workspace has an empty `roots`, so returning one by value releases the tree only
// once, from its last owner.
LoadedWorkspace::~LoadedWorkspace() { scanner::release_blocks_in_parallel(std::move(roots)); }

Result<std::vector<BuildingBlock>, WorkspaceLoadError> scan_workspace(
    const std::filesystem::path& dir, std::optional<Language> language,
    std::optional<std::vector<std::string>> ignore_paths) {
  scanner::ScanOptions options;
  options.ignore_paths = std::move(ignore_paths);
  options.include_tests = true;
  // A given language goes straight to its scanner; without one the pipeline detects what the
  // directory holds.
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
  // Null when the workspace has no configuration; otherwise it points into `config`.
  const ConfigFile* config_file = config.value() ? &*config.value() : nullptr;

  std::optional<std::vector<std::string>> ignore = config::merge_ignore_paths(extra_ignore_paths, config_file);
  Result<std::vector<BuildingBlock>, WorkspaceLoadError> roots = scan_workspace(dir, language, std::move(ignore));
  if (!roots.ok()) return Err(std::move(roots).error());

  LoadedWorkspace loaded;
  loaded.roots = std::move(roots).value();
  loaded.declared_not_added = config::apply_config_declared_dependencies(loaded.roots, dir, config_file);
  // Moved only now, because `config_file` points into it and was still needed to add the
  // declarations.
  loaded.config = std::move(config).value();
  return loaded;
}

}  // namespace velkor::operations
