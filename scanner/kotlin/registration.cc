#include "scanner/kotlin/registration.h"

#include "scanner/common/marker_probes.h"
#include "scanner/jvm/package_finders.h"

namespace velkor::scanner::kotlin {

namespace fs = std::filesystem;

// A Gradle or Maven build file, and the language's source folder in `dir`
// or one level down. A directory with a build file that cannot be listed
// is an error.
Result<bool, std::error_code> shows_kotlin_markers(const ListedDir& dir) {
  if (!jvm::has_jvm_build_file(dir)) return false;
  return dir_or_subdirectory_has_path(dir, "src/main/kotlin");
}

Result<bool, std::error_code> is_kotlin_scan_root(const fs::path& dir) {
  return run_marker_test(dir, &shows_kotlin_markers);
}

namespace {

class KotlinPackageFinder final : public PackageFinder {
 public:
  ScanResult find_packages(const fs::path& root, const ScanOptions& options) const override {
    return jvm::find_jvm_packages(root, options, Language::Kotlin);
  }
};

}  // namespace

const PackageFinder& kotlin_package_finder() {
  static const KotlinPackageFinder finder;
  return finder;
}

Result<bool, std::error_code> is_kotlin_build_root(const fs::path& dir) { return jvm::is_jvm_build_root(dir); }

const PackageFinder& kotlin_build_finder() { return jvm::jvm_build_finder(); }

}  // namespace velkor::scanner::kotlin
