/*
 * Turns the composer.json at a workspace root into one package block and has that block filled
 * with modules. Discovery comes first: read_composer_package refuses a manifest without PSR-4
 * members and yields an unscanned block, which the package filter may then drop. After that
 * scan_php_packages reads the manifest a second time for the prefix map and shares map, root and
 * options with the workers that fill the blocks. A step that fails returns its error as text, and
 * the steps after it are not run.
 */
#include "scanner/php/package_discovery.h"

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "scanner/common/json_manifest.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/workspace_files.h"
#include "scanner/php/file_text.h"

namespace velkor::scanner::php {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kNoPsr4 = "No PSR-4 autoload mappings found in composer.json";

fs::path composer_json(const fs::path& root) { return root / "composer.json"; }

// Follows links, so a dangling link counts as absent. A directory of that name passes here and
// fails only when it is read.
bool metadata_readable(const fs::path& file) {
  std::error_code ec;
  fs::file_status status = fs::status(file, ec);
  return !ec && fs::exists(status);
}

// The manifest of the workspace at `root` is read only from inside it.
Result<nlohmann::json> read_json(const fs::path& file, const fs::path& root) {
  const files::WorkspaceRoot workspace_root(root);
  return read_json_manifest(file, &workspace_root);
}

// "autoload"."psr-4" when both are there and it is an object; else null.
const nlohmann::json* psr4_member(const nlohmann::json& manifest) {
  if (!manifest.is_object()) return nullptr;
  auto autoload = manifest.find("autoload");
  if (autoload == manifest.end() || !autoload->is_object()) return nullptr;
  auto psr4 = autoload->find("psr-4");
  if (psr4 == autoload->end() || !psr4->is_object()) return nullptr;
  // Points into the manifest passed in, so it is valid only while that manifest lives.
  return &*psr4;
}

}  // namespace

const PackageFinder& php_package_finder() {
  // Built once, on the first call, even when several threads make it together.
  static const PhpPackageFinder finder;
  return finder;
}

std::string composer_package_name(const nlohmann::json& manifest) {
  if (!manifest.is_object()) return "unknown";
  auto name = manifest.find("name");
  if (name == manifest.end() || !name->is_string()) return "unknown";
  // get_ref throws on a type mismatch, so the is_string check has to come first.
  const std::string& text = name->get_ref<const std::string&>();
  std::size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

Result<std::vector<BuildingBlock>> read_composer_package(const fs::path& root) {
  fs::path file = composer_json(root);
  if (!metadata_readable(file)) return Err("composer.json not found at " + file.string());
  Result<nlohmann::json> manifest = read_json(file, root);
  if (!manifest.ok()) return Err(std::move(manifest).error());

  std::string name = composer_package_name(*manifest);
  const nlohmann::json* psr4 = psr4_member(*manifest);
  // One member of any type is enough here: {"App\\": ["src/"]} passes, though read_psr4_map later
  // takes nothing from it.
  if (psr4 == nullptr || psr4->empty()) return Err(std::string(kNoPsr4));
  std::vector<BuildingBlock> packages;
  packages.emplace_back(std::move(name), std::string(), BuildingBlockKind::Package, Language::Php);
  return packages;
}

Result<Psr4Map> read_psr4_map(const fs::path& root) {
  Psr4Map map;
  fs::path file = composer_json(root);
  if (!metadata_readable(file)) return map;
  Result<nlohmann::json> manifest = read_json(file, root);
  if (!manifest.ok()) return Err(std::move(manifest).error());
  const nlohmann::json* psr4 = psr4_member(*manifest);
  if (psr4 == nullptr) return map;
  // The members come in key order (the parser keeps objects sorted), so of
  // "App" and "App\\" the second is entered last and wins.
  for (const auto& [key, value] : psr4->items()) {
    if (!value.is_string()) continue;  // a list of directories, null, ...
    std::string_view prefix = key;
    while (prefix.ends_with('\\')) prefix.remove_suffix(1);
    // An absolute value replaces root in path's operator/, and "../x" climbs out of it, so an
    // entry may lie outside the workspace.
    map[std::string(prefix)] = root / value.get_ref<const std::string&>();
  }
  return map;
}

ScanResult scan_php_packages(std::vector<BuildingBlock> packages, const fs::path& root,
                             const ScanOptions& options) {
  Result<Psr4Map> psr4 = read_psr4_map(root);
  if (!psr4.ok()) return Err(std::move(psr4).error());
  struct Shared {
    const Psr4Map& psr4;
    const fs::path& root;
    const ScanOptions& options;
  };
  // Holds references to this call's locals and parameters, so the workers must be finished before
  // it returns.
  Shared shared{*psr4, root, options};
  Status<std::string> status = fill_packages_in_parallel(packages, shared, [](const Shared& s, BuildingBlock& package) {
    return scan_php_package(s.psr4, s.root, s.options, package);
  });
  if (!status.ok()) return Err(std::move(status).error());
  return packages;
}

ScanResult PhpPackageFinder::find_packages(const fs::path& root, const ScanOptions& options) const {
  Result<std::vector<BuildingBlock>> packages = read_composer_package(root);
  if (!packages.ok()) return Err(std::move(packages).error());
  // Filtering before the scan spares a dropped package its directory walk. With none left, the
  // PSR-4 map is still read and its failure still returned.
  if (options.package_filter) retain_selected_packages(*packages, *options.package_filter);
  return scan_php_packages(std::move(packages).value(), root, options);
}

}  // namespace velkor::scanner::php
