#pragma once
// What the Java and Kotlin package finders do: project discovery from the
// build files, the package filter, then the module trees.
//
// For Java, unless the scan is one nested workspace of a larger root or
// keeps external references, only the build-file references that name a
// found project are kept (the scan entry filters nested workspaces over the
// combined result). Kotlin keeps them all.

#include <filesystem>

#include "model/language.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::jvm {

// `language` is Java or Kotlin.
ScanResult find_jvm_packages(const std::filesystem::path& root, const ScanOptions& options, Language language);

}  // namespace velkor::scanner::jvm
