#pragma once
// Module trees of JavaScript and TypeScript packages.
//
// Every kept source file becomes a module (kind Module) and every directory
// that holds one becomes a directory module (kind Directory), children in
// name order. A package's own "src" directory is flattened away:
//   packages/ui/src/index.ts              -> ui::index
//   packages/ui/src/components/Button.tsx -> ui::components::Button
// and the module paths of its references lose the same leading "src".
//
// What is never scanned: entries below the package directory with a
// component named node_modules, .git, dist, build, coverage, .next or .nuxt
// (any case), tool configuration files (vite.config.ts), directories that
// hold their own package.json, ignored and skipped directories, and links
// that lead outside the workspace or back into their own ancestors.
//
// Directories are listed level by level and every file of a package is
// parsed on the scan pool at once; the tree is then assembled bottom-up, so
// neither parallelism nor the depth of the tree changes the result.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "files/workspace_file.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"
#include "scanner/javascript/import_resolution.h"

namespace velkor::scanner::javascript {

// What every directory and file task of one package shares, read-only.
struct PackageScanContext {
  std::filesystem::path package_dir;  // the base of every relative path
  std::string package_name;
  const ScanOptions* options = nullptr;                  // never null during a scan
  const WorkspacePackages* workspace_packages = nullptr;  // never null during a scan
  // A link whose target lies outside the workspace root is not followed,
  // and no file is read through one. Never null during a scan.
  const files::WorkspaceRoot* workspace_root = nullptr;
  // The workspace root as given: ignore paths count only below it.
  std::filesystem::path workspace_dir;
};

// Fills the package blocks (from discovery) with their modules and line
// counts, in parallel; the blocks keep their order. The failure is the text
// of the failing package with the lowest index.
ScanResult scan_javascript_packages(std::vector<BuildingBlock> packages, const std::filesystem::path& root,
                                    const ScanOptions& options);

// One package: its module tree, "src" flattened, paths made relative to the
// workspace root. Fails only when the package directory exists but cannot
// be listed.
Status<std::string> scan_javascript_package(BuildingBlock& package, const std::filesystem::path& root,
                                            const ScanOptions& options, const WorkspacePackages& packages);

// The directory module of `dir` (named "root" for the package directory
// itself), with everything below it. A missing `dir` gives an empty block;
// a `dir` that cannot be listed fails; subdirectories that cannot be listed
// are passed over.
Result<BuildingBlock> scan_directory_module(const std::filesystem::path& dir, const PackageScanContext& context);

// One source file: its module block with line count and references. Fails
// when the file cannot be read or is not valid UTF-8.
Result<BuildingBlock> scan_file_module(const std::filesystem::path& file, const PackageScanContext& context);

// Parses of sources are kept between scans, keyed by the sources' bytes, so
// a file that did not change is not parsed again; this forgets them all
// (a benchmark's cold start).
void forget_parsed_sources();

// js, ts, jsx, tsx, mjs, vue or svelte, exactly (types.d.ts is a ts file;
// cjs, mts and cts are not scanned).
bool is_js_source_file(const std::filesystem::path& path);

// `dir` is not the package directory and holds a package.json.
bool is_nested_package_dir(const std::filesystem::path& dir, const std::filesystem::path& package_dir);

// The listing filter: false for an entry with an excluded component below
// the package directory (whole components, any ASCII case: distance.ts and
// builder/ are kept) and for a configuration file.
bool keep_js_dir_entry(const std::filesystem::path& entry, const std::filesystem::path& package_dir);

// vite.config.ts, tailwind.config.cjs, .config.js; not config.ts, not
// vite.config.mts, not a name that is not valid UTF-8.
bool is_config_file(std::string_view file_name);

// Code lines: lines that, trimmed of Unicode white space, are not empty and
// begin with none of "//", "/*" and "*". Markup lines of a component count.
std::uint64_t count_code_lines(std::string_view text);

}  // namespace velkor::scanner::javascript
