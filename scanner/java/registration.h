#pragma once
// How Java joins the scan pipeline.
//
// Detection: a directory shows Java when it holds a Gradle or Maven build file (settings.gradle[.kts],
// build.gradle[.kts], gradlew, pom.xml) and src/main/java in the directory
// or in one of its subdirectories.
// Scanning: the finder scans a directory as it is when it holds the same markers;
// otherwise the nested workspaces below it are scanned.

#include <filesystem>
#include <system_error>

#include "model/result.h"
#include "scanner/common/language_registration.h"

namespace velkor::scanner::java {

Result<bool, std::error_code> shows_java_markers(const ListedDir& dir);
Result<bool, std::error_code> is_java_scan_root(const std::filesystem::path& dir);
// Projects from the Gradle or Maven build files at the root, then their
// Java module trees (scanner/jvm).
const PackageFinder& java_package_finder();
// A build of Java and Kotlin together (scanner/jvm): its root test and its
// finder, the same for both languages.
Result<bool, std::error_code> is_java_build_root(const std::filesystem::path& dir);
const PackageFinder& java_build_finder();

inline constexpr LanguageRegistration kRegistration{Language::Java, &shows_java_markers, &is_java_scan_root,
                                                    &java_package_finder, &java_build_finder,
                                                    &is_java_build_root};

}  // namespace velkor::scanner::java
