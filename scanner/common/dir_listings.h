#pragma once
// One listing of every directory that language detection looks at.
//
// The marker probes of nine languages ask the same directories the same
// questions (does a name exist, does an entry have an extension, which
// entries are subdirectories), some two levels down, and the walk below the
// root lists the same directories again to go down. One detection keeps one
// DirListings: a directory is read once, on first use, into its entry names
// (in byte order) with whether each is a directory, and every later question
// about its entries is answered from that listing. The directories are not
// expected to change during one detection.
//
// A question of one name does not read a directory by itself: a directory
// not read yet has the name asked of the file system, since one query costs
// less than a listing nobody else uses. Detection reads each directory it
// probes, and its subdirectories, before the tests ask (dir.read_with_subdirectories()).
//
// A directory that cannot be read to its end answers from what was read; a
// name not among those is then asked of the file system, as a query of the
// name alone would be (a directory that may be searched but not read still
// shows a build file it holds).
//
// Every member may be called from any thread. The first thread to ask reads
// the directory and the others wait for it; reading runs no pool tasks, so
// the wait cannot deadlock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "scanner/common/short_lock.h"

namespace velkor::scanner {

class DirListings;

// A directory as one listing shows it. "Is a directory" follows links, as a
// listing of subdirectories does; links are never read further than that.
class ListedDir {
 public:
  ListedDir(const ListedDir&) = delete;
  ListedDir& operator=(const ListedDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Whether an entry `name` exists (file, directory or link), as
  // entry_exists() answers: from the listing once the directory has been
  // read, else asked of the file system.
  bool has(std::string_view name) const;
  bool has_any(std::initializer_list<std::string_view> names) const;
  // Whether an entry's extension (file_extension()) is one of `extensions`.
  bool has_extension(std::initializer_list<std::string_view> extensions) const;
  // Whether `relative`, a path of several names such as "a/b/c",
  // exists below the directory. Asked of the file system at once: listing
  // each directory on the way would cost more than the one query.
  bool has_path(std::string_view relative) const;

  // Why the directory could not be read to its end; empty when it was.
  std::error_code error() const;
  // Reads the directory now, when it has not been read yet.
  void read() const { (void)listing(); }
  // Reads the directory and then its subdirectories, those of a large
  // directory side by side on the scan pool.
  void read_with_subdirectories() const;

  // The entries that are directories, in name order (the path order of
  // sort_paths() for siblings); none when the directory cannot be read.
  std::size_t subdirectory_count() const;
  const ListedDir& subdirectory(std::size_t index) const;
  std::vector<std::filesystem::path> subdirectory_paths() const;

 private:
  friend class DirListings;

  struct Listing {
    std::vector<std::string> names;       // byte order
    std::vector<std::uint32_t> subdirs;   // indices into `names`, in order
    std::error_code error;
    // Per subdirectory: its own listing, once asked for.
    std::unique_ptr<std::atomic<const ListedDir*>[]> subdir_listings;
  };

  ListedDir(DirListings& owner, std::filesystem::path path) : owner_(owner), path_(std::move(path)) {}
  // The directory is read on the first call.
  const Listing& listing() const;

  DirListings& owner_;
  const std::filesystem::path path_;
  // Set once listing_ is complete; listing_ is written once, under
  // read_mutex_ (a mutex rather than std::call_once, whose first call always
  // costs a system call to wake waiters, one per directory).
  mutable std::atomic<bool> was_read_{false};
  mutable ShortLock read_mutex_;
  mutable Listing listing_;
};

// The listings of one detection, one per directory path.
class DirListings {
 public:
  DirListings() = default;
  // The listings are freed on the scan pool, a shard per task: a
  // workspace's listings are thousands of small allocations made on the
  // pool's threads, and freeing them on one thread is a serial step as long
  // as the detection's reads.
  ~DirListings();
  DirListings(const DirListings&) = delete;
  DirListings& operator=(const DirListings&) = delete;

  // The directory at `path`; it is read when first asked about its entries.
  const ListedDir& dir(const std::filesystem::path& path);

 private:
  // The directories by path, in shards so that the threads of one
  // detection seldom wait for each other; a directory never moves.
  struct Shard {
    ShortLock mutex;  // guards dirs
    std::unordered_map<std::string, std::unique_ptr<ListedDir>> dirs;
  };
  static constexpr std::size_t kShards = 16;
  Shard shards_[kShards];
};

}  // namespace velkor::scanner
