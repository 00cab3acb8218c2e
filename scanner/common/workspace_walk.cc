/*
 * Only a symlink is resolved against the root; other paths, including ones whose status fails, are
 * admitted directly.
 */
#include "scanner/common/workspace_walk.h"

namespace velkor::scanner::detail {

namespace fs = std::filesystem;

bool may_enter_directory(const fs::path& dir, const files::WorkspaceRoot& root) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(dir, ec))) return true;
  return files::resolves_inside(dir, root);
}

}  // namespace velkor::scanner::detail
