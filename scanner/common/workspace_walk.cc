#include "scanner/common/workspace_walk.h"

#include <vector>

#include "files/workspace_file.h"
#include "scanner/common/dir_identity.h"
#include "scanner/common/dir_walk.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

namespace {

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

}  // namespace

Status<std::string> walk_workspace_directories(const fs::path& root, const fs::path& start,
                                               const DirectoryVisit& visit) {
  struct Frame {
    std::vector<fs::path> subdirs;
    std::size_t next = 0;
  };
  const files::WorkspaceRoot workspace_root(root);
  VisitedDirs visited;
  visited.first_visit(start);
  std::vector<Frame> stack;
  stack.push_back(Frame{list_subdirectories(start)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.subdirs.size()) {
      stack.pop_back();
      continue;
    }
    fs::path sub = frame.subdirs[frame.next++];
    if (is_link(sub) && !files::resolves_inside(sub, workspace_root)) continue;
    if (!visited.first_visit(sub)) continue;
    Result<WalkStep> step = visit(sub);
    if (!step.ok()) return Err(std::move(step).error());
    if (step.value() == WalkStep::kDescend) stack.push_back(Frame{list_subdirectories(sub)});
  }
  return Ok();
}

}  // namespace velkor::scanner
