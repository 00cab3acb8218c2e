#include "scanner/rust/registration.h"

#include <toml++/toml.h>

#include "model/unicode_text.h"
#include "scanner/common/workspace_files.h"
#include "scanner/common/marker_probes.h"
#include "scanner/rust/manifest_nesting.h"

namespace velkor::scanner::rust {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_rust_markers(const fs::path& dir) {
  return any_entry_exists(dir, {"Cargo.toml", "Cargo.lock"});
}

Result<bool, std::error_code> is_rust_scan_root(const fs::path& dir) { return any_entry_exists(dir, {"Cargo.toml"}); }

bool is_rust_workspace_root(const fs::path& dir) {
  const files::WorkspaceRoot root(dir);
  Result<std::string> text = read_manifest_text(dir / "Cargo.toml", &root);
  if (!text.ok() || !is_valid_utf8(*text) || manifest_nesting_fault(*text, dir / "Cargo.toml")) return false;
  try {
    toml::table table = toml::parse(*text);
    return table.contains("workspace");
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace velkor::scanner::rust
