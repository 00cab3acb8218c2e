#pragma once
// Module trees of Go packages.
//
// Every directory of a module that holds .go files at some depth becomes a
// block, every .go file a file block with its non-blank line count and the
// references of its imports (go_imports.h). The module directory's own files
// are grouped under a block named like the package:
//   payments (package)
//     payments (group: handler.go, main.go)
//     internal (directory without files of its own, kind Directory)
//       db (directory, kind Module: db.go)
// A package then refers to every other workspace package its files import
// that its go.mod does not already require. Test files (*_test.go) count
// only with ScanOptions::include_tests; imports of modules outside the
// workspace only with ScanOptions::include_external. A directory that
// cannot be listed is left out with a warning; warnings go to
// velkor_scanner::go::module_scanner.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/workspace_file.h"
#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"
#include "scanner/common/workspace_files.h"
#include "scanner/go/go_imports.h"
#include "scanner/go/package_finder.h"

namespace velkor::scanner::go {

// What every file of one package scan reads.
struct GoScanContext {
  std::filesystem::path root;         // block and location paths are relative to it
  std::filesystem::path package_dir;  // the module's directory
  std::string module_path;            // from its go.mod; empty when unreadable
  const WorkspaceModuleIndex* workspace_modules = nullptr;
  const ScanOptions* options = nullptr;
  // The directory reads stay within: the workspace root, or the module's own
  // directory for a go.work module outside the root.
  std::filesystem::path boundary;
};

// Drops what the process keeps of the Go texts it has read (a benchmark's
// cold start).
void forget_parsed_go_sources();

// Fills every module's package with its tree, line count and package-level
// references, in order; never fails. A module whose path is empty is no
// workspace module and resolves nothing as its own.
std::vector<BuildingBlock> scan_go_packages(std::vector<DiscoveredGoModule> modules,
                                            const std::filesystem::path& root, const ScanOptions& options);

// The Go import path of `dir`: the module path, then "/" and the directory
// below the module directory ("" below it gives the module path itself).
std::string dir_import_path(const std::string& module_path, const std::filesystem::path& package_dir,
                            const std::filesystem::path& dir);

// Whether a file is a Go source this scan reads: extension exactly "go",
// and a stem ending in "_test" only with include_tests.
bool is_go_source_file(const std::filesystem::path& file, const ScanOptions& options);

// The file block of one source text.
BuildingBlock go_file_block(const std::filesystem::path& file, const SourceText& text, const GoScanContext& context);

// The text of a go.work or go.mod, read within the workspace root when the
// module directory lies inside it, within that directory otherwise. The
// failure is its reason, without the path.
Result<std::string> read_go_manifest(const std::filesystem::path& file, const std::filesystem::path& module_dir,
                                     const files::WorkspaceRoot& workspace);

}  // namespace velkor::scanner::go
