#pragma once
// How C# joins the scan pipeline.
//
// Detection: a directory shows C# when it holds a .sln, .slnx or .csproj file, or a subdirectory with a .csproj.
// Scanning: the finder scans a directory as it is when it holds the same markers;
// otherwise the nested workspaces below it are scanned.

#include <filesystem>
#include <system_error>
#include <vector>

#include "model/result.h"
#include "scanner/common/language_registration.h"
#include "scanner/csharp/package_finder.h"

namespace velkor::scanner::csharp {

Result<bool, std::error_code> shows_csharp_markers(const ListedDir& dir);
Result<bool, std::error_code> is_csharp_scan_root(const std::filesystem::path& dir);

// Whether `dir` holds a solution file (*.sln or *.slnx, case-sensitive).
bool is_csharp_workspace_root(const std::filesystem::path& dir);

// The solution files of `dir`, in name order; unreadable entries skipped.
std::vector<std::filesystem::path> list_solution_files(const std::filesystem::path& dir);

inline constexpr LanguageRegistration kRegistration{Language::CSharp, &shows_csharp_markers, &is_csharp_scan_root,
                                                   &csharp_package_finder};

}  // namespace velkor::scanner::csharp
