/*
 * Reads a manifest, checks its encoding and parses it, stopping at the first step that fails; a
 * parse failure leaves as an error result, not an exception.
 */
#include "scanner/common/json_manifest.h"

#include <string_view>

#include "model/unicode_text.h"
#include "scanner/common/workspace_files.h"

namespace velkor::scanner {

Result<nlohmann::json> read_json_manifest(const std::filesystem::path& file, const files::WorkspaceRoot* root) {
  Result<std::string> text = read_manifest_text(file, root);
  if (!text.ok()) return Err(std::move(text).error());
  if (!is_valid_utf8(*text)) return Err(lossy_utf8(file.native()) + ": stream did not contain valid UTF-8");
  try {
    return nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    std::string_view what = e.what();
    if (what.starts_with("[")) {
      std::size_t close = what.find("] ");
      // The 2 covers the bracket and the space; without a match the text stays whole.
      if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    // Copied because the view points into the exception's own text.
    return Err(lossy_utf8(file.native()) + ": " + std::string(what));
  }
}

}  // namespace velkor::scanner
