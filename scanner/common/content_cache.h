#pragma once
// Work derived from a file's bytes alone (a parse and what its queries
// found), kept for the life of the process and handed out again while the
// bytes are the same.
//
// An assistant calls the tools many times on a workspace that barely
// changes between calls; every call still reads every file, but a file
// whose bytes equal those of an earlier read skips its parse. The key is the
// content itself (with a `kind` naming how the value was derived, such as
// the grammar), compared byte for byte, never a timestamp or a hash alone,
// so a value is reused only for the very same text and an answer is always
// the one a fresh scan gives. Whatever depends on more than the bytes (the
// file's path, the workspace around it, the disk) must stay out of the
// value and be computed afresh.
//
// Memory is bounded: each shard drops its least recently used entries once
// the bytes it holds (keys and values' own estimate) pass its share of the
// budget. Thread-safe; a miss computes outside the lock, so two threads may
// compute the same value once each.

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velkor::scanner {

template <typename Value>
class ContentCache {
 public:
  explicit ContentCache(std::size_t byte_budget) : shard_budget_(byte_budget / kShards) {}

  // `compute()` gives the value on a miss; `cost(value)` its size in bytes.
  template <typename Compute, typename Cost>
  std::shared_ptr<const Value> get(std::string_view kind, std::string_view content, const Compute& compute,
                                   const Cost& cost) {
    std::string key;
    key.reserve(kind.size() + 1 + content.size());
    key.append(kind).push_back('\0');
    key.append(content);
    Shard& shard = shards_[std::hash<std::string>{}(key) % kShards];
    {
      std::lock_guard<std::mutex> lock(shard.mutex);
      auto found = shard.entries.find(key);
      if (found != shard.entries.end()) {
        shard.order.splice(shard.order.begin(), shard.order, found->second.position);
        return found->second.value;
      }
    }
    auto value = std::make_shared<const Value>(compute());
    const std::size_t size = key.size() + cost(*value);
    if (size > shard_budget_) return value;  // too large to keep
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto [slot, inserted] = shard.entries.try_emplace(std::move(key));
    if (!inserted) return slot->second.value;
    shard.order.push_front(&slot->first);
    slot->second = Entry{value, size, shard.order.begin()};
    shard.bytes += size;
    while (shard.bytes > shard_budget_) {
      auto oldest = shard.entries.find(*shard.order.back());
      shard.bytes -= oldest->second.size;
      shard.order.pop_back();
      shard.entries.erase(oldest);
    }
    return value;
  }

  // Drops every entry (a benchmark's cold start).
  void clear() {
    for (Shard& shard : shards_) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      shard.entries.clear();
      shard.order.clear();
      shard.bytes = 0;
    }
  }

 private:
  static constexpr std::size_t kShards = 32;

  struct Entry {
    std::shared_ptr<const Value> value;
    std::size_t size = 0;
    std::list<const std::string*>::iterator position;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
    std::list<const std::string*> order;  // most recently used first
    std::size_t bytes = 0;
  };

  std::size_t shard_budget_;
  Shard shards_[kShards];
};

}  // namespace velkor::scanner
