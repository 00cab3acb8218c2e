/*
 * Decides which directories count as Python packages and builds package blocks from them. Both
 * listings share one filtered pass over a folder's direct children and differ only in how they
 * sort the result. A child is checked for __init__.py first and walked in depth only when that is
 * missing. Failures are not reported: a folder that cannot be listed yields an empty result.
 */
#include "scanner/python/python_dirs.h"

#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/sort_orders.h"

namespace velkor::scanner::python {

namespace fs = std::filesystem;

bool has_python_sources(const fs::path& dir) {
  DirectoryWalker walker(dir, std::nullopt, walk_entries_unskipped_dirs());
  while (std::optional<WalkItem> item = walker.next()) {
    const WalkEntry* entry = std::get_if<WalkEntry>(&*item);
    if (entry == nullptr) continue;  // walk errors are passed over
    const std::string name = entry->file_name().native();
    std::string_view extension = file_extension(name);
    if (extension == "py" || extension == "pyi") return true;
  }
  return false;
}

bool is_python_package_dir(const fs::path& path) {
  if (!is_directory_followed(path)) return false;
  std::error_code ec;
  // The error_code overload does not throw on a failed lookup; a missing file or dangling link
  // falls through to the walk.
  fs::file_status init = fs::status(path / "__init__.py", ec);
  if (!ec && fs::exists(init)) return true;
  return has_python_sources(path);
}

// The package directories of `dir` with their names, in listing order.
static std::vector<NamedDir> python_package_entries(const fs::path& dir) {
  std::vector<NamedDir> out;
  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(dir);
  if (!entries.ok()) return out;
  for (DirectoryEntry& entry : entries.value()) {
    std::string name = entry.file_name().native();
    // Names are tested before the package check, so a skipped folder such as venv is never walked.
    if (!is_valid_utf8(name) || is_skipped_dir_name(name)) continue;
    if (!is_python_package_dir(entry.path)) continue;
    out.push_back(NamedDir{std::move(name), std::move(entry.path)});
  }
  return out;
}

std::vector<fs::path> list_python_package_dirs(const fs::path& dir) {
  std::vector<fs::path> out;
  for (NamedDir& named : python_package_entries(dir)) out.push_back(std::move(named.path));
  sort_paths(out);
  return out;
}

std::vector<NamedDir> list_python_subpackages(const fs::path& dir) {
  std::vector<NamedDir> out = python_package_entries(dir);
  sort_named_dirs_by_name(out);
  return out;
}

std::string python_dir_name(const std::filesystem::path& dir) {
  std::vector<PathComponent> components = split_path_components(dir.native());
  // "ws/shop" gives "shop"; a block built from "ws/.." starts with an empty name.
  if (components.empty() || components.back().kind != ComponentKind::kNormal) return {};
  return lossy_utf8(components.back().text);
}

// Keeps one block per input in input order, so root_package can take front() after passing one
// directory.
std::vector<BuildingBlock> python_package_blocks(const std::vector<std::filesystem::path>& dirs) {
  std::vector<BuildingBlock> out;
  out.reserve(dirs.size());
  for (const std::filesystem::path& dir : dirs) {
    out.emplace_back(python_dir_name(dir), lossy_utf8(dir.native()), BuildingBlockKind::Package, Language::Python);
  }
  return out;
}

}  // namespace velkor::scanner::python
