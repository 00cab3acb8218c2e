#include "scanner/java/registration.h"

#include "scanner/common/marker_probes.h"

namespace velkor::scanner::java {

namespace fs = std::filesystem;

// A Gradle or Maven build file, and the language's source folder in `dir`
// or one level down. A directory with a build file that cannot be listed
// is an error.
Result<bool, std::error_code> shows_java_markers(const fs::path& dir) {
  if (!any_entry_exists(dir, {"settings.gradle.kts", "settings.gradle", "build.gradle.kts", "build.gradle", "gradlew",
                              "pom.xml"})) {
    return false;
  }
  return dir_or_subdirectory_has_path(dir, "src/main/java");
}

Result<bool, std::error_code> is_java_scan_root(const fs::path& dir) { return shows_java_markers(dir); }

}  // namespace velkor::scanner::java
