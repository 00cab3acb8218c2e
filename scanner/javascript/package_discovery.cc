#include "scanner/javascript/package_discovery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "scanner/common/dir_walk.h"
#include "scanner/javascript/pnpm_workspace.h"
#include "scanner/common/json_manifest.h"
#include "scanner/common/parallel.h"
#include "scanner/common/workspace_files.h"
#include "scanner/common/path_components.h"
#include "scanner/common/sort_orders.h"
#include "scanner/javascript/registration.h"
#include "scanner/javascript/module_scanner.h"

namespace velkor::scanner::javascript {
namespace fs = std::filesystem;
namespace {

using Packages = std::vector<BuildingBlock>;

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool is_same_dir(const fs::path& a, const fs::path& b) {
  std::string rest;
  return strip_path_prefix_text(a.native(), b.native(), rest) && rest.empty();
}

// A pattern may name the root itself (".") or anything below it, never a
// place above or beside it: "../other/*" and "/srv/*" yield nothing.
bool pattern_stays_inside(std::string_view pattern) { return relative_path_stays_inside(pattern); }

// The same test after links are resolved: a directory link inside the
// workspace that points elsewhere is not a package of this workspace.
bool resolves_inside(const fs::path& path, const fs::path& canonical_root) {
  if (canonical_root.empty()) return true;
  std::error_code ec;
  fs::path target = fs::canonical(path, ec);
  if (ec) return false;
  std::string rest;
  return strip_path_prefix_text(target.native(), canonical_root.native(), rest);
}

fs::path canonical_or_empty(const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  return ec ? fs::path() : canonical;
}

// The directory a package block stands for, links resolved: two paths that
// lead to one directory are one package.
std::string package_identity(const fs::path& root, const BuildingBlock& block) {
  std::error_code ec;
  fs::path canonical = fs::canonical(block.path.empty() ? root : root / block.path, ec);
  return ec ? block.path : canonical.native();
}

// Appends the packages not seen yet, so a directory that two patterns reach
// is listed once, where it was first found.
void append_unique(const fs::path& root, Packages& into, Packages found, std::set<std::string>& seen) {
  std::vector<std::string> identities = map_entries_in_parallel(
      found, root, [](const fs::path& r, const BuildingBlock& block) -> std::optional<std::string> {
        return package_identity(r, block);
      });
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (seen.insert(std::move(identities[i])).second) into.push_back(std::move(found[i]));
  }
}

Result<Packages> expand_patterns(const fs::path& root, const std::vector<std::string>& patterns) {
  Packages packages;
  std::set<std::string> seen;
  for (const std::string& pattern : patterns) {
    Result<Packages> found = expand_workspace_pattern(root, pattern);
    if (!found.ok()) return Err(std::move(found).error());
    append_unique(root, packages, std::move(found).value(), seen);
  }
  return packages;
}

// pnpm's patterns: the ones beginning with "!" exclude what they match,
// matched the same way the others are.
Result<Packages> expand_pnpm_patterns(const fs::path& root, const std::vector<std::string>& patterns) {
  std::vector<std::string> included;
  std::vector<std::string> excluded;
  for (const std::string& pattern : patterns) {
    if (pattern.starts_with("!")) {
      excluded.push_back(pattern.substr(1));
    } else {
      included.push_back(pattern);
    }
  }
  Result<Packages> packages = expand_patterns(root, included);
  if (!packages.ok() || excluded.empty()) return packages;
  Result<Packages> removed = expand_patterns(root, excluded);
  if (!removed.ok()) return Err(std::move(removed).error());
  std::set<std::string> removed_dirs;
  for (const BuildingBlock& block : *removed) removed_dirs.insert(package_identity(root, block));
  std::erase_if(*packages,
                [&](const BuildingBlock& block) { return removed_dirs.contains(package_identity(root, block)); });
  return packages;
}

// A workspace pattern's parent part: packages/* -> packages, * -> the root.
fs::path pattern_base(const fs::path& root, std::string_view pattern) {
  fs::path joined = root / fs::path(std::string(pattern));
  fs::path parent = joined.parent_path();
  // "packages/*/" names the same base as "packages/*".
  if (!joined.has_filename()) parent = parent.parent_path();
  return parent.empty() ? root : parent;
}

}  // namespace

