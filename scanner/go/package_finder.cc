#include "scanner/go/package_finder.h"

#include <set>
#include <string>
#include <utility>

#include "files/workspace_file.h"
#include "model/log.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/scanner_steps.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/sort_orders.h"
#include "scanner/go/go_manifests.h"
#include "scanner/go/module_scanner.h"
#include "scanner/go/registration.h"

namespace velkor::scanner::go {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::go::package_finder";

std::string display(const fs::path& path) { return lossy_utf8(path.native()); }

bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

// A go.work entry such as /opt/mod or C:\mod names a place outside the
// workspace outright; such entries are not read.
bool is_absolute_entry(std::string_view entry) {
  const bool drive = entry.size() >= 2 && entry[1] == ':' &&
                     ((entry[0] >= 'A' && entry[0] <= 'Z') || (entry[0] >= 'a' && entry[0] <= 'z'));
  return is_absolute_path_text(entry) || drive;
}

// A module folder that names a place below the root but, with its links
// resolved, lies elsewhere: `vendorlink -> ../private/mod`. Its go.mod and
// sources are not the workspace's and are not read. An entry written as
// ../shared names its place outside outright and is read as written.
void warn_outside_through_link(const fs::path& dir) {
  log::warn(kLogTarget,
            "Skipped " + files::ReadError{files::ReadFailure::kOutsideRoot, 0, 0}.describe(dir));
}

bool leads_outside_through_link(const fs::path& dir, const files::WorkspaceRoot& workspace) {
  if (files::resolves_inside(dir, workspace)) return false;
  warn_outside_through_link(dir);
  return true;
}

// The folder `dir` names, as take_folder compares them: its links resolved,
// as the reads resolve them, so a, ./a/., a/../a and a link to a are one
// folder.
fs::path folder_identity(const fs::path& dir) {
  std::error_code ec;
  fs::path folder = fs::canonical(dir, ec);
  return ec ? fs::path(lexically_normal_path_text(dir.native())) : std::move(folder);
}

// Whether no module was taken from `dir` yet; it is taken from then on.
bool take_folder(std::set<fs::path>& taken, const fs::path& dir) { return taken.insert(folder_identity(dir)).second; }

// What the disk says of one go.work `use` entry, looked up on the pool; the
// decisions, warnings included, are then made in file order.
struct UseEntryLook {
  fs::path dir;
  bool absolute = false;
  bool readable = false;         // the folder's metadata can be read
  bool outside_by_link = false;  // written below the root, resolved elsewhere
  fs::path folder;               // folder_identity(dir)
  // parse_go_module(dir): read for every entry that may be read, though
  // only the first entry of a folder is kept.
  std::optional<Result<DiscoveredGoModule>> module;
};

UseEntryLook look_at_use_entry(const std::string& entry, const fs::path& root, const files::WorkspaceRoot& workspace) {
  UseEntryLook look;
  look.absolute = is_absolute_entry(entry);
  if (look.absolute) return look;
  look.dir = entry.empty() ? root : root / entry;
  look.readable = metadata_readable(look.dir);
  if (!look.readable) return look;
  // Resolved once: whether it stays inside (files::resolves_inside) and
  // its identity (folder_identity) both come from it.
  std::error_code ec;
  fs::path resolved = fs::canonical(look.dir, ec);
  look.outside_by_link = relative_path_stays_inside(entry) && (ec || !workspace.contains(resolved));
  if (look.outside_by_link) return look;
  look.folder = ec ? fs::path(lexically_normal_path_text(look.dir.native())) : std::move(resolved);
  look.module = parse_go_module(look.dir, root, workspace);
  return look;
}

}  // namespace

const PackageFinder& go_package_finder() {
  static const GoPackageFinder finder;
  return finder;
}

ScanResult GoPackageFinder::find_packages(const fs::path& root, const ScanOptions& options) const {
  return find_go_packages(root, options);
}

bool GoPackageFinder::is_workspace_root(const fs::path& dir) const { return is_go_workspace_root(dir); }

std::string go_relative_path(const fs::path& dir, const fs::path& root) {
  std::string rest;
  if (strip_path_prefix_text(dir.native(), root.native(), rest)) return rest;
  return display(dir);
}

Result<DiscoveredGoModule> parse_go_module(const fs::path& dir, const fs::path& root,
                                           const files::WorkspaceRoot& workspace) {
  const fs::path go_mod = dir / "go.mod";
  Result<std::string> text = read_go_manifest(go_mod, dir, workspace);
  if (!text.ok()) return Err("Failed to read " + display(go_mod) + ": " + text.error());
  GoModFile module = read_go_mod(*text);
  if (module.module_path.empty()) return Err("Could not extract module path from " + display(go_mod));
  BuildingBlock package(std::string(last_slash_segment(module.module_path)), go_relative_path(dir, root),
                        BuildingBlockKind::Package, Language::Go);
  package.references = references_from_module_paths(std::move(module.require_names));
  return DiscoveredGoModule{std::move(package), go_mod_module_path(*text)};
}

