#include "scanner/java/registration.h"

#include "scanner/common/marker_probes.h"
#include "scanner/jvm/package_finders.h"

namespace velkor::scanner::java {

namespace fs = std::filesystem;

// A Gradle or Maven build file, and the language's source folder in `dir`
// or one level down. A directory with a build file that cannot be listed
// is an error.
Result<bool, std::error_code> shows_java_markers(const ListedDir& dir) {
  if (!jvm::has_jvm_build_file(dir)) return false;
  return dir_or_subdirectory_has_path(dir, "src/main/java");
}

Result<bool, std::error_code> is_java_scan_root(const fs::path& dir) {
  return run_marker_test(dir, &shows_java_markers);
}

namespace {

class JavaPackageFinder final : public PackageFinder {
 public:
  ScanResult find_packages(const fs::path& root, const ScanOptions& options) const override {
    return jvm::find_jvm_packages(root, options, Language::Java);
  }
};

}  // namespace

const PackageFinder& java_package_finder() {
  static const JavaPackageFinder finder;
  return finder;
}

Result<bool, std::error_code> is_java_build_root(const fs::path& dir) { return jvm::is_jvm_build_root(dir); }

const PackageFinder& java_build_finder() { return jvm::jvm_build_finder(); }

}  // namespace velkor::scanner::java