ScanResult JavaScriptPackageFinder::find_packages(const fs::path& root, const ScanOptions& options) const {
  Result<Packages> packages = discover_javascript_packages(root);
  if (!packages.ok()) return Err(std::move(packages).error());
  retain_unignored_blocks(*packages, options);
  if (options.package_filter) retain_selected_packages(*packages, *options.package_filter);
  return scan_javascript_packages(std::move(packages).value(), root, options);
}

bool JavaScriptPackageFinder::is_workspace_root(const fs::path& dir) const {
  return is_javascript_workspace_root(dir);
}

const PackageFinder& javascript_package_finder() {
  static const JavaScriptPackageFinder finder;
  return finder;
}

Result<Packages> discover_javascript_packages(const fs::path& root) {
  fs::path manifest = root / "package.json";
  if (!path_exists(manifest)) return Err("package.json not found at " + lossy_utf8(manifest.native()));
  const files::WorkspaceRoot workspace_root(root);
  Result<nlohmann::json> root_manifest = read_json_manifest(manifest, &workspace_root);
  if (!root_manifest.ok()) return Err(std::move(root_manifest).error());

  fs::path pnpm = root / "pnpm-workspace.yaml";
  if (path_exists(pnpm)) {
    Result<std::string> text = read_manifest_text(pnpm, &workspace_root);
    if (!text.ok()) return Err(std::move(text).error());
    if (!is_valid_utf8(*text)) return Err(lossy_utf8(pnpm.native()) + ": stream did not contain valid UTF-8");
    Result<PnpmWorkspaceConfig> config = read_pnpm_workspace_config(*text);
    if (!config.ok()) return Err("Failed to parse pnpm-workspace.yaml: " + config.error());
    if (config->packages) {
      Result<Packages> packages = expand_pnpm_patterns(root, *config->packages);
      if (!packages.ok() || !packages->empty()) return packages;
    }
    // No pnpm patterns that yield a package: package.json decides.
  }

  const nlohmann::json& document = *root_manifest;
  const nlohmann::json* workspaces = nullptr;
  if (document.is_object()) {
    auto found = document.find("workspaces");
    if (found != document.end()) workspaces = &*found;
  }
  if (workspaces == nullptr) {
    Result<BuildingBlock> package = build_javascript_package(root, root, document);
    if (!package.ok()) return Err(std::move(package).error());
    return Packages{std::move(package).value()};
  }

  const nlohmann::json* patterns = nullptr;
  if (workspaces->is_array()) {
    patterns = workspaces;
  } else if (workspaces->is_object()) {
    auto found = workspaces->find("packages");
    if (found == workspaces->end() || !found->is_array()) {
      return Err(std::string("Invalid workspaces configuration in package.json"));
    }
    patterns = &*found;
  } else {
    return Err(std::string("Invalid workspaces format in package.json"));
  }

  std::vector<std::string> texts;
  for (const nlohmann::json& element : *patterns) {
    if (element.is_string()) texts.push_back(element.get<std::string>());
  }
  Result<Packages> packages = expand_patterns(root, texts);
  if (!packages.ok() || !packages->empty()) return packages;

  // Workspaces that match nothing: the root package alone, read afresh, or
  // no package at all.
  Result<BuildingBlock> package = read_javascript_package(root, root);
  if (!package.ok()) return Packages{};
  return Packages{std::move(package).value()};
}