// The first case that applies decides; the others are not looked at. Bad
// go.work entries and bad modules one level down are warned about and
// skipped; only an unusable root manifest, or nothing at all, fails.
Result<std::vector<DiscoveredGoModule>> discover_go_modules(const fs::path& root) {
  std::vector<DiscoveredGoModule> packages;
  const files::WorkspaceRoot workspace(root);
  const fs::path go_work = root / "go.work";
  if (metadata_readable(go_work)) {
    Result<std::string> text = read_go_manifest(go_work, root, workspace);
    if (!text.ok()) return Err("Failed to read " + display(go_work) + ": " + text.error());
    std::vector<std::string> uses = read_go_work_uses(*text);
    if (uses.empty()) {
      log::warn(kLogTarget, "go.work file at " + display(go_work) + " has no `use` directives");
      return packages;
    }
    struct Shared {
      const fs::path& root;
      const files::WorkspaceRoot& workspace;
    };
    std::vector<UseEntryLook> looks = map_entries_in_parallel(
        uses, Shared{root, workspace}, [](const Shared& s, const std::string& entry) -> std::optional<UseEntryLook> {
          return look_at_use_entry(entry, s.root, s.workspace);
        });
    // One module per folder, however it is written or reached: the first
    // entry that may be read is the one kept.
    // The folders are resolved (or lexically normal) texts: equal paths are
    // equal texts, and a text compares faster than components do.
    std::set<std::string> taken;
    for (std::size_t i = 0; i < uses.size(); ++i) {
      UseEntryLook& look = looks[i];
      if (look.absolute) {
        log::warn(kLogTarget, "go.work entry is an absolute path, skipping: " + uses[i]);
        continue;
      }
      if (!look.readable) {
        log::warn(kLogTarget, "go.work references directory that does not exist: " + display(look.dir));
        continue;
      }
      if (look.outside_by_link) {
        warn_outside_through_link(look.dir);
        continue;
      }
      if (!taken.insert(look.folder.native()).second) continue;
      Result<DiscoveredGoModule>& package = *look.module;
      if (!package.ok()) {
        log::warn(kLogTarget, "Failed to read Go module at " + display(look.dir) + ": " + package.error());
        continue;
      }
      packages.push_back(std::move(package).value());
    }
    return packages;
  }

  // A root go.mod: that module alone.
  if (metadata_readable(root / "go.mod")) {
    Result<DiscoveredGoModule> package = parse_go_module(root, root, workspace);
    if (!package.ok()) return Err(std::move(package).error());
    packages.push_back(std::move(package).value());
    return packages;
  }

  // go.mod files one level down, in path order; hidden and skipped names
  // (vendor, node_modules, ...) are never taken.
  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(root);
  if (entries.ok()) {
    sort_dir_entries_by_path(*entries);
    std::set<fs::path> taken;
    for (const DirectoryEntry& entry : *entries) {
      if (!is_directory_followed(entry.path) || is_ignored_path(entry.path, root, std::nullopt) ||
          !entry_exists(entry.path, "go.mod") || leads_outside_through_link(entry.path, workspace) ||
          !take_folder(taken, entry.path)) {
        continue;
      }
      Result<DiscoveredGoModule> package = parse_go_module(entry.path, root, workspace);
      if (!package.ok()) {
        log::warn(kLogTarget, "Failed to read Go module at " + display(entry.path) + ": " + package.error());
        continue;
      }
      packages.push_back(std::move(package).value());
    }
  }
  if (packages.empty()) return Err("No Go workspace (go.work) or module (go.mod) found in: " + display(root));
  return packages;
}

Result<std::vector<BuildingBlock>> discover_go_packages(const fs::path& root) {
  Result<std::vector<DiscoveredGoModule>> modules = discover_go_modules(root);
  if (!modules.ok()) return Err(std::move(modules).error());
  std::vector<BuildingBlock> packages;
  packages.reserve(modules->size());
  for (DiscoveredGoModule& module : *modules) packages.push_back(std::move(module.package));
  return packages;
}

// The filter applies before the module scan, so a package filtered out is
// neither scanned nor a workspace module the others' imports resolve to.
ScanResult find_go_packages(const fs::path& root, const ScanOptions& options) {
  Result<std::vector<DiscoveredGoModule>> modules = discover_go_modules(root);
  if (!modules.ok()) return Err(std::move(modules).error());
  if (options.package_filter) {
    retain_selected_packages(*modules, *options.package_filter,
                             [](const DiscoveredGoModule& module) -> const BuildingBlock& { return module.package; });
  }
  return scan_go_packages(std::move(modules).value(), root, options);
}

}  // namespace velkor::scanner::go
