#pragma once
// The Java and Kotlin package finders: project discovery from the build
// files, the package filter, then the module trees.
//
// The Java finder keeps, unless the scan is one nested workspace of a
// larger root, only the build-file references that name a found project
// (the scan entry filters nested workspaces over the combined result). The
// Kotlin finder keeps them all. Neither answers yes to is_workspace_root.

#include <filesystem>

#include "scanner/common/package_finder.h"

namespace velkor::scanner::jvm {

class JavaPackageFinder final : public PackageFinder {
 public:
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override;
};

class KotlinPackageFinder final : public PackageFinder {
 public:
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override;
};

const PackageFinder& java_package_finder();
const PackageFinder& kotlin_package_finder();

}  // namespace velkor::scanner::jvm
