#include "scanner/common/marker_probes.h"

#include "scanner/common/dir_walk.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

bool any_entry_exists(const fs::path& dir, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (entry_exists(dir, name)) return true;
  }
  return false;
}

bool subdirectory_has_entry(const fs::path& dir, std::string_view name) {
  for (const fs::path& sub : list_subdirectories(dir)) {
    if (entry_exists(sub, name)) return true;
  }
  return false;
}

bool dir_or_subdirectory_has_extension(const fs::path& dir, std::string_view extension) {
  if (dir_has_file_with_extension(dir, extension)) return true;
  for (const fs::path& sub : list_subdirectories(dir)) {
    if (dir_has_file_with_extension(sub, extension)) return true;
  }
  return false;
}

Result<bool, std::error_code> dir_or_subdirectory_has_path(const fs::path& dir, std::string_view relative) {
  if (entry_exists(dir, relative)) return true;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Err(ec);
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (is_directory_followed(it->path()) && entry_exists(it->path(), relative)) return true;
  }
  if (ec) return Err(ec);
  return false;
}

}  // namespace velkor::scanner
