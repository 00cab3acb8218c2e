#pragma once
// Work derived from a file's bytes alone (a parse and what its queries
// found), kept for the life of the process and handed out again while the
// bytes are the same.
//
// An assistant calls the tools many times on a workspace that barely
// changes between calls; every call still looks at every file, but a file
// whose bytes equal those of an earlier read skips its parse. The key is the
// content itself (with a `kind` naming how the value was derived, such as
// the grammar), compared byte for byte (or known to be the very bytes kept),
// never a timestamp or a hash alone, so a value is reused only for the very
// same text and an answer is always the one a fresh scan gives. Whatever depends on more than the bytes (the
// file's path, the workspace around it, the disk) must stay out of the
// value and be computed afresh.
//
// Memory is bounded: each shard drops entries (second_chance.h) once the
// bytes it holds (keys and values' own estimate) pass its share of the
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

#include "scanner/common/second_chance.h"
#include "scanner/common/short_lock.h"
#include "scanner/common/workspace_files.h"

namespace velkor::scanner {

template <typename Value>
class ContentCache {
 public:
  explicit ContentCache(std::size_t byte_budget) : shard_budget_(byte_budget / kShards) {}

  // `compute()` gives the value on a miss; `cost(value)` its size in bytes.
  template <typename Compute, typename Cost>
  std::shared_ptr<const Value> get(std::string_view kind, std::string_view content, const Compute& compute,
                                   const Cost& cost) {
    return find_or_compute(LookupKey{kind, content, key_hash(kind, content_hash(content)), nullptr}, nullptr, compute,
                           cost);
  }

  // The same for a source file's text as read (workspace_files.h): its hash
  // was taken when it was read, and a value kept for these very bytes is
  // found without comparing them; a kept key shares the bytes.
  template <typename Compute, typename Cost>
  std::shared_ptr<const Value> get(std::string_view kind, const SourceText& text, const Compute& compute,
                                   const Cost& cost) {
    return find_or_compute(LookupKey{kind, text.text(), key_hash(kind, text.content_hash()), text.bytes().get()},
                           &text.bytes(), compute, cost);
  }

  // Drops every entry (a benchmark's cold start).
  void clear() {
    for (Shard& shard : shards_) {
      std::lock_guard<ShortLock> lock(shard.mutex);
      shard.entries.clear();
      shard.order.clear();
      shard.bytes = 0;
    }
  }

 private:
  static constexpr std::size_t kShards = 32;

  // A kept key: the kind, the content (shared with whoever read it) and
  // their hash.
  struct StoredKey {
    std::string kind;
    std::shared_ptr<const std::string> content;
    std::size_t hash = 0;
  };
  // The same key as looked up, its bytes where the caller holds them;
  // `identity` the caller's shared bytes, when it has them.
  struct LookupKey {
    std::string_view kind;
    std::string_view content;
    std::size_t hash = 0;
    const std::string* identity = nullptr;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const StoredKey& key) const { return key.hash; }
    std::size_t operator()(const LookupKey& key) const { return key.hash; }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(const StoredKey& a, const StoredKey& b) const {
      return a.hash == b.hash && a.kind == b.kind && *a.content == *b.content;
    }
    bool operator()(const LookupKey& a, const StoredKey& b) const { return (*this)(b, a); }
    bool operator()(const StoredKey& a, const LookupKey& b) const {
      if (a.hash != b.hash || a.kind != b.kind) return false;
      return (b.identity != nullptr && b.identity == a.content.get()) || std::string_view(*a.content) == b.content;
    }
  };

  static std::size_t content_hash(std::string_view content) { return std::hash<std::string_view>{}(content); }
  static std::size_t key_hash(std::string_view kind, std::size_t h) {
    return h ^ (std::hash<std::string_view>{}(kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }

  // A lookup hashes and compares the bytes where they are; they are copied
  // into a key only when a value is kept and nobody shares them.
  template <typename Compute, typename Cost>
  std::shared_ptr<const Value> find_or_compute(const LookupKey& lookup,
                                               const std::shared_ptr<const std::string>* shared,
                                               const Compute& compute, const Cost& cost) {
    Shard& shard = shards_[lookup.hash % kShards];
    {
      std::lock_guard<ShortLock> lock(shard.mutex);
      auto found = shard.entries.find(lookup);
      if (found != shard.entries.end()) {
        found->second.used = true;
        return found->second.value;
      }
    }
    auto value = std::make_shared<const Value>(compute());
    const std::size_t key_size = lookup.kind.size() + 1 + lookup.content.size();
    const std::size_t size = key_size + cost(*value);
    if (size > shard_budget_) return value;  // too large to keep
    StoredKey key{std::string(lookup.kind),
                  shared != nullptr ? *shared : std::make_shared<const std::string>(lookup.content), lookup.hash};
    std::lock_guard<ShortLock> lock(shard.mutex);
    auto [slot, inserted] = shard.entries.try_emplace(std::move(key));
    if (!inserted) return slot->second.value;
    shard.order.push_front(&slot->first);
    slot->second = Entry{value, size, false, shard.order.begin()};
    shard.bytes += size;
    drop_oldest_unused(
        shard.order, shard.entries, [&] { return shard.bytes > shard_budget_; },
        [&](auto oldest) {
          shard.bytes -= oldest->second.size;
          shard.order.pop_back();
          shard.entries.erase(oldest);
        });
    return value;
  }

  struct Entry {
    std::shared_ptr<const Value> value;
    std::size_t size = 0;
    bool used = false;  // found since it last came to the front
    typename std::list<const StoredKey*>::iterator position;
  };
  struct Shard {
    ShortLock mutex;
    std::unordered_map<StoredKey, Entry, KeyHash, KeyEqual> entries;
    std::list<const StoredKey*> order;  // newest first
    std::size_t bytes = 0;
  };

  std::size_t shard_budget_;
  Shard shards_[kShards];
};

}  // namespace velkor::scanner
