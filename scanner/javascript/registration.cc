/*
 * Answers detection and scan-root questions from the names of a directory's entries, and the
 * workspace question from the manifest's content where names do not settle it.
 */
#include "scanner/javascript/registration.h"

#include "scanner/common/dir_walk.h"
#include "scanner/common/json_manifest.h"
#include "scanner/common/marker_probes.h"

namespace velkor::scanner::javascript {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_javascript_markers(const ListedDir& dir) {
  return dir.has_any({"package.json", "yarn.lock", "package-lock.json", "pnpm-lock.yaml"});
}

Result<bool, std::error_code> is_javascript_scan_root(const fs::path& dir) {
  return any_entry_exists(dir, {"package.json"});
}

bool is_javascript_workspace_root(const fs::path& dir) {
  // Presence alone decides here, so package.json is not even read and may be broken.
  if (entry_exists(dir, "pnpm-workspace.yaml")) return true;
  const files::WorkspaceRoot root(dir);
  Result<nlohmann::json> document = read_json_manifest(dir / "package.json", &root);
  return document.ok() && document->is_object() && document->contains("workspaces");
}

}  // namespace velkor::scanner::javascript
