#pragma once
// The walk filter of C# sources: build output folders are left out.

#include <filesystem>

#include "scanner/common/dir_walk.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::csharp {

// The filter of a walk of one project folder: drops the project's own
// build output (a "bin" or "obj" folder below `project_dir`; the folders
// above it do not count, so a checkout under ~/bin keeps its sources),
// folders with a skipped name below the project, and the workspace's
// ignore paths, matched below `workspace_root`.
WalkFilter walk_csharp_sources_not_ignored(std::filesystem::path project_dir, std::filesystem::path workspace_root,
                                           const ScanOptions* options);
// True when any component of the path is exactly "bin" or "obj".
bool has_bin_or_obj_component(const std::filesystem::path& path);

}  // namespace velkor::scanner::csharp
