#pragma once
// The module trees of C# projects. C# ties code to namespaces, not to
// folders, so a project's tree follows the namespaces its files declare:
//
//   src/Api/Program.cs   namespace MyCo.Api   (project Api at src/Api)
//     -> Api { MyCo { Api { Program } } }     module path Api::MyCo::Api::Program
//                                             block path src/Api/MyCo/Api/Program
//
// Every file's using directives become its references, resolved to the
// project that declares the namespace; the project block gets one
// reference per other project its files use.

#include <filesystem>
#include <vector>

#include "model/building_block.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::csharp {

// The C# sources of one project folder, in walk order: files ending in
// ".cs", leaving out generated ones (*.g.cs, *.Designer.cs,
// *.AssemblyInfo.cs), build output below the project (bin, obj), skipped
// folders and the workspace's ignore paths.
std::vector<std::filesystem::path> collect_csharp_files(const std::filesystem::path& project_dir,
                                                        const std::filesystem::path& root,
                                                        const ScanOptions& options);

// Drops what the process kept of the C# texts it read (a benchmark's cold
// start); a scan afterwards parses every file again.
void forget_parsed_csharp_sources();

// Fills every project block (paths relative to `root`) with its namespace
// tree, line count and project-level references. Never fails: unreadable
// files and folders are passed over.
std::vector<BuildingBlock> scan_csharp_packages(std::vector<BuildingBlock> projects, const std::filesystem::path& root,
                                                const ScanOptions& options);

}  // namespace velkor::scanner::csharp
