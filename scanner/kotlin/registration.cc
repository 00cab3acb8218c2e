#include "scanner/kotlin/registration.h"

#include "scanner/common/marker_probes.h"

namespace velkor::scanner::kotlin {

namespace fs = std::filesystem;

// A Gradle or Maven build file, and the language's source folder in `dir`
// or one level down. A directory with a build file that cannot be listed
// is an error.
Result<bool, std::error_code> shows_kotlin_markers(const fs::path& dir) {
  if (!any_entry_exists(dir, {"settings.gradle.kts", "settings.gradle", "build.gradle.kts", "build.gradle", "gradlew",
                              "pom.xml"})) {
    return false;
  }
  return dir_or_subdirectory_has_path(dir, "src/main/kotlin");
}

Result<bool, std::error_code> is_kotlin_scan_root(const fs::path& dir) { return shows_kotlin_markers(dir); }

}  // namespace velkor::scanner::kotlin
