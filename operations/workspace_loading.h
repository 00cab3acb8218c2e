#pragma once
// Loading a workspace for one tool call: read its configuration file (if
// any), scan its sources with the ignore paths of the call and of the
// configuration, and add the configuration's declared dependencies to the
// scanned tree. Every code-reading tool starts here; nothing is kept between
// calls.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/declared_dependencies.h"
#include "model/building_block.h"
#include "model/language.h"
#include "model/result.h"
#include "model/workspace_load_error.h"

namespace velkor::operations {

struct LoadedWorkspace {
  LoadedWorkspace() = default;
  LoadedWorkspace(LoadedWorkspace&&) = default;
  LoadedWorkspace& operator=(LoadedWorkspace&&) = default;
  // Frees the tree on the scan pool.
  ~LoadedWorkspace();

  // The scanned root blocks with the declared dependencies already added.
  std::vector<BuildingBlock> roots;
  // The configuration read; absent when the workspace has none.
  std::optional<ConfigFile> config;
  // The declarations that were refused, with their reasons, in file order.
  std::vector<RejectedDeclaration> declared_not_added;
};

// `language`: nothing asks for detection (the language byte 255).
// Fails with WorkspaceLoadError::config_load when a configuration file
// exists but cannot be read (nothing is scanned then), or with the scan's
// failure.
Result<LoadedWorkspace, WorkspaceLoadError> load_workspace(const std::filesystem::path& dir,
                                                           std::optional<Language> language,
                                                           std::optional<std::vector<std::string>> extra_ignore_paths);

// The scan alone: no package filter, these ignore paths, test sources
// included. The scan's failure comes back as WorkspaceLoadError::scan with
// the pipeline's text.
Result<std::vector<BuildingBlock>, WorkspaceLoadError> scan_workspace(
    const std::filesystem::path& dir, std::optional<Language> language,
    std::optional<std::vector<std::string>> ignore_paths);

}  // namespace velkor::operations
