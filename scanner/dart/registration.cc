/*
 * Answers whether a folder shows Dart from one marker predicate, applied to a listing directly or,
 * through run_marker_test, to a path.
 */
#include "scanner/dart/registration.h"

#include "scanner/common/marker_probes.h"

namespace velkor::scanner::dart {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_dart_markers(const ListedDir& dir) {
  return dir.has("pubspec.yaml") || subdirectory_or_below_has_entry(dir, "pubspec.yaml");
}

Result<bool, std::error_code> is_dart_scan_root(const fs::path& dir) {
  return run_marker_test(dir, &shows_dart_markers);
}

}  // namespace velkor::scanner::dart
