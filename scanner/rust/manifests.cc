#include "scanner/rust/manifests.h"

#include <sstream>
#include <utility>

#include "model/block_lookup.h"
#include "model/log.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/workspace_files.h"
#include "scanner/rust/manifest_nesting.h"

namespace velkor::scanner::rust {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::rust::module_scanner";
// A '*' member is expanded this many levels below its parent directory.
constexpr std::size_t kMemberPatternDepth = 2;

// Something stands at the path (a file, a directory or a link).
bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool same_path(const fs::path& a, const fs::path& b) {
  std::string rest;
  return strip_path_prefix_text(a.native(), b.native(), rest) && rest.empty();
}

// The crates a '*' member yields, or the walk error that ends discovery.
// Only the pattern's parent is used: every directory with a Cargo.toml down
// to two levels below it, in name order, the workspace root itself left
// out. The walk follows no links and skips ignored names below the search
// directory.
Result<std::vector<BuildingBlock>> expand_member_pattern(const fs::path& candidate, const fs::path& root,
                                                         const ScanOptions& options,
                                                         const files::WorkspaceRoot* workspace_root) {
  std::vector<BuildingBlock> crates;
  fs::path search = candidate.has_parent_path() ? candidate.parent_path() : root;
  std::error_code ec;
  if (!fs::is_directory(search, ec)) return crates;
  const std::optional<std::vector<std::string>>* ignore_paths = &options.ignore_paths;
  DirectoryWalker walker(search, kMemberPatternDepth, [search, ignore_paths](const WalkEntry& entry) {
    return !is_ignored_path(entry.path, search, *ignore_paths);
  });
  std::vector<fs::path> dirs;
  while (std::optional<WalkItem> item = walker.next()) {
    if (const WalkError* error = std::get_if<WalkError>(&*item)) return Err(error->message());
    const WalkEntry& entry = std::get<WalkEntry>(*item);
    if (!path_exists(entry.path / "Cargo.toml")) continue;
    if (same_path(entry.path, root)) continue;
    dirs.push_back(entry.path);
  }
  // Read on the pool, kept in walk order.
  return map_entries_in_parallel(dirs, workspace_root,
                                 [](const files::WorkspaceRoot* workspace_root,
                                    const fs::path& dir) -> std::optional<BuildingBlock> {
                                   Result<BuildingBlock> crate = read_crate_manifest(dir, workspace_root);
                                   if (!crate.ok()) return std::nullopt;
                                   return std::move(crate).value();
                                 });
}

const toml::table* table_at(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  return node ? node->as_table() : nullptr;
}

}  // namespace

// toml++ reports the position of a syntax error; the text keeps it so a
// user can find the fault.
Result<toml::table> read_manifest_table(const fs::path& manifest, const files::WorkspaceRoot* root) {
  Result<std::string> text = read_manifest_text(manifest, root);
  if (!text.ok()) return Err(std::move(text).error());
  if (std::optional<std::string> fault = manifest_nesting_fault(text.value(), manifest)) return Err(std::move(*fault));
  try {
    return toml::parse(text.value());
  } catch (const toml::parse_error& error) {
    std::ostringstream message;
    message << lossy_utf8(manifest.native()) << ": " << error.description() << " at line "
            << error.source().begin.line << " column " << error.source().begin.column;
    return Err(message.str());
  }
}

std::optional<std::string> manifest_package_name(const toml::table& manifest) {
  const toml::table* package = table_at(manifest, "package");
  if (!package) return std::nullopt;
  const toml::node* name = package->get("name");
  if (!name || !name->is_string()) return std::nullopt;
  return name->as_string()->get();
}

std::optional<std::string> manifest_lib_name(const toml::table& manifest) {
  const toml::table* lib = table_at(manifest, "lib");
  if (!lib) return std::nullopt;
  const toml::node* name = lib->get("name");
  if (!name || !name->is_string()) return std::nullopt;
  return name->as_string()->get();
}

// Only the keys count: a renamed dependency (alias = { package = "x" })
// is known under its alias, as the source writes it.
std::vector<DependencyReference> declared_dependency_references(const toml::node* table) {
  std::vector<DependencyReference> references;
  const toml::table* entries = table ? table->as_table() : nullptr;
  if (!entries) return references;
  // toml++ keeps a table's keys in byte order.
  for (const auto& [key, value] : *entries) {
    std::string name(key.str());
    references.push_back(DependencyReference::plain(name, name));
  }
  return references;
}

Result<BuildingBlock> crate_block_from_manifest(const fs::path& dir, const toml::table& manifest) {
  if (!table_at(manifest, "package")) return Err(std::string("No [package] section found in Cargo.toml"));
  std::optional<std::string> name = manifest_package_name(manifest);
  if (!name) return Err(std::string("Package name not found or not a string"));
  BuildingBlock crate(*name, lossy_utf8(dir.native()), BuildingBlockKind::Package, Language::Rust);
  for (std::string_view key : {"dependencies", "dev-dependencies", "build-dependencies"}) {
    std::vector<DependencyReference> declared = declared_dependency_references(manifest.get(key));
    for (DependencyReference& reference : declared) crate.references.push_back(std::move(reference));
  }
  return crate;
}

