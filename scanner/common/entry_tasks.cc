/*
 * Derives display stems from file names and wraps scanned blocks with their line counts, a missing
 * count read as 0.
 */
#include "scanner/common/entry_tasks.h"

#include "scanner/common/path_components.h"

namespace velkor::scanner {

std::string file_stem_or_unknown(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  // A path ending in a slash has an empty file name and gives "unknown", while ".." is returned as
  // it is.
  if (name.empty() || name == "." || name == "..") return name == ".." ? name : "unknown";
  std::size_t dot = name.rfind('.');
  std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  if (!is_valid_utf8(stem)) return "unknown";
  return stem;
}

std::optional<ModuleValue> directory_module_value(BuildingBlock module, const std::filesystem::path& dir) {
  if (module.children.empty() && module.lines_of_code.value_or(0) == 0) return std::nullopt;
  std::filesystem::path name = dir.filename();
  // Without a usable final name the module keeps the name it came with.
  if (!name.empty() && name != "." && name != "..") module.name = lossy_utf8(name.native());
  // Read before the move, which empties the module.
  std::uint64_t lines = module.lines_of_code.value_or(0);
  return ModuleValue{std::move(module), lines};
}

ModuleValue file_module_value(BuildingBlock module) {
  std::uint64_t lines = module.lines_of_code.value_or(0);
  return ModuleValue{std::move(module), lines};
}

}  // namespace velkor::scanner
