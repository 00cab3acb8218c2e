#pragma once
// Module trees of Dart packages.
//
// Every folder of a package that holds Dart sources at some depth becomes a
// folder block, every .dart file a module block with its non-blank line
// count and the references of its directives (dart_uris.h). The package
// folder's own files meet under a group block named like the package:
//   app (package)
//     app (group: main.dart)
//     lib (folder)
//       src (folder: a.dart)
// Left out: generated files (x.g.dart, x.freezed.dart, ...), hidden and
// skipped folders, the configured ignore paths, folders with a pubspec.yaml
// of their own (packages of their own), and, without include_tests, files
// whose stem ends in "_test" and the package's test and integration_test
// folders. Imports of packages outside the workspace count only with
// include_external. A package then refers to every further workspace
// package its modules import. A folder that cannot be listed is left out
// with a warning; warnings go to velkor_scanner::dart::module_scanner.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"
#include "scanner/common/workspace_files.h"
#include "scanner/dart/dart_uris.h"

namespace velkor::scanner::dart {

struct DartScanContext {
  std::filesystem::path root;         // block and location paths are relative to it
  std::filesystem::path package_dir;  // the package's folder
  std::string package_name;
  const PackageNames* workspace_names = nullptr;  // the names of all packages scanned
  const ScanOptions* options = nullptr;
};

// Drops what the process keeps of the Dart texts it has read (a
// benchmark's cold start).
void forget_parsed_dart_sources();

// Fills every package with its tree, line count and package-level
// references, in order; never fails.
std::vector<BuildingBlock> scan_dart_packages(std::vector<BuildingBlock> packages, const std::filesystem::path& root,
                                              const ScanOptions& options);

// Whether a file is a Dart module of this scan (see the top of the file);
// `in_package` is its path below the package folder.
bool is_dart_source_file(const std::filesystem::path& file, std::string_view in_package, const ScanOptions& options);

// The module block of one source text.
BuildingBlock dart_file_block(const std::filesystem::path& file, const SourceText& text,
                              const DartScanContext& context);

// The text of `path` relative to `root`, "/" between names; the whole path
// when it does not lie below the root.
std::string dart_relative_path(const std::filesystem::path& path, const std::filesystem::path& root);

// A pubspec.yaml's text, read within the workspace root; the failure is its
// reason without the path.
Result<std::string> read_dart_manifest(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace velkor::scanner::dart
