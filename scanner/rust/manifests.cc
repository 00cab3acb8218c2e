#include "scanner/rust/manifests.h"

#include <utility>

#include "model/block_lookup.h"
#include "model/log.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/workspace_files.h"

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

const toml::Value* table_at(const toml::Value& table, std::string_view key) {
  const toml::Value* value = table.find(key);
  return value && value->is_table() ? value : nullptr;
}

// The text of a string entry of a table, or nothing.
std::optional<std::string> string_at(const toml::Value* table, std::string_view key) {
  const toml::Value* value = table ? table->find(key) : nullptr;
  if (!value || value->kind != toml::Kind::String) return std::nullopt;
  return value->string;
}

// The first number, in document order, that does not fit 64 bits.
const toml::Value* oversized_number(const toml::Value& root) {
  std::vector<const toml::Value*> stack{&root};
  while (!stack.empty()) {
    const toml::Value* value = stack.back();
    stack.pop_back();
    if (value->kind == toml::Kind::Integer && !value->integer.fits_i64()) return value;
    if (value->kind == toml::Kind::Float && value->float_overflow) return value;
    for (auto it = value->array.rbegin(); it != value->array.rend(); ++it) stack.push_back(&*it);
    for (auto it = value->table.rbegin(); it != value->table.rend(); ++it) stack.push_back(&it->second);
  }
  return nullptr;
}

std::string fault_text(std::string_view text, const fs::path& manifest, std::string_view message, std::size_t at) {
  const toml::Position position = toml::text_position(text, at);
  return lossy_utf8(manifest.native()) + ": " + std::string(message) + " at line " + std::to_string(position.line) +
         " column " + std::to_string(position.column);
}

}  // namespace

Result<toml::Value, ManifestFault> parse_manifest(std::string_view text, const fs::path& manifest) {
  Result<toml::Value, toml::ParseError> parsed = toml::parse(text);
  if (!parsed.ok()) {
    const toml::ParseError& error = parsed.error();
    return Err(ManifestFault{fault_text(text, manifest, error.message, error.span.begin), error.too_deep});
  }
  if (const toml::Value* number = oversized_number(parsed.value())) {
    const std::string_view message =
        number->kind == toml::Kind::Integer ? "integer number overflowed" : "floating-point number overflowed";
    return Err(ManifestFault{fault_text(text, manifest, message, number->span.begin), false});
  }
  return std::move(parsed).value();
}

// The refusal keeps the place, so a user can find the fault.
Result<toml::Value> read_manifest_table(const fs::path& manifest, const files::WorkspaceRoot* root) {
  Result<std::string> text = read_manifest_text(manifest, root);
  if (!text.ok()) return Err(std::move(text).error());
  Result<toml::Value, ManifestFault> parsed = parse_manifest(text.value(), manifest);
  if (!parsed.ok()) return Err(std::move(parsed.error().message));
  return std::move(parsed).value();
}

std::optional<std::string> manifest_package_name(const toml::Value& manifest) {
  return string_at(table_at(manifest, "package"), "name");
}

std::optional<std::string> manifest_lib_name(const toml::Value& manifest) {
  return string_at(table_at(manifest, "lib"), "name");
}

// Only the keys count: a renamed dependency (alias = { package = "x" })
// is known under its alias, as the source writes it.
std::vector<DependencyReference> declared_dependency_references(const toml::Value* table) {
  std::vector<DependencyReference> references;
  if (!table || !table->is_table()) return references;
  // A table's keys are in byte order.
  for (const auto& [name, value] : table->table) references.push_back(DependencyReference::plain(name, name));
  return references;
}

Result<BuildingBlock> crate_block_from_manifest(const fs::path& dir, const toml::Value& manifest) {
  if (!table_at(manifest, "package")) return Err(std::string("No [package] section found in Cargo.toml"));
  std::optional<std::string> name = manifest_package_name(manifest);
  if (!name) return Err(std::string("Package name not found or not a string"));
  BuildingBlock crate(*name, lossy_utf8(dir.native()), BuildingBlockKind::Package, Language::Rust);
  for (std::string_view key : {"dependencies", "dev-dependencies", "build-dependencies"}) {
    std::vector<DependencyReference> declared = declared_dependency_references(manifest.find(key));
    for (DependencyReference& reference : declared) crate.references.push_back(std::move(reference));
  }
  return crate;
}

Result<BuildingBlock> read_crate_manifest(const fs::path& dir, const files::WorkspaceRoot* root) {
  Result<toml::Value> manifest = read_manifest_table(dir / "Cargo.toml", root);
  if (!manifest.ok()) return Err(std::move(manifest).error());
  return crate_block_from_manifest(dir, manifest.value());
}

Result<std::vector<BuildingBlock>> discover_crates(const fs::path& root, const ScanOptions& options,
                                                   const files::WorkspaceRoot* workspace_root) {
  fs::path manifest_path = root / "Cargo.toml";
  if (!path_exists(manifest_path)) {
    return Err("Cargo.toml not found at " + lossy_utf8(manifest_path.native()));
  }
  Result<toml::Value> manifest = read_manifest_table(manifest_path, workspace_root);
  if (!manifest.ok()) return Err(std::move(manifest).error());

  // A workspace: the root's own package first (a virtual manifest has
  // none), then each member in the listed order; a name already taken
  // keeps its first crate.
  if (const toml::Value* workspace = manifest->find("workspace")) {
    std::vector<BuildingBlock> crates;
    NameSet taken;
    Result<BuildingBlock> root_crate = crate_block_from_manifest(root, manifest.value());
    if (root_crate.ok()) {
      taken.insert(root_crate->name);
      crates.push_back(std::move(root_crate).value());
    }
    const toml::Value* members = workspace->find("members");
    if (!members || !members->is_array()) return crates;
    for (const toml::Value& item : members->array) {
      if (item.kind != toml::Kind::String) continue;
      const std::string& member = item.string;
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
  if (manifest->find("package")) {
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
        Result<toml::Value> manifest = read_manifest_table(package.second / "Cargo.toml", root);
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