Result<BuildingBlock> read_crate_manifest(const fs::path& dir, const files::WorkspaceRoot* root) {
  Result<toml::table> manifest = read_manifest_table(dir / "Cargo.toml", root);
  if (!manifest.ok()) return Err(std::move(manifest).error());
  return crate_block_from_manifest(dir, manifest.value());
}

Result<std::vector<BuildingBlock>> discover_crates(const fs::path& root, const ScanOptions& options,
                                                   const files::WorkspaceRoot* workspace_root) {
  fs::path manifest_path = root / "Cargo.toml";
  if (!path_exists(manifest_path)) {
    return Err("Cargo.toml not found at " + lossy_utf8(manifest_path.native()));
  }
  Result<toml::table> manifest = read_manifest_table(manifest_path, workspace_root);
  if (!manifest.ok()) return Err(std::move(manifest).error());

  // A workspace: the root's own package first (a virtual manifest has
  // none), then each member in the listed order; a name already taken
  // keeps its first crate.
  if (const toml::node* workspace = manifest->get("workspace")) {
    std::vector<BuildingBlock> crates;
    NameSet taken;
    Result<BuildingBlock> root_crate = crate_block_from_manifest(root, manifest.value());
    if (root_crate.ok()) {
      taken.insert(root_crate->name);
      crates.push_back(std::move(root_crate).value());
    }
    const toml::table* workspace_table = workspace->as_table();
    const toml::node* members_node = workspace_table ? workspace_table->get("members") : nullptr;
    const toml::array* members = members_node ? members_node->as_array() : nullptr;
    if (!members) return crates;
    for (const toml::node& item : *members) {
      const toml::value<std::string>* text = item.as_string();
      if (!text) continue;
      const std::string& member = text->get();
      if (!relative_path_stays_inside(member)) {
        log::warn(kLogTarget, "Skipping workspace member outside the workspace root: " + lossy_utf8(member));
        continue;
      }
      // Skipped names (target, hidden folders) and the ignore paths apply
      // to members as to every walk.
      fs::path candidate = root / member;
      if (is_ignored_path(candidate, root, options.ignore_paths)) continue;
      std::vector<BuildingBlock> found;
      if (member.find('*') != std::string::npos) {
        Result<std::vector<BuildingBlock>> expanded =
            expand_member_pattern(candidate, root, options, workspace_root);
        if (!expanded.ok()) return Err(std::move(expanded).error());
        found = std::move(expanded).value();
      } else if (path_exists(candidate)) {
        Result<BuildingBlock> crate = read_crate_manifest(candidate, workspace_root);
        if (crate.ok()) found.push_back(std::move(crate).value());
      }
      for (BuildingBlock& crate : found) {
        if (taken.insert(crate.name).second) crates.push_back(std::move(crate));
      }
    }
    return crates;
  }

  // A single package.
  if (manifest->contains("package")) {
    Result<BuildingBlock> crate = crate_block_from_manifest(root, manifest.value());
    if (!crate.ok()) return Err(std::move(crate).error());
    std::vector<BuildingBlock> crates;
    crates.push_back(std::move(crate).value());
    return crates;
  }
  return Err(std::string("Invalid Cargo.toml: no [workspace] or [package] section found"));
}

// The manifests are read on the pool; the map is then walked in name
// order, so of two packages with one library name the later name wins on
// every run.
LibNames map_crate_lib_names(const PackageDirectoryMap& packages, const files::WorkspaceRoot* root) {
  std::vector<std::pair<std::string, fs::path>> listed(packages.begin(), packages.end());
  // (has a library name, that name) per package, in map order.
  std::vector<std::pair<bool, std::string>> libs = map_entries_in_parallel(
      listed, root,
      [](const files::WorkspaceRoot* root,
         const std::pair<std::string, fs::path>& package) -> std::optional<std::pair<bool, std::string>> {
        Result<toml::table> manifest = read_manifest_table(package.second / "Cargo.toml", root);
        if (!manifest.ok()) return std::pair<bool, std::string>(false, std::string());
        std::optional<std::string> lib = manifest_lib_name(manifest.value());
        if (!lib) return std::pair<bool, std::string>(false, std::string());
        return std::pair<bool, std::string>(true, std::move(*lib));
      });
  LibNames names;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const auto& [has_lib, lib] = libs[i];
    if (!has_lib || underscore_form(listed[i].first) == lib) continue;
    names[lib] = listed[i].first;
  }
  return names;
}

}  // namespace velkor::scanner::rust
