#pragma once
// How Php joins the scan pipeline.
//
// Detection: a directory shows Php when it holds a composer.json or composer.lock.
// Scanning: the finder scans a directory as it is when it holds a composer.json;
// otherwise the nested workspaces below it are scanned.

#include <filesystem>
#include <system_error>

#include "model/result.h"
#include "scanner/common/language_registration.h"

namespace velkor::scanner::php {

Result<bool, std::error_code> shows_php_markers(const ListedDir& dir);
Result<bool, std::error_code> is_php_scan_root(const std::filesystem::path& dir);
const PackageFinder& php_package_finder();

inline constexpr LanguageRegistration kRegistration{Language::Php, &shows_php_markers, &is_php_scan_root, &php_package_finder};

}  // namespace velkor::scanner::php
