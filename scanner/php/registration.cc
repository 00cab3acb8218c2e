/*
 * Answers two questions about a directory from its Composer files: a lone composer.lock shows PHP
 * there but gives no scan root.
 */
#include "scanner/php/registration.h"

#include "scanner/common/marker_probes.h"

namespace velkor::scanner::php {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_php_markers(const ListedDir& dir) {
  return dir.has_any({"composer.json", "composer.lock"});
}

Result<bool, std::error_code> is_php_scan_root(const fs::path& dir) { return any_entry_exists(dir, {"composer.json"}); }

}  // namespace velkor::scanner::php
