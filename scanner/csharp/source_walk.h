#pragma once
// The walk filter of C# sources: build output folders are left out.

#include <filesystem>

#include "scanner/common/dir_walk.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::csharp {

// Drops paths with a "bin" or "obj" component, then as
// walk_entries_not_ignored_opts.
WalkFilter walk_csharp_sources_not_ignored(std::filesystem::path root, const ScanOptions* options);
// True when any component of the whole path is exactly "bin" or "obj".
bool has_bin_or_obj_component(const std::filesystem::path& path);

}  // namespace velkor::scanner::csharp
