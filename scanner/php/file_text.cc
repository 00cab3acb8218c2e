/*
 * Hands PHP file reads to the shared reader and returns its result unchanged.
 */
#include "scanner/php/file_text.h"


#include <cerrno>
#include <cstring>

#include "scanner/common/path_components.h"
#include "scanner/common/workspace_files.h"

namespace velkor::scanner::php {

Result<SourceText> read_utf8_file(const std::filesystem::path& file, const files::WorkspaceRoot* root) {
  // `root` is null when count_code_lines calls.
  return read_source_text(file, root);
}

}  // namespace velkor::scanner::php
