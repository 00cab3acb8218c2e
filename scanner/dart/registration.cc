#include "scanner/dart/registration.h"

#include "scanner/common/dir_walk.h"
#include "scanner/common/marker_probes.h"

namespace velkor::scanner::dart {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_dart_markers(const fs::path& dir) {
  if (entry_exists(dir, "pubspec.yaml")) return true;
  for (const fs::path& sub : list_subdirectories(dir)) {
    if (entry_exists(sub, "pubspec.yaml") || subdirectory_has_entry(sub, "pubspec.yaml")) return true;
  }
  return false;
}

Result<bool, std::error_code> is_dart_scan_root(const fs::path& dir) { return shows_dart_markers(dir); }

}  // namespace velkor::scanner::dart
