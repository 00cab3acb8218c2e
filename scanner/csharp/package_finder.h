#pragma once
// The C# package finder: the projects of a solution (.sln, else .slnx) in
// the workspace root, or without a usable solution every .csproj at most
// five folders below the root. Each project becomes a package block named
// after its project file, at its folder, with its project and package
// references; the module scan then gives it its namespace tree.

#include <filesystem>
#include <vector>

#include "files/workspace_file.h"
#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::csharp {

class CSharpPackageFinder final : public PackageFinder {
 public:
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override;
  // A folder that holds a .sln or .slnx file.
  bool is_workspace_root(const std::filesystem::path& dir) const override;
};

const PackageFinder& csharp_package_finder();

// The project blocks before the module scan, in solution (or walk) order.
// Fails when the chosen solution cannot be read, or with
// "No .sln or .csproj found at <root>" when no project is found.
Result<std::vector<BuildingBlock>> find_csharp_projects(const std::filesystem::path& root);

// One project file as its package block.
Result<BuildingBlock> parse_csproj(const std::filesystem::path& file, const std::filesystem::path& root,
                                   const files::WorkspaceRoot& workspace_root);

}  // namespace velkor::scanner::csharp
