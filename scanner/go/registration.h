#pragma once
// How Go joins the scan pipeline.
//
// Detection: a directory shows Go when it holds a go.mod or go.work, or a subdirectory with a go.mod.
// Scanning: the finder scans a directory as it is when it holds the same markers;
// otherwise the nested workspaces below it are scanned.

#include <filesystem>
#include <system_error>

#include "model/result.h"
#include "scanner/common/language_registration.h"

namespace velkor::scanner::go {

Result<bool, std::error_code> shows_go_markers(const ListedDir& dir);
Result<bool, std::error_code> is_go_scan_root(const std::filesystem::path& dir);

// Whether `dir` is a Go workspace root: a go.work exists.
bool is_go_workspace_root(const std::filesystem::path& dir);

// The Go package finder (package_finder.h).
const PackageFinder& go_package_finder();

inline constexpr LanguageRegistration kRegistration{Language::Go, &shows_go_markers, &is_go_scan_root,
                                                   &go_package_finder};

}  // namespace velkor::scanner::go
