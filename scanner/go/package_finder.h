#pragma once
// The Go package finder: the modules of a workspace, one package block per
// module, from the first of
//   1. go.work at the root: every `use` directory with a go.mod,
//   2. go.mod at the root: that one module,
//   3. go.mod files one directory level down (skipped names left out).
// A package is named after the last element of its module path
// (example.com/acme/payments -> payments) and refers to the last element of
// each module its go.mod requires; the module scan then fills in its tree.
//
// go.work `use` entries are read, never written: an absolute entry is
// skipped with a warning; a relative one may lead outside the workspace
// root (`use ../shared`, as go allows), and that module is then read within
// its own directory. A folder named below the root that a link leads out of
// it (`use ./o` with `o -> ../private`, or such a link one level down) is
// skipped with a warning. Entries or links that name one folder (a, ./a/.,
// a/../a, a link to a) give one module, the first. Warnings go to
// velkor_scanner::go::package_finder.

#include <filesystem>
#include <string>
#include <vector>

#include "files/workspace_file.h"
#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::go {

class GoPackageFinder final : public PackageFinder {
 public:
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override;
  // An entry named go.work exists in `dir`.
  bool is_workspace_root(const std::filesystem::path& dir) const override;
};

// Discovery, the package filter, then the module scan.
ScanResult find_go_packages(const std::filesystem::path& root, const ScanOptions& options);

// One module as discovery read it: its package block without its tree, and
// the path its go.mod's first module line names (the block's name comes
// from the last; empty when there is none), from the same read.
struct DiscoveredGoModule {
  BuildingBlock package;
  std::string module_path;
};

// The modules' package blocks, or the failure that ends the scan: an
// unreadable go.work (its reason), an unusable root go.mod, or
// "No Go workspace (go.work) or module (go.mod) found in: <root>".
Result<std::vector<DiscoveredGoModule>> discover_go_modules(const std::filesystem::path& root);
// The package blocks alone.
Result<std::vector<BuildingBlock>> discover_go_packages(const std::filesystem::path& root);

// The package block of the module in `dir`, or
//   "Failed to read <dir>/go.mod: <reason>"
//   "Could not extract module path from <dir>/go.mod"
// `workspace` is `root`.
Result<DiscoveredGoModule> parse_go_module(const std::filesystem::path& dir, const std::filesystem::path& root,
                                           const files::WorkspaceRoot& workspace);

// The text of `dir` relative to `root` ("" for the root, "../shared" for a
// go.work entry beside it); the whole path when it does not start with the
// root.
std::string go_relative_path(const std::filesystem::path& dir, const std::filesystem::path& root);

}  // namespace velkor::scanner::go
