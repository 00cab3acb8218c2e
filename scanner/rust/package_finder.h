#pragma once
// The Rust package finder: the crates of a Cargo workspace, each with its
// module tree and its references resolved into workspace crates.
//
// One scan: the manifests are read on the calling thread; the re-export
// index of every package, then the module files of every crate, are built on
// the scan pool; the references are completed and normalised last. The
// returned blocks carry paths relative to the workspace root.

#include <filesystem>
#include <vector>

#include "model/building_block.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::rust {

class RustPackageFinder final : public PackageFinder {
 public:
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override;
  // Cargo.toml parses and has a "workspace" key.
  bool is_workspace_root(const std::filesystem::path& dir) const override;
};

// Discovery, the package filter, the crate scans, paths made relative.
ScanResult find_rust_packages(const std::filesystem::path& root, const ScanOptions& options);

// Fills discovered crate blocks (absolute paths) with their module trees.
// Fails only when a Cargo.toml below the root cannot be read; one that is
// gone by then, or nests too deep to read, is skipped with a warning.
ScanResult scan_crates(std::vector<BuildingBlock> crates, const std::filesystem::path& root,
                       const ScanOptions& options);

}  // namespace velkor::scanner::rust
