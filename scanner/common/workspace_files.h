#pragma once
// Reading the manifests and sources of a scan, through the one safe reader
// (files/workspace_file.h): regular files only, never blocking, capped, and
// never through a link that leads outside the workspace root. Failures read
// "<path>: <reason>" and never quote the file.

#include <filesystem>
#include <string>

#include "files/workspace_file.h"
#include "model/result.h"

namespace velkor::scanner {

// `root` is the workspace the file belongs to; null only for a file named
// outright rather than found in a workspace (then only the type and size
// rules apply).

// A build manifest's bytes, up to 16 MiB.
Result<std::string> read_manifest_text(const std::filesystem::path& file, const files::WorkspaceRoot* root);

// A source file's text, up to the source cap, when it is valid UTF-8
// ("<path>: stream did not contain valid UTF-8" otherwise).
Result<std::string> read_source_text(const std::filesystem::path& file, const files::WorkspaceRoot* root);

}  // namespace velkor::scanner
