#include "scanner/common/marker_probes.h"

#include <atomic>
#include <vector>

#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

bool any_entry_exists(const fs::path& dir, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (entry_exists(dir, name)) return true;
  }
  return false;
}

namespace {

// From this many subdirectories on, they are tested on the scan pool: the
// directory that holds a workspace's packages has hundreds, each test a
// system call or a listing.
constexpr std::size_t kPooledSubdirectories = 16;

// Whether `test` holds for one of the subdirectories; the answer does not
// depend on which are tested first.
template <typename Test>
bool any_subdirectory(const fs::path& dir, const Test& test) {
  // Only a yes-or-no test of them all is made, so they need no sorting.
  const std::vector<fs::path> subdirs = list_subdirectories_unsorted(dir);
  if (subdirs.size() < kPooledSubdirectories) {
    for (const fs::path& sub : subdirs) {
      if (test(sub)) return true;
    }
    return false;
  }
  std::atomic<bool> found{false};
  detail::run_indexed(subdirs.size(), [&](std::size_t i) {
    if (!found.load(std::memory_order_relaxed) && test(subdirs[i])) found.store(true, std::memory_order_relaxed);
  });
  return found.load();
}

}  // namespace

bool subdirectory_has_entry(const fs::path& dir, std::string_view name) {
  return any_subdirectory(dir, [name](const fs::path& sub) { return entry_exists(sub, name); });
}

bool subdirectory_or_below_has_entry(const fs::path& dir, std::string_view name) {
  return any_subdirectory(
      dir, [name](const fs::path& sub) { return entry_exists(sub, name) || subdirectory_has_entry(sub, name); });
}

bool subdirectory_has_extension(const fs::path& dir, std::string_view extension) {
  return any_subdirectory(dir,
                          [extension](const fs::path& sub) { return dir_has_file_with_extension(sub, extension); });
}

bool dir_or_subdirectory_has_extension(const fs::path& dir, std::string_view extension) {
  return dir_has_file_with_extension(dir, extension) || subdirectory_has_extension(dir, extension);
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
