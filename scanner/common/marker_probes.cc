#include "scanner/common/marker_probes.h"

#include <atomic>

#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

Result<bool, std::error_code> run_marker_test(const fs::path& dir, MarkerTest test) {
  DirListings listings;
  return test(listings.dir(dir));
}

bool any_entry_exists(const fs::path& dir, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (entry_exists(dir, name)) return true;
  }
  return false;
}

namespace {

// From this many subdirectories on, they are tested on the scan pool: the
// directory that holds a workspace's packages has hundreds, each test a
// listing or a system call the first time it is asked.
constexpr std::size_t kPooledSubdirectories = 16;

// Whether `test` holds for one of the subdirectories; the answer does not
// depend on which are tested first.
template <typename Test>
bool any_subdirectory(const ListedDir& dir, const Test& test) {
  const std::size_t count = dir.subdirectory_count();
  if (count < kPooledSubdirectories) {
    for (std::size_t i = 0; i < count; ++i) {
      if (test(dir.subdirectory(i))) return true;
    }
    return false;
  }
  std::atomic<bool> found{false};
  detail::run_indexed(count, [&](std::size_t i) {
    if (!found.load(std::memory_order_relaxed) && test(dir.subdirectory(i))) {
      found.store(true, std::memory_order_relaxed);
    }
  });
  return found.load();
}

}  // namespace

bool subdirectory_has_entry(const ListedDir& dir, std::string_view name) {
  return any_subdirectory(dir, [name](const ListedDir& sub) { return sub.has(name); });
}

bool subdirectory_or_below_has_entry(const ListedDir& dir, std::string_view name) {
  return any_subdirectory(dir, [name](const ListedDir& sub) {
    return sub.has(name) || any_subdirectory(sub, [name](const ListedDir& below) { return below.has(name); });
  });
}

bool subdirectory_has_extension(const ListedDir& dir, std::string_view extension) {
  return any_subdirectory(dir, [extension](const ListedDir& sub) { return sub.has_extension({extension}); });
}

Result<bool, std::error_code> dir_or_subdirectory_has_path(const ListedDir& dir, std::string_view relative) {
  if (dir.has_path(relative)) return true;
  if (any_subdirectory(dir, [relative](const ListedDir& sub) { return sub.has_path(relative); })) return true;
  // A listing cut short fails only when what it read holds no answer.
  if (dir.error()) return Err(dir.error());
  return false;
}

Result<bool, std::error_code> dir_or_subdirectory_has_path(const fs::path& dir, std::string_view relative) {
  DirListings listings;
  return dir_or_subdirectory_has_path(listings.dir(dir), relative);
}

}  // namespace velkor::scanner
