#pragma once
// Reading the PHP scanner's files as text.

#include <filesystem>
#include <string>
#include <string_view>

#include "model/result.h"
#include "scanner/common/workspace_files.h"

namespace velkor::files {
class WorkspaceRoot;  // files/workspace_file.h
}  // namespace velkor::files

namespace velkor::scanner::php {

// The whole file as UTF-8 text, read through the shared safe reader (no
// link out of `root` when it is given). The failure names the file and the
// reason:
//   "/ws/composer.json: No such file or directory"
//   "/ws/src/Legacy.php: stream did not contain valid UTF-8"
Result<SourceText> read_utf8_file(const std::filesystem::path& file, const files::WorkspaceRoot* root = nullptr);

}  // namespace velkor::scanner::php
