#pragma once
// The bytes of source files as last read, handed out again while the file
// is provably the same.
//
// An assistant calls the tools again and again on a workspace that barely
// changes, and every call would read every source file anew: the open,
// read and close of each file, and the checks that keep a read inside the
// workspace, are most of what a repeat call costs once the parses come from
// the content cache. A snapshot keeps the bytes of a file together with the
// version the file had when it was opened (device, inode, type, size,
// modification and change time, files/workspace_file.h); a later read of
// the same path, for the same workspace root, whose file still has that
// version takes the bytes without opening the file.
//
// The version proves the content only when the timestamps had settled
// before the read began: a file written within the clock's granularity
// after being read could keep every field of its version. A snapshot is
// therefore handed out only when the file's change and modification times
// lie more than `kSettleTime` before the moment its read began; any other
// file is read every time, until it has been left alone that long. Since a
// write, rename or new link of a file always moves its change time to the
// present, and no program can set that time back, a settled version cannot
// come back with other bytes.
//
// The same holds for a directory's listing: adding, removing or renaming an
// entry moves the directory's change and modification times, and an
// entry's type is its inode's, which never changes; so a settled listing
// of a directory that still has its version is still its listing (what a
// link among the entries leads to is not part of it).
//
// Memory is bounded: each shard drops snapshots (second_chance.h) once
// their bytes pass its share of the budget. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "files/workspace_file.h"
#include "scanner/common/short_lock.h"

namespace velkor::scanner {

class SourceSnapshots {
 public:
  // Nanoseconds since the epoch, on the clock file times are given in.
  using Clock = std::function<std::int64_t()>;

  // How long a file's times must lie before its read for the read to be
  // kept: longer than the coarsest timestamp granularity of common file
  // systems (two seconds on FAT).
  static constexpr std::int64_t kSettleTime = std::int64_t{3} * 1000 * 1000 * 1000;

  explicit SourceSnapshots(std::size_t byte_budget, Clock now = system_clock_nanoseconds);

  // What is kept of a read: the bytes and their hash.
  struct Found {
    std::shared_ptr<const std::string> bytes;
    std::size_t hash = 0;
  };

  // The bytes kept for `path` read below `root` (its canonical text; empty
  // for a file named outright) when the file now has the `version` they
  // were read at; nothing otherwise.
  std::optional<Found> find(std::string_view root, const std::string& path, const files::FileVersion& version);

  // Keeps `bytes`, read from `path` below `root` at `version`, when the
  // version had settled at `read_began` (a reading of the clock taken
  // before the file was opened); forgets an older snapshot of the path
  // either way.
  void keep(std::string_view root, const std::string& path, const files::FileVersion& version,
            std::int64_t read_began, std::shared_ptr<const std::string> bytes, std::size_t hash = 0);

  // The clock's reading now.
  std::int64_t now() const { return now_(); }

  // Drops every snapshot (a benchmark's cold start).
  void clear();

  static std::int64_t system_clock_nanoseconds();

 private:
  static constexpr std::size_t kShards = 32;

  struct Snapshot {
    std::string root;
    files::FileVersion version;
    std::shared_ptr<const std::string> bytes;
    std::size_t hash = 0;
    bool used = false;  // found since it last came to the front
    std::list<const std::string*>::iterator position;
  };
  struct Shard {
    ShortLock mutex;
    std::unordered_map<std::string, Snapshot> entries;  // by path
    std::list<const std::string*> order;                // newest first
    std::size_t bytes = 0;
  };

  Shard& shard_of(const std::string& path);
  void erase(Shard& shard, std::unordered_map<std::string, Snapshot>::iterator entry);
  static std::size_t cost(const std::string& path, const Snapshot& snapshot);

  std::size_t shard_budget_;
  Clock now_;
  Shard shards_[kShards];
};

// The snapshots of the process's scans: of source texts, and of directory
// listings (dir_walk.h), each kept by path alone.
SourceSnapshots& source_snapshots();
SourceSnapshots& listing_snapshots();

}  // namespace velkor::scanner
