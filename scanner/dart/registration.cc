#include "scanner/dart/registration.h"

#include "scanner/common/dir_walk.h"
#include "scanner/common/marker_probes.h"

namespace velkor::scanner::dart {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_dart_markers(const fs::path& dir) {
  return entry_exists(dir, "pubspec.yaml") || subdirectory_or_below_has_entry(dir, "pubspec.yaml");
}

Result<bool, std::error_code> is_dart_scan_root(const fs::path& dir) { return shows_dart_markers(dir); }

}  // namespace velkor::scanner::dart
