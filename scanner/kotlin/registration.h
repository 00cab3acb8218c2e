#pragma once
// How Kotlin joins the scan pipeline.
//
// Detection: a directory shows Kotlin when it holds a Gradle or Maven build file (settings.gradle[.kts],
// build.gradle[.kts], gradlew, pom.xml) and src/main/kotlin in the
// directory or in one of its subdirectories.
// Scanning: the finder scans a directory as it is when it holds the same markers;
// otherwise the nested workspaces below it are scanned.

#include <filesystem>
#include <system_error>

#include "model/result.h"
#include "scanner/common/language_registration.h"

namespace velkor::scanner::kotlin {

Result<bool, std::error_code> shows_kotlin_markers(const std::filesystem::path& dir);
Result<bool, std::error_code> is_kotlin_scan_root(const std::filesystem::path& dir);

inline constexpr LanguageRegistration kRegistration{Language::Kotlin, &shows_kotlin_markers, &is_kotlin_scan_root};

}  // namespace velkor::scanner::kotlin