Result<Packages> expand_workspace_pattern(const fs::path& root, std::string_view pattern) {
  if (!pattern_stays_inside(pattern)) return Packages{};
  fs::path canonical_root = canonical_or_empty(root);

  if (pattern.find('*') == std::string_view::npos) {
    fs::path dir = root / fs::path(std::string(pattern));
    if (!path_exists(dir) || !resolves_inside(dir, canonical_root)) return Packages{};
    Result<BuildingBlock> package = read_javascript_package(dir, root);
    if (!package.ok()) return Packages{};
    return Packages{std::move(package).value()};
  }

  // A star in the parent part (apps/*/web) names a base that does not exist.
  fs::path base = pattern_base(root, pattern);
  if (!path_exists(base) || !resolves_inside(base, canonical_root)) return Packages{};

  bool any_depth = pattern.find("**") != std::string_view::npos;
  // The walk fixes the order; its directories are read a depth at a time,
  // and the probes and manifest reads of its entries run on the scan pool
  // (a large monorepo has hundreds), their packages kept in walk order.
  std::vector<WalkEntry> entries;
  for (WalkItem& item : walk_items(base, any_depth ? std::nullopt : std::optional<std::size_t>(2),
                                   walk_entries_outside_node_modules())) {
    if (const WalkError* error = std::get_if<WalkError>(&item)) return Err(error->message());
    entries.push_back(std::get<WalkEntry>(std::move(item)));
  }
  struct Context {
    const fs::path& root;
    const fs::path& canonical_root;
  };
  auto read_entry = [](const Context& c, const WalkEntry& entry) -> std::optional<BuildingBlock> {
    if (!path_exists(entry.path / "package.json")) return std::nullopt;
    if (is_same_dir(entry.path, c.root)) return std::nullopt;
    if (entry.is_symlink) {
      // A link leads elsewhere: outside the workspace, or back to its root.
      std::error_code ec;
      fs::path target = fs::canonical(entry.path, ec);
      if (ec || !resolves_inside(target, c.canonical_root) || is_same_dir(target, c.canonical_root)) {
        return std::nullopt;
      }
    }
    Result<BuildingBlock> package = read_javascript_package(entry.path, c.root);
    if (!package.ok()) return std::nullopt;
    return std::move(package).value();
  };
  return map_entries_in_parallel(entries, Context{root, canonical_root}, read_entry);
}

Result<BuildingBlock> read_javascript_package(const fs::path& dir, const fs::path& root) {
  const files::WorkspaceRoot workspace_root(root);
  Result<nlohmann::json> manifest = read_json_manifest(dir / "package.json", &workspace_root);
  if (!manifest.ok()) return Err(std::move(manifest).error());
  return build_javascript_package(dir, root, *manifest);
}

Result<BuildingBlock> build_javascript_package(const fs::path& dir, const fs::path& root,
                                               const nlohmann::json& manifest) {
  std::optional<std::string> name;
  if (manifest.is_object()) {
    auto found = manifest.find("name");
    if (found != manifest.end() && found->is_string()) name = found->get<std::string>();
  }
  if (!name) {
    // The directory's own name: /ws/packages/ui -> ui. A path ending in ".."
    // has none.
    std::vector<PathComponent> components = split_path_components(dir.native());
    while (!components.empty() && components.back().kind == ComponentKind::kCurDir) components.pop_back();
    if (components.empty() || components.back().kind != ComponentKind::kNormal ||
        !is_valid_utf8(components.back().text)) {
      return Err(std::string("Package name not found and directory name unusable"));
    }
    name = std::string(components.back().text);
  }

  std::string path;
  if (!strip_path_prefix_text(dir.native(), root.native(), path)) path = dir.native();
  path = lossy_utf8(path);
  std::replace(path.begin(), path.end(), '\\', '/');

  BuildingBlock block(std::move(*name), std::move(path), BuildingBlockKind::Package, Language::JavaScript);
  if (manifest.is_object()) {
    for (const char* section : {"dependencies", "devDependencies", "peerDependencies"}) {
      auto found = manifest.find(section);
      if (found == manifest.end()) continue;
      std::vector<DependencyReference> references = package_dependency_references(*found);
      std::move(references.begin(), references.end(), std::back_inserter(block.references));
    }
  }
  return block;
}

std::vector<DependencyReference> package_dependency_references(const nlohmann::json& section) {
  std::vector<DependencyReference> references;
  if (!section.is_object()) return references;
  // nlohmann::json keeps object members in a std::map: ascending byte order.
  for (auto it = section.begin(); it != section.end(); ++it) {
    references.push_back(DependencyReference::plain(it.key(), it.key()));
  }
  return references;
}

}  // namespace velkor::scanner::javascript
