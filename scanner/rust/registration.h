#pragma once
// How Rust joins the scan pipeline.
//
// Detection: a directory shows Rust when it holds a Cargo.toml or a Cargo.lock.
// Scanning: the finder scans a directory as it is when it holds a Cargo.toml;
// otherwise the nested workspaces below it are scanned.

#include <filesystem>
#include <system_error>

#include "model/result.h"
#include "scanner/common/language_registration.h"

namespace velkor::scanner::rust {

Result<bool, std::error_code> shows_rust_markers(const ListedDir& dir);
Result<bool, std::error_code> is_rust_scan_root(const std::filesystem::path& dir);

// Whether `dir` is a Cargo workspace root: its Cargo.toml parses and has a
// top-level "workspace" key. Every failure reads as false.
bool is_rust_workspace_root(const std::filesystem::path& dir);
const PackageFinder& rust_package_finder();

inline constexpr LanguageRegistration kRegistration{Language::Rust, &shows_rust_markers, &is_rust_scan_root,
                                             &rust_package_finder};

}  // namespace velkor::scanner::rust
