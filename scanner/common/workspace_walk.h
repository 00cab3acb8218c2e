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
//
// A visit comes in two parts. `look(dir)` reads what the decision needs from
// the disk; it runs on the scan pool for all subdirectories of a directory at
// once, since a workspace's package directories are many siblings, each
// probed with a few dozen system calls. `visit(dir, look)` then decides, in
// walk order. `look` may also run for a directory the walk does not visit
// (one reached a second time through a link, or a sibling after the visit
// that ended the walk with an error), so it must change nothing but its
// result.

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "files/workspace_file.h"
#include "model/result.h"
#include "scanner/common/dir_identity.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"

namespace velkor::scanner {

enum class WalkStep {
  kDescend,  // walk the directory's subdirectories too
  kSkip,     // not below this directory
};

namespace detail {

// False for a link whose target lies outside the workspace.
bool may_enter_directory(const std::filesystem::path& dir, const files::WorkspaceRoot& root);

}  // namespace detail

// Walks the directories below `start`, which lies inside `root`, calling
// `visit` once for each directory below `start` (never for `start` itself).
// An error ends the walk and is returned.
//   list:  std::vector<std::filesystem::path>(const std::filesystem::path& dir),
//          the subdirectories of `dir` in path order, as list_subdirectories()
//          gives them (a caller that has listed them already hands them on)
//   look:  L(const std::filesystem::path& dir)
//   visit: Result<WalkStep>(const std::filesystem::path& dir, L& look)
template <typename List, typename Look, typename Visit>
Status<std::string> walk_workspace_directories(const std::filesystem::path& root,
                                               const std::filesystem::path& start, const List& list,
                                               const Look& look, const Visit& visit) {
  namespace fs = std::filesystem;
  using Looked = std::invoke_result_t<const Look&, const fs::path&>;
  struct Listed {
    bool may_enter = false;
    // Only where the walk may enter: looked up on the pool too, though
    // taken in walk order.
    std::optional<DirIdentity> identity;
    std::optional<Looked> looked;
  };
  struct Frame {
    std::vector<fs::path> subdirs;
    std::vector<Listed> listed;
    std::size_t next = 0;
  };
  const files::WorkspaceRoot workspace_root(root);
  struct Context {
    const files::WorkspaceRoot& root;
    const Look& look;
  };
  const Context context{workspace_root, look};
  auto open = [&](const fs::path& dir) {
    Frame frame{list(dir), {}, 0};
    frame.listed = map_entries_in_parallel(frame.subdirs, context,
                                           [](const Context& c, const fs::path& sub) -> std::optional<Listed> {
                                             Listed listed;
                                             listed.may_enter = detail::may_enter_directory(sub, c.root);
                                             if (listed.may_enter) {
                                               listed.identity = dir_identity(sub);
                                               listed.looked.emplace(c.look(sub));
                                             }
                                             return listed;
                                           });
    return frame;
  };
  VisitedDirs visited;
  visited.first_visit(start);
  std::vector<Frame> stack;
  stack.push_back(open(start));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.subdirs.size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t at = frame.next++;
    if (!frame.listed[at].may_enter) continue;
    if (!visited.first_visit(frame.listed[at].identity)) continue;
    fs::path sub = frame.subdirs[at];
    Result<WalkStep> step = visit(sub, *frame.listed[at].looked);
    if (!step.ok()) return Err(std::move(step).error());
    // `frame` is not used past this point: the push may move it.
    if (step.value() == WalkStep::kDescend) stack.push_back(open(sub));
  }
  return Ok();
}

// The same, each directory listed with list_subdirectories().
template <typename Look, typename Visit>
Status<std::string> walk_workspace_directories(const std::filesystem::path& root,
                                               const std::filesystem::path& start, const Look& look,
                                               const Visit& visit) {
  return walk_workspace_directories(
      root, start, [](const std::filesystem::path& dir) { return list_subdirectories(dir); }, look, visit);
}

}  // namespace velkor::scanner
