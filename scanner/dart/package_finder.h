#pragma once
// The Dart package finder: every pubspec.yaml below the workspace root
// (hidden and skipped folders left out, links not followed) is a package
// named by its `name`, referring to each of its `dependencies` in name
// order. A pubspec that cannot be read, does not parse or has no name is
// skipped with a warning (velkor_scanner::dart::package_finder); a workspace
// with no usable one fails. Nested packages count as packages of their own.

#include <filesystem>
#include <vector>

#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::dart {

class DartPackageFinder final : public PackageFinder {
 public:
  // is_workspace_root keeps the default: no Dart folder is a multi-package
  // root.
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override;
};

// The package blocks without their trees, in walk order, or
// "No Dart package (pubspec.yaml) found in: <root>".
Result<std::vector<BuildingBlock>> discover_dart_packages(const std::filesystem::path& root);

// The package block of one pubspec.yaml, or why it is skipped:
//   "Failed to read <file>: <reason>", "Failed to parse <file>: <YAML error>",
//   "pubspec.yaml has no `name` field: <file>"
Result<BuildingBlock> read_dart_package(const std::filesystem::path& package_dir, const std::filesystem::path& root);

}  // namespace velkor::scanner::dart
