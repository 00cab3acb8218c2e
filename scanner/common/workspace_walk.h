#pragma once
// The one walk over a workspace's directories that follows directory links:
// language detection and the search for nested workspaces use it.
//
// Depth first, subdirectories in path order. A link to a directory counts as
// the directory, but
//   - a link whose target lies outside the workspace root is not followed
//     (a `vendor -> ../other_project` or a link to `/` adds nothing), and
//   - every directory is entered once, by its identity, so `up -> ..` and
//     many links to one folder cannot make the walk loop or repeat work.

#include <filesystem>
#include <functional>
#include <string>

#include "model/result.h"

namespace velkor::scanner {

enum class WalkStep {
  kDescend,  // walk the directory's subdirectories too
  kSkip,     // not below this directory
};

// Called once for each directory below `start` (never for `start` itself).
// An error ends the walk and is returned.
using DirectoryVisit = std::function<Result<WalkStep>(const std::filesystem::path& dir)>;

// Walks the directories below `start`, which lies inside `root`.
Status<std::string> walk_workspace_directories(const std::filesystem::path& root, const std::filesystem::path& start,
                                               const DirectoryVisit& visit);

}  // namespace velkor::scanner
