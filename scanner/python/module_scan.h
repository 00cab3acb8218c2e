#pragma once
// The module trees of Python packages.
//
// Each package's folder is found again from the manifests below the
// workspace root (pyproject.toml or setup.py naming it), its sources start
// at src/, lib/ or the folder itself, and the files there become module
// blocks named as Python imports them:
//
//   src/shop/__init__.py, src/shop/plugins/loader.py   (package shop)
//     -> shop::__init__, shop::plugins::loader          (import shop.plugins.loader)
//   src/a/x.py, src/b/y.py                              (package proj, two top-level packages)
//     -> proj::a::x, proj::b::y                         (import a.x, b.y)
//
// so every import of a workspace module names the module path of its block.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/workspace_file.h"
#include "model/building_block.h"
#include "scanner/common/package_finder.h"
#include "scanner/python/import_references.h"

namespace velkor::scanner::python {

// Where one package's modules are read from.
struct PythonScanRoot {
  std::filesystem::path dir;
  // The scan root is the package's own folder (src/shop for shop), so its
  // modules sit directly below the package block.
  bool is_package_folder = false;
};

// The source root (the first of src, lib and the folder itself that holds
// Python sources) and within it the scan root; nothing without sources.
std::optional<PythonScanRoot> python_scan_root(const std::filesystem::path& package_dir, std::string_view package);

// The top-level import names a scan root gives its package.
ImportRoots python_import_roots(const PythonScanRoot& root, std::string_view package);

// The package name a folder's pyproject.toml or setup.py gives; nothing
// without either or without a name; the read failure of one that exists.
Result<std::optional<std::string>> manifest_package_name(const std::filesystem::path& dir,
                                                         const files::WorkspaceRoot& root);

// Code lines: not blank and not starting with "#".
std::uint64_t count_python_lines(std::string_view text);

// Drops what the process kept of the Python texts it read (a benchmark's
// cold start); a scan afterwards parses every file again.
void forget_parsed_python_sources();

// Fills every package block with its module tree, line count and module
// paths. Fails only when a pyproject.toml or setup.py below the root
// cannot be read.
ScanResult scan_python_packages(std::vector<BuildingBlock> packages, const std::filesystem::path& root,
                                const ScanOptions& options);

}  // namespace velkor::scanner::python
