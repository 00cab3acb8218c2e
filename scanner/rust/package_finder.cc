#include "scanner/rust/package_finder.h"

#include <cerrno>
#include <map>
#include <utility>

#include "model/block_lookup.h"
#include "model/log.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_helpers.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/sort_orders.h"
#include "scanner/rust/crate_references.h"
#include "scanner/rust/manifests.h"
#include "scanner/rust/module_files.h"
#include "scanner/rust/reexport_index.h"
#include "scanner/rust/registration.h"

namespace velkor::scanner::rust {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::rust::module_scanner";
// Manifests this deep below the root are still packages of the workspace.
constexpr std::size_t kPackageSearchDepth = 15;

// What one directory of the manifest search holds: its subdirectories to
// search next, and whether a Cargo.toml stands in it.
struct ListedLevelDir {
  std::vector<fs::path> subdirs;
  std::optional<fs::path> manifest;
};

struct LevelContext {
  const fs::path* root;
  const std::optional<std::vector<std::string>>* ignore_paths;
};

// One directory, listed in name order without following links; entries
// with a skipped name or under an ignore path are left out. A directory
// that cannot be listed holds nothing.
std::optional<ListedLevelDir> list_level_dir(const LevelContext& context, const fs::path& dir) {
  ListedLevelDir listed;
  const fs::path& root = *context.root;
  const std::optional<std::vector<std::string>>& ignore_paths = *context.ignore_paths;
  DirectoryWalker walker(dir, 1, [&root, &ignore_paths](const WalkEntry& entry) {
    return entry.depth == 0 || !is_ignored_path(entry.path, root, ignore_paths);
  });
  while (std::optional<WalkItem> item = walker.next()) {
    const WalkEntry* entry = std::get_if<WalkEntry>(&*item);
    if (!entry || entry->depth == 0) continue;
    if (entry->is_dir) {
      listed.subdirs.push_back(entry->path);
    } else if (entry->file_name() == "Cargo.toml") {
      listed.manifest = entry->path;
    }
  }
  return listed;
}

struct ManifestContext {
  const files::WorkspaceRoot* workspace_root;
};

// The package name of one manifest, nothing for one that is not TOML, names
// no package or is no workspace file (a link out of the root, a directory);
// the failure for one the system refuses to read. Every manifest below the
// root passes here once a scan, so a manifest nested too deep to read is
// named in a warning here.
Result<std::optional<std::string>> manifest_package(const ManifestContext& context, const fs::path& manifest) {
  Result<std::string, files::ReadError> text =
      files::read_workspace_file(manifest, context.workspace_root, files::kManifestSizeCap);
  if (!text.ok()) {
    files::ReadFailure failure = text.error().failure;
    if (failure == files::ReadFailure::kOutsideRoot || failure == files::ReadFailure::kNotRegular) {
      return std::optional<std::string>();
    }
    // Removed since the directory was listed (or a link to nothing): the
    // package is gone, the rest of the workspace is still there to scan.
    if (failure == files::ReadFailure::kSystem && text.error().error_number == ENOENT) {
      log::warn(kLogTarget, "Skipped " + text.error().describe(manifest));
      return std::optional<std::string>();
    }
    return Err(text.error().describe(manifest));
  }
  Result<toml::Value, ManifestFault> parsed = parse_manifest(text.value(), manifest);
  if (!parsed.ok()) {
    if (parsed.error().too_deep) log::warn(kLogTarget, "Skipped " + parsed.error().message);
    return std::optional<std::string>();
  }
  return manifest_package_name(parsed.value());
}

// Every Cargo.toml down to 15 levels below the root with a string package
// name. The directories of one level are listed on the pool and the
// manifests read there too; they are then taken in walk order (path order:
// a directory before what lies below it, names in order), and a later
// manifest of a name replaces the earlier one, so the map is the same as a
// walk on one thread would make.
Result<PackageDirectoryMap> find_package_directories(const fs::path& root, const ScanOptions& options,
                                                     const files::WorkspaceRoot& workspace_root) {
  std::vector<fs::path> manifests;
  std::vector<fs::path> level{root};
  const LevelContext level_context{&root, &options.ignore_paths};
  // Directories at depth d hold entries at depth d + 1; the last level read
  // is the one whose entries stand at the search depth.
  for (std::size_t depth = 0; depth < kPackageSearchDepth && !level.empty(); ++depth) {
    std::vector<ListedLevelDir> listed = map_entries_in_parallel(level, level_context, list_level_dir);
    std::vector<fs::path> next;
    for (ListedLevelDir& dir : listed) {
      if (dir.manifest) manifests.push_back(std::move(*dir.manifest));
      for (fs::path& subdir : dir.subdirs) next.push_back(std::move(subdir));
    }
    level = std::move(next);
  }
  sort_paths(manifests);
  Result<std::vector<std::optional<std::string>>, std::string> names =
      collect_in_parallel(manifests, ManifestContext{&workspace_root}, manifest_package);
  if (!names.ok()) return Err(std::move(names).error());
  PackageDirectoryMap packages;
  for (std::size_t i = 0; i < manifests.size(); ++i) {
    if ((*names)[i]) packages[*(*names)[i]] = manifests[i].parent_path();
  }
  return packages;
}

struct ReexportTask {
  const LibNames* lib_names;
  const NameSet* package_names;
  const NameSet* external_roots;
  const NameSet* crate_names;
  const ScanOptions* options;
  const files::WorkspaceRoot* workspace_root;
};

// One package's entries and, for a crate, the files read for them.
struct PackageIndex {
  ReexportIndex index;
  ReadFiles read_files;
};

std::optional<PackageIndex> reexport_task(const ReexportTask& task, const std::pair<std::string, fs::path>& package) {
  ReexportResolutionContext context{task.lib_names, task.package_names, package.first, task.external_roots};
  PackageIndex indexed;
  ReadFiles* read_files = task.crate_names->contains(package.first) ? &indexed.read_files : nullptr;
  indexed.index =
      build_reexport_index(package.first, package.second, context, *task.options, task.workspace_root, read_files);
  return indexed;
}

// The shared parts of every crate's context; each crate copies it and sets
// its own name and files.
struct CrateStep {
  CrateScanContext shared;
  const std::map<std::string, ReadFiles>* read_files;
};

// One crate's step on the pool: its own context, its own block.
Status<std::string> scan_rust_crate(const CrateStep& step, BuildingBlock& crate) {
  CrateScanContext context = step.shared;
  context.crate_name = crate.name;
  auto files = step.read_files->find(crate.name);
  if (files != step.read_files->end()) context.read_files = &files->second;
  scan_crate_modules(crate, context);
  return Ok();
}

}  // namespace

