#pragma once
// How JavaScript joins the scan pipeline.
//
// Detection: a directory shows JavaScript when it holds a package.json, yarn.lock, package-lock.json or pnpm-lock.yaml.
// Scanning: the finder scans a directory as it is when it holds a package.json;
// otherwise the nested workspaces below it are scanned.

#include <filesystem>
#include <system_error>

#include "model/result.h"
#include "scanner/common/language_registration.h"

namespace velkor::scanner::javascript {

Result<bool, std::error_code> shows_javascript_markers(const ListedDir& dir);
Result<bool, std::error_code> is_javascript_scan_root(const std::filesystem::path& dir);
const PackageFinder& javascript_package_finder();

// Whether `dir` is the root of a multi-package workspace: pnpm-workspace.yaml
// exists, or package.json parses as a JSON object with the key "workspaces"
// (whatever its value, null included). Every failure reads as false.
bool is_javascript_workspace_root(const std::filesystem::path& dir);

inline constexpr LanguageRegistration kRegistration{Language::JavaScript, &shows_javascript_markers, &is_javascript_scan_root, &javascript_package_finder};

}  // namespace velkor::scanner::javascript
