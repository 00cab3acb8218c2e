#pragma once
// JSON manifests (package.json, composer.json, ...) read through the shared
// safe reader and parsed; the parser's exception ends here.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "files/workspace_file.h"
#include "model/result.h"

namespace velkor::scanner {

// The document, or "<path>: <reason>": the reader's reason, "stream did not
// contain valid UTF-8", or the parser's message without its exception tag
// ("parse error at line 1, column 2: ...").
Result<nlohmann::json> read_json_manifest(const std::filesystem::path& file, const files::WorkspaceRoot* root);

}  // namespace velkor::scanner