// The shared records first (package directories, library names, crate and
// dependency names, the merged re-export maps), all read-only afterwards;
// then the crates on the pool; then the two passes over the finished trees.
ScanResult scan_crates(std::vector<BuildingBlock> crates, const fs::path& root, const ScanOptions& options) {
  files::WorkspaceRoot workspace_root(root);
  Result<PackageDirectoryMap> packages = find_package_directories(root, options, workspace_root);
  if (!packages.ok()) return Err(std::move(packages).error());
  // A discovered crate is read from its own directory, whatever another
  // manifest of the same name (an example's copy, a fixture) says.
  for (const BuildingBlock& crate : crates) (*packages)[crate.name] = fs::path(crate.path);
  LibNames lib_names = map_crate_lib_names(*packages, &workspace_root);

  NameSet crate_names;
  NameSet dependency_names;
  NameSet external_roots;
  for (const BuildingBlock& crate : crates) {
    crate_names.insert(crate.name);
    for (const DependencyReference& reference : crate.references) {
      dependency_names.insert(reference.target);
      external_roots.insert(underscore_form(reference.target));
    }
  }

  NameSet package_names;
  std::vector<std::pair<std::string, fs::path>> package_list(packages->begin(), packages->end());
  for (const auto& [name, dir] : package_list) package_names.insert(name);
  std::vector<PackageIndex> indexes = map_entries_in_parallel(
      package_list,
      ReexportTask{&lib_names, &package_names, &external_roots, &crate_names, &options, &workspace_root},
      reexport_task);
  // Merged in package-name order: of two packages giving one key, the later
  // name wins on every run.
  ReexportMap item_reexports;
  ReexportMap module_reexports;
  std::map<std::string, ReadFiles> read_files;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    for (auto& [key, value] : indexes[i].index.item_reexports) item_reexports[key] = std::move(value);
    for (auto& [key, value] : indexes[i].index.module_reexports) module_reexports[key] = std::move(value);
    if (!indexes[i].read_files.empty()) read_files[package_list[i].first] = std::move(indexes[i].read_files);
  }

  CrateStep step;
  step.shared.options = &options;
  step.shared.crate_names = &crate_names;
  step.shared.dependency_names = &dependency_names;
  step.shared.item_reexports = &item_reexports;
  step.shared.module_reexports = &module_reexports;
  step.shared.lib_names = &lib_names;
  step.shared.workspace_root = &workspace_root;
  step.read_files = &read_files;
  Status<std::string> scanned = fill_packages_in_parallel(crates, step, scan_rust_crate);
  if (!scanned.ok()) return Err(std::move(scanned).error());

  crate_reference_completion(crates);
  resolve_module_references(crates);
  return crates;
}

// Paths become relative to the root last, a crate at a time on the pool,
// for blocks and reference locations alike; a placeholder's path is
// relative to its module root already and stays.
ScanResult find_rust_packages(const fs::path& root, const ScanOptions& options) {
  files::WorkspaceRoot workspace_root(root);
  Result<std::vector<BuildingBlock>> crates = discover_crates(root, options, &workspace_root);
  if (!crates.ok()) return Err(std::move(crates).error());
  if (options.package_filter) retain_selected_packages(*crates, *options.package_filter);
  ScanResult scanned = scan_crates(std::move(crates).value(), root, options);
  if (!scanned.ok()) return scanned;
  const std::string root_text = root.native();
  auto strip = [](const std::string& root_text, BuildingBlock& crate) -> Status<std::string> {
    strip_path_prefix_in_block(crate, root_text);
    return Ok();
  };
  (void)fill_packages_in_parallel(*scanned, root_text, strip);
  return scanned;
}

ScanResult RustPackageFinder::find_packages(const fs::path& root, const ScanOptions& options) const {
  return find_rust_packages(root, options);
}

bool RustPackageFinder::is_workspace_root(const fs::path& dir) const { return is_rust_workspace_root(dir); }

const PackageFinder& rust_package_finder() {
  static const RustPackageFinder finder;
  return finder;
}

}  // namespace velkor::scanner::rust
