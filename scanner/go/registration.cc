/*
 * Detection and the scan-root check share one marker test, so both look for the same files; the
 * workspace-root check accepts go.work alone.
 */
#include "scanner/go/registration.h"

#include "scanner/common/dir_walk.h"
#include "scanner/common/marker_probes.h"

namespace velkor::scanner::go {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_go_markers(const ListedDir& dir) {
  // Subdirectories are probed only when neither file is here, and a go.work in one of them does
  // not count.
  return dir.has_any({"go.mod", "go.work"}) || subdirectory_has_entry(dir, "go.mod");
}

Result<bool, std::error_code> is_go_scan_root(const fs::path& dir) {
  return run_marker_test(dir, &shows_go_markers);
}

bool is_go_workspace_root(const fs::path& dir) { return entry_exists(dir, "go.work"); }

}  // namespace velkor::scanner::go
