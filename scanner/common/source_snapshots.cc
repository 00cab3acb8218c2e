/*
 * Keeps bytes already read in shards picked by the hash of the path, each with its own lock, map,
 * queue and byte count. A reader takes the clock first, reads, and passes both to keep; find later
 * returns the bytes if root and version still match, and marks the entry. keep evicts through
 * drop_oldest_unused and erase under the same lock, so a shard is back within its share before
 * another thread sees it.
 */
#include "scanner/common/source_snapshots.h"

#include <time.h>

#include <utility>

#include "scanner/common/second_chance.h"

namespace velkor::scanner {

namespace {

std::int64_t nanoseconds(std::int64_t seconds, std::int64_t nanos) { return seconds * 1000 * 1000 * 1000 + nanos; }

// Whether both times of the version lie far enough before the read.
bool settled(const files::FileVersion& version, std::int64_t read_began) {
  // For a read begun at second 100 both times must lie before second 97; exactly 97 is still
  // refused.
  const std::int64_t latest = read_began - SourceSnapshots::kSettleTime;
  return nanoseconds(version.changed_seconds, version.changed_nanoseconds) < latest &&
         nanoseconds(version.modified_seconds, version.modified_nanoseconds) < latest;
}

// What the process keeps of the source texts it has read, at most this much.
constexpr std::size_t kSnapshotBudget = std::size_t{256} << 20;
// And of directory listings: those of some 500,000 directories of ten
// entries.
constexpr std::size_t kListingBudget = std::size_t{64} << 20;

}  // namespace

// Each shard gets an equal share: 256 MiB over 32 shards is 8 MiB, which is also the largest cost
// a single snapshot may have.
SourceSnapshots::SourceSnapshots(std::size_t byte_budget, Clock now)
    : shard_budget_(byte_budget / kShards), now_(std::move(now)) {}

std::int64_t SourceSnapshots::system_clock_nanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(static_cast<std::int64_t>(now.tv_sec), static_cast<std::int64_t>(now.tv_nsec));
}

SourceSnapshots::Shard& SourceSnapshots::shard_of(const std::string& path) {
  return shards_[std::hash<std::string>{}(path) % kShards];
}

std::size_t SourceSnapshots::cost(const std::string& path, const Snapshot& snapshot) {
  // Depends only on values that stay fixed while the entry is kept, so erase subtracts exactly
  // what keep added. `bytes` must not be null.
  return path.size() + snapshot.root.size() + snapshot.bytes->size() + sizeof(Snapshot) + 64;
}

void SourceSnapshots::erase(Shard& shard, std::unordered_map<std::string, Snapshot>::iterator entry) {
  shard.bytes -= cost(entry->first, entry->second);
  // The queue holds a pointer to the map's key, so its node goes before the entry that owns the
  // key.
  shard.order.erase(entry->second.position);
  shard.entries.erase(entry);
}

std::optional<SourceSnapshots::Found> SourceSnapshots::find(std::string_view root, const std::string& path,
                                                            const files::FileVersion& version) {
  Shard& shard = shard_of(path);
  std::lock_guard<ShortLock> lock(shard.mutex);
  auto found = shard.entries.find(path);
  if (found == shard.entries.end()) return std::nullopt;
  // A mismatch leaves the old entry in place; the next keep for the path replaces it, whichever
  // root it was read below.
  if (found->second.root != root || !(found->second.version == version)) return std::nullopt;
  found->second.used = true;
  return Found{found->second.bytes, found->second.hash};
}

void SourceSnapshots::keep(std::string_view root, const std::string& path, const files::FileVersion& version,
                           std::int64_t read_began, std::shared_ptr<const std::string> bytes, std::size_t hash) {
  Shard& shard = shard_of(path);
  std::lock_guard<ShortLock> lock(shard.mutex);
  // Removed first because emplace would leave an existing entry unchanged, and because the old
  // bytes must go even when the new ones are not kept.
  if (auto old = shard.entries.find(path); old != shard.entries.end()) erase(shard, old);
  if (!bytes || !settled(version, read_began)) return;
  Snapshot snapshot{std::string(root), version, std::move(bytes), hash, false, {}};
  const std::size_t size = cost(path, snapshot);
  if (size > shard_budget_) return;  // too large to keep
  auto entry = shard.entries.emplace(path, std::move(snapshot)).first;
  // Pointers to the keys of an unordered_map survive a rehash, so the queue can refer to them
  // without copying the path.
  shard.order.push_front(&entry->first);
  entry->second.position = shard.order.begin();
  shard.bytes += size;
  // An empty shard counts zero bytes, so the loop ends before it could ask an empty queue for its
  // back.
  drop_oldest_unused(
      shard.order, shard.entries, [&] { return shard.bytes > shard_budget_; },
      [&](auto oldest) { erase(shard, oldest); });
}

void SourceSnapshots::clear() {
  for (Shard& shard : shards_) {
    std::lock_guard<ShortLock> lock(shard.mutex);
    shard.entries.clear();
    shard.order.clear();
    shard.bytes = 0;
  }
}

SourceSnapshots& source_snapshots() {
  static SourceSnapshots snapshots(kSnapshotBudget);
  return snapshots;
}

SourceSnapshots& listing_snapshots() {
  static SourceSnapshots snapshots(kListingBudget);
  return snapshots;
}

}  // namespace velkor::scanner
