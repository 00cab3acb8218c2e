/*
 * Tells by file extensions whether a directory holds C#, and lists the solution files the package
 * finder chooses from.
 */
#include "scanner/csharp/registration.h"

#include "scanner/common/dir_walk.h"
#include "scanner/common/marker_probes.h"

namespace velkor::scanner::csharp {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_csharp_markers(const ListedDir& dir) {
  // One listing of the directory for all three; projects one level down too.
  return dir.has_extension({"sln", "slnx", "csproj"}) || subdirectory_has_extension(dir, "csproj");
}

// Runs the same test as detection, so the two cannot disagree.
Result<bool, std::error_code> is_csharp_scan_root(const fs::path& dir) {
  return run_marker_test(dir, &shows_csharp_markers);
}

namespace {

bool is_solution_file_name(std::string_view name) {
  std::string_view extension = file_extension(name);
  return extension == "sln" || extension == "slnx";
}

}  // namespace

bool is_csharp_workspace_root(const fs::path& dir) { return !list_solution_files(dir).empty(); }

// Keeps the order of list_dir_entries; find_csharp_projects takes the first .sln, so that order
// picks the solution.
std::vector<fs::path> list_solution_files(const fs::path& dir) {
  std::vector<fs::path> out;
  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(dir);
  // A failed listing reads as no solutions, which sends find_csharp_projects to its .csproj walk.
  if (!entries.ok()) return out;
  for (DirectoryEntry& entry : entries.value()) {
    if (is_solution_file_name(entry.file_name().native())) out.push_back(std::move(entry.path));
  }
  return out;
}

}  // namespace velkor::scanner::csharp
