#pragma once
// What the Java and Kotlin package finders do: project discovery from the
// build files, the package filter, then the module trees.
//
// For Java, unless the scan is one nested workspace of a larger root or
// keeps external references, only the build-file references that name a
// found project are kept (the scan entry filters nested workspaces over the
// combined result). Kotlin keeps them all, and so does a build of both.
//
// A Gradle or Maven build whose projects hold Java and Kotlin sources is
// one workspace: the build finder (JvmSources::kBoth) discovers its projects
// once and fills each with the trees of both languages.

#include <filesystem>
#include <system_error>

#include "model/language.h"
#include "scanner/common/dir_listings.h"
#include "scanner/common/package_finder.h"
#include "scanner/jvm/project_discovery.h"

namespace velkor::scanner::jvm {

ScanResult find_jvm_packages(const std::filesystem::path& root, const ScanOptions& options, JvmSources sources);
// `language` is Java or Kotlin.
ScanResult find_jvm_packages(const std::filesystem::path& root, const ScanOptions& options, Language language);

// Whether `dir` holds a Gradle or Maven build file: settings.gradle[.kts],
// build.gradle[.kts], gradlew or pom.xml.
bool has_jvm_build_file(const std::filesystem::path& dir);
// The same, answered from the directory's listing (language detection).
bool has_jvm_build_file(const ListedDir& dir);

// Whether `dir` is a root the build finder scans as it is: Java's or
// Kotlin's scan root test holds for it (a Gradle or Maven build file, and
// src/main/java or src/main/kotlin in it or one level down).
Result<bool, std::error_code> is_jvm_build_root(const std::filesystem::path& dir);

// The finder of builds of both languages.
const PackageFinder& jvm_build_finder();

}  // namespace velkor::scanner::jvm
