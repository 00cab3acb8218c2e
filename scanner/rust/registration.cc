/*
 * Detects Rust directories and scan roots by file name alone, and parses Cargo.toml only to
 * recognise a workspace root.
 */
#include "scanner/rust/registration.h"

#include "scanner/common/workspace_files.h"
#include "scanner/common/marker_probes.h"
#include "scanner/rust/manifests.h"

namespace velkor::scanner::rust {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_rust_markers(const ListedDir& dir) {
  return dir.has_any({"Cargo.toml", "Cargo.lock"});
}

// A lone Cargo.lock passes the marker check but not this one.
Result<bool, std::error_code> is_rust_scan_root(const fs::path& dir) { return any_entry_exists(dir, {"Cargo.toml"}); }

bool is_rust_workspace_root(const fs::path& dir) {
  const files::WorkspaceRoot root(dir);
  Result<std::string> text = read_manifest_text(dir / "Cargo.toml", &root);
  if (!text.ok()) return false;
  Result<toml::Value, ManifestFault> manifest = parse_manifest(*text, dir / "Cargo.toml");
  // Presence of the key is enough, so an empty [workspace] table counts; ok() comes first to guard
  // the dereference.
  return manifest.ok() && manifest->find("workspace") != nullptr;
}

}  // namespace velkor::scanner::rust
