#pragma once
// The JavaScript and TypeScript package finder: which directories of a
// workspace are packages, read from its manifests.
//
// Where the packages come from, first match wins:
//   pnpm-workspace.yaml `packages`   when its patterns yield a package
//   package.json "workspaces"        an array, or an object with "packages"
//   the root package.json alone      a single-package repository
// A pattern yields the directories with a package.json below its parent part
// (two levels deep, any depth with "**"); its last component is not matched:
// packages/* and packages/app-* give the same candidates. Patterns never
// reach outside the workspace root, and a directory reached twice is listed
// once. pnpm patterns beginning with "!" take their packages out again.
//
// Each package block carries its manifest's dependency names as references;
// the module scanner then fills in its modules.

#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::javascript {

class JavaScriptPackageFinder final : public PackageFinder {
 public:
  // Discovery, then the ignored and unselected packages are dropped, then
  // every package is scanned.
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override;

  // pnpm-workspace.yaml is there, or package.json parses with a "workspaces"
  // member (whatever its value).
  bool is_workspace_root(const std::filesystem::path& dir) const override;
};

// The shared finder for the pipeline's finder table.
const PackageFinder& javascript_package_finder();

// The unscanned package blocks in discovery order, or the failure that ends
// the scan ("package.json not found at /ws/package.json", ...).
Result<std::vector<BuildingBlock>> discover_javascript_packages(const std::filesystem::path& root);

// The packages one pattern yields, in walk order (names sorted within a
// directory); fails only when a directory below the pattern's base cannot be
// listed. A pattern that leads outside the root yields nothing.
Result<std::vector<BuildingBlock>> expand_workspace_pattern(const std::filesystem::path& root,
                                                            std::string_view pattern);

// Reads dir/package.json and builds its package block.
Result<BuildingBlock> read_javascript_package(const std::filesystem::path& dir, const std::filesystem::path& root);

// The package block of a parsed manifest: named by "name" when it is a
// string, else by the directory; fails with "Package name not found and
// directory name unusable".
Result<BuildingBlock> build_javascript_package(const std::filesystem::path& dir, const std::filesystem::path& root,
                                               const nlohmann::json& manifest);

// One plain reference per key of a dependency section, in key byte order;
// none when the section is not an object.
std::vector<DependencyReference> package_dependency_references(const nlohmann::json& section);

}  // namespace velkor::scanner::javascript
