#pragma once
// How Dart joins the scan pipeline.
//
// Detection: a directory shows Dart when it holds a pubspec.yaml in the directory or up to two levels below.
// Scanning: the finder scans a directory as it is when it holds the same markers;
// otherwise the nested workspaces below it are scanned.

#include <filesystem>
#include <system_error>

#include "model/result.h"
#include "scanner/common/language_registration.h"

namespace velkor::scanner::dart {

Result<bool, std::error_code> shows_dart_markers(const ListedDir& dir);
Result<bool, std::error_code> is_dart_scan_root(const std::filesystem::path& dir);

// The Dart package finder (package_finder.h).
const PackageFinder& dart_package_finder();

inline constexpr LanguageRegistration kRegistration{Language::Dart, &shows_dart_markers, &is_dart_scan_root,
                                                   &dart_package_finder};

}  // namespace velkor::scanner::dart
