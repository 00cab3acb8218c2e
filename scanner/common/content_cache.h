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
    // A lookup hashes and compares the bytes where they are; they are copied
    // into a key only when a value is kept.
    const LookupKey lookup{kind, content, key_hash(kind, content)};
    Shard& shard = shards_[lookup.hash % kShards];
    {
      std::lock_guard<std::mutex> lock(shard.mutex);
      auto found = shard.entries.find(lookup);
      if (found != shard.entries.end()) {
        shard.order.splice(shard.order.begin(), shard.order, found->second.position);
        return found->second.value;
      }
    }
    auto value = std::make_shared<const Value>(compute());
    const std::size_t key_size = kind.size() + 1 + content.size();
    const std::size_t size = key_size + cost(*value);
    if (size > shard_budget_) return value;  // too large to keep
    StoredKey key{std::string(), lookup.hash};
    key.bytes.reserve(key_size);
    key.bytes.append(kind).push_back('\0');
    key.bytes.append(content);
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

  // A kept key: the kind, a NUL and the content, with their hash.
  struct StoredKey {
    std::string bytes;
    std::size_t hash = 0;
  };
  // The same key as looked up, its bytes where the caller holds them.
  struct LookupKey {
    std::string_view kind;
    std::string_view content;
    std::size_t hash = 0;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const StoredKey& key) const { return key.hash; }
    std::size_t operator()(const LookupKey& key) const { return key.hash; }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(const StoredKey& a, const StoredKey& b) const { return a.hash == b.hash && a.bytes == b.bytes; }
    bool operator()(const LookupKey& a, const StoredKey& b) const { return (*this)(b, a); }
    bool operator()(const StoredKey& a, const LookupKey& b) const {
      const std::string_view bytes = a.bytes;
      return a.hash == b.hash && bytes.size() == b.kind.size() + 1 + b.content.size() &&
             bytes.substr(0, b.kind.size()) == b.kind && bytes[b.kind.size()] == '\0' &&
             bytes.substr(b.kind.size() + 1) == b.content;
    }
  };

  static std::size_t key_hash(std::string_view kind, std::string_view content) {
    const std::size_t h = std::hash<std::string_view>{}(content);
    return h ^ (std::hash<std::string_view>{}(kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }

  struct Entry {
    std::shared_ptr<const Value> value;
    std::size_t size = 0;
    typename std::list<const StoredKey*>::iterator position;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<StoredKey, Entry, KeyHash, KeyEqual> entries;
    std::list<const StoredKey*> order;  // most recently used first
    std::size_t bytes = 0;
  };

  std::size_t shard_budget_;
  Shard shards_[kShards];
};

}  // namespace velkor::scanner
