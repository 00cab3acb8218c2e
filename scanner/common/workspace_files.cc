#include "scanner/common/workspace_files.h"

#include "model/unicode_text.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

Result<std::string> read_manifest_text(const fs::path& file, const files::WorkspaceRoot* root) {
  auto text = files::read_workspace_file(file, root, files::kManifestSizeCap);
  if (!text.ok()) return Err(text.error().describe(file));
  return std::move(text).value();
}

Result<std::string> read_source_text(const fs::path& file, const files::WorkspaceRoot* root) {
  auto text = files::read_workspace_file(file, root, files::kSourceSizeCap);
  if (!text.ok()) return Err(text.error().describe(file));
  if (!is_valid_utf8(text.value())) return Err(lossy_utf8(file.native()) + ": stream did not contain valid UTF-8");
  return std::move(text).value();
}

}  // namespace velkor::scanner
