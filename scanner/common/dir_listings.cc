/*
 * Reads each directory at most once per DirListings and answers questions about its entries from
 * memory. DirListings::dir hands out one ListedDir per path without touching the disk; the first
 * question that needs the entries goes through listing(), which reads, sorts and publishes them.
 * Subdirectories are again ListedDirs of the same owner, so a descent and a direct lookup of the
 * same path share one listing. A ListedDir lives only as long as its owner.
 */
#include "scanner/common/dir_listings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

namespace {

// From this many subdirectories on, they are read on the scan pool.
constexpr std::size_t kPooledReads = 16;

struct ReadEntry {
  std::string name;
  bool is_dir = false;
};

// Whether the entry is a directory, links followed: the type the listing
// gave, and a system call only for a link or an entry of unknown type.
bool is_directory_entry(const fs::path& dir, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info;
  // A dangling link fails here: it is listed by name but is no directory.
  return ::stat((dir / entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Every entry of `dir` but "." and "..", in listing order; `error` is set
// when the directory cannot be opened or reading stops early.
std::vector<ReadEntry> read_dir(const fs::path& dir, std::error_code& error) {
  std::vector<ReadEntry> entries;
  error = for_each_listed_entry(dir, [&](const dirent& entry) {
            entries.push_back(ReadEntry{std::string(entry.d_name), is_directory_entry(dir, entry)});
          }).error;
  return entries;
}

}  // namespace

const ListedDir::Listing& ListedDir::listing() const {
  if (was_read_.load(std::memory_order_acquire)) return listing_;
  std::lock_guard<ShortLock> lock(read_mutex_);
  // A thread that waited for the lock finds the work done. The lock already orders this load, so
  // relaxed is enough.
  if (!was_read_.load(std::memory_order_relaxed)) {
    std::vector<ReadEntry> entries = read_dir(path_, listing_.error);
    // has() searches the names by halves, so they must stay in this order.
    std::sort(entries.begin(), entries.end(), [](const ReadEntry& a, const ReadEntry& b) { return a.name < b.name; });
    listing_.names.reserve(entries.size());
    for (ReadEntry& entry : entries) {
      // Stores the position the name is about to get. With a file `a` and directories `b` and `c`,
      // subdirs is {1, 2}, and subdirectory(1) is names[2], `c`.
      if (entry.is_dir) listing_.subdirs.push_back(static_cast<std::uint32_t>(listing_.names.size()));
      listing_.names.push_back(std::move(entry.name));
    }
    listing_.subdir_listings = std::make_unique<std::atomic<const ListedDir*>[]>(listing_.subdirs.size());
    // Must come last: readers that see true use listing_ without the lock, and nothing may change
    // it afterwards except the subdirectory slots, which are atomic.
    was_read_.store(true, std::memory_order_release);
  }
  return listing_;
}

bool ListedDir::has(std::string_view name) const {
  // Does not call listing(), which would read the whole directory for one name.
  if (!was_read_.load(std::memory_order_acquire)) return entry_exists(path_, name);
  const Listing& read = listing_;
  if (std::binary_search(read.names.begin(), read.names.end(), name,
                         [](std::string_view a, std::string_view b) { return a < b; })) {
    return true;
  }
  // After a full read a missing name is final; only a listing cut short needs the second question.
  return read.error && entry_exists(path_, name);
}

bool ListedDir::has_any(std::initializer_list<std::string_view> names) const {
  return std::any_of(names.begin(), names.end(), [this](std::string_view name) { return has(name); });
}

bool ListedDir::has_extension(std::initializer_list<std::string_view> extensions) const {
  // Reads the directory if needed, unlike has(). Directories count as well as files.
  for (const std::string& name : listing().names) {
    const std::string_view extension = file_extension(name);
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) return true;
  }
  return false;
}

bool ListedDir::has_path(std::string_view relative) const { return entry_exists(path_, relative); }

void ListedDir::read_with_subdirectories() const {
  // Counting reads this directory first, so the tasks below find its listing ready.
  const std::size_t count = subdirectory_count();
  if (count < kPooledReads) {
    for (std::size_t i = 0; i < count; ++i) subdirectory(i).read();
    return;
  }
  detail::run_indexed(count, [this](std::size_t i) { subdirectory(i).read(); });
}

std::error_code ListedDir::error() const { return listing().error; }

std::size_t ListedDir::subdirectory_count() const { return listing().subdirs.size(); }

const ListedDir& ListedDir::subdirectory(std::size_t index) const {
  const Listing& read = listing();
  // Remembers the subdirectory, so later calls skip building its path and locking a shard. `index`
  // must be below subdirectory_count(); it is not checked.
  std::atomic<const ListedDir*>& slot = read.subdir_listings[index];
  const ListedDir* sub = slot.load(std::memory_order_acquire);
  if (sub == nullptr) {
    // Two threads may both get here; the owner gives them the same one.
    sub = &owner_.dir(entry_path(path_, read.names[read.subdirs[index]]));
    slot.store(sub, std::memory_order_release);
  }
  return *sub;
}

std::vector<fs::path> ListedDir::subdirectory_paths() const {
  const Listing& read = listing();
  std::vector<fs::path> paths;
  paths.reserve(read.subdirs.size());
  for (std::uint32_t index : read.subdirs) paths.push_back(entry_path(path_, read.names[index]));
  return paths;
}

DirListings::~DirListings() {
  try {
    // Takes no shard lock, so no other thread may still use the listings.
    detail::run_indexed(kShards, [this](std::size_t i) { shards_[i].dirs.clear(); });
  } catch (...) {
    // No pool: the shards are freed here, on this thread.
  }
}

const ListedDir& DirListings::dir(const fs::path& path) {
  // The path's text is the key: `a` and `a/` get separate listings.
  Shard& shard = shards_[std::hash<std::string>{}(path.native()) % kShards];
  std::lock_guard<ShortLock> lock(shard.mutex);
  std::unique_ptr<ListedDir>& slot = shard.dirs[path.native()];
  // Only the object is made under the shard's lock, not its listing, so a slow disk does not hold
  // up other paths. The map owns it by pointer, so the reference returned stays valid when the map
  // grows.
  if (!slot) slot.reset(new ListedDir(*this, path));
  return *slot;
}

}  // namespace velkor::scanner
