#include "scanner/dart/package_finder.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "files/workspace_file.h"
#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/sort_orders.h"
#include "scanner/dart/module_scanner.h"
#include "scanner/dart/pubspec.h"
#include "scanner/dart/registration.h"

namespace velkor::scanner::dart {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::dart::package_finder";

std::string display(const fs::path& path) { return lossy_utf8(path.native()); }

}  // namespace

const PackageFinder& dart_package_finder() {
  static const DartPackageFinder finder;
  return finder;
}

Result<BuildingBlock> read_dart_package(const fs::path& package_dir, const fs::path& root) {
  const fs::path file = package_dir / "pubspec.yaml";
  Result<std::string> text = read_dart_manifest(file, root);
  if (!text.ok()) return Err("Failed to read " + display(file) + ": " + text.error());
  Result<Pubspec> pubspec = read_pubspec(*text);
  if (!pubspec.ok()) return Err("Failed to parse " + display(file) + ": " + pubspec.error());
  if (!pubspec->name || pubspec->name->empty()) return Err("pubspec.yaml has no `name` field: " + display(file));
  BuildingBlock package(*pubspec->name, dart_relative_path(package_dir, root), BuildingBlockKind::Package,
                        Language::Dart);
  if (pubspec->dependencies) {
    for (const std::string& name : *pubspec->dependencies) {
      package.references.push_back(DependencyReference::plain(name, name));
    }
  }
  return package;
}

// The walk does not follow links and drops hidden and skipped folders with
// everything below them; the configured ignore paths do not hide packages
// (the module scan applies them). Entries come in name order, so a package
// folder named before "pubspec.yaml" is found before its parent's package.
// The folders are listed and the pubspecs read on the pool; the packages and
// warnings follow in walk order.
Result<std::vector<BuildingBlock>> discover_dart_packages(const fs::path& root) {
  const WalkFilter pubspecs = [](const WalkEntry& entry) {
    return !entry.is_dir && !entry.is_symlink && entry.file_name() == "pubspec.yaml";
  };
  std::vector<fs::path> package_dirs;
  for (const WalkEntry& entry :
       walk_entries_selected_on_pool(root, std::nullopt, walk_entries_not_ignored(root), pubspecs)) {
    // Nested packages count as packages of their own; nothing stops the walk.
    package_dirs.push_back(entry.path.has_parent_path() ? entry.path.parent_path() : root);
  }
  std::vector<Result<BuildingBlock>> read = map_entries_in_parallel(
      package_dirs, root,
      [](const fs::path& workspace, const fs::path& dir) -> std::optional<Result<BuildingBlock>> {
        return read_dart_package(dir, workspace);
      });

  std::vector<BuildingBlock> packages;
  // The first pubspec that could not be read, which the answer names when
  // no package results: "no pubspec" would send the user looking for one.
  std::optional<std::string> first_failure;
  for (std::size_t i = 0; i < read.size(); ++i) {
    Result<BuildingBlock>& package = read[i];
    if (!package.ok()) {
      std::string failure = "Failed to read Dart package at " + display(package_dirs[i]) + ": " + package.error();
      log::warn(kLogTarget, failure);
      if (!first_failure) first_failure = std::move(failure);
      continue;
    }
    packages.push_back(std::move(package).value());
  }
  if (packages.empty() && first_failure) return Err(std::move(*first_failure));
  if (packages.empty()) return Err("No Dart package (pubspec.yaml) found in: " + display(root));
  return packages;
}

ScanResult DartPackageFinder::find_packages(const fs::path& root, const ScanOptions& options) const {
  Result<std::vector<BuildingBlock>> packages = discover_dart_packages(root);
  if (!packages.ok()) return Err(std::move(packages).error());
  if (options.package_filter) retain_selected_packages(*packages, *options.package_filter);
  return scan_dart_packages(std::move(packages).value(), root, options);
}

}  // namespace velkor::scanner::dart
