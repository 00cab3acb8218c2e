#pragma once
// The integer graphs under the cycle analysis (used by this library only).
//
// Paths are interned once per graph and numbered in byte order, so sorting
// ids sorts paths, and a successor list sorted by id is sorted by name. Edges
// keep pointers to the references of the block tree, which outlives every
// call; locations are copied only for edges that reach a result.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cycles/snarvel.h"
#include "model/block_lookup.h"
#include "model/building_block.h"

namespace velkor::cycles::detail {

inline constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The positions of `texts` in byte order of the texts. Sorting keys of
// sixteen bytes (read as big-endian numbers, short texts padded with zero
// bytes) decides most comparisons without touching the texts; equal keys
// fall back to comparing the texts. The keys start past the bytes that all
// texts share (a package name and "::"), which would only make them equal.
template <typename Text>
std::vector<std::uint32_t> byte_order(const std::vector<Text>& texts) {
  struct Key {
    std::uint64_t high, low;
    std::uint32_t id;
  };
  auto word = [](std::string_view text, std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      const std::size_t at = from + i;
      value = value << 8 | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
    }
    return value;
  };
  std::size_t shared = 0;
  if (!texts.empty()) {
    const std::string_view first(texts[0]);
    shared = first.size();
    for (std::size_t i = 1; i < texts.size() && shared > 0; ++i) {
      const std::string_view text(texts[i]);
      const std::size_t limit = std::min(shared, text.size());
      std::size_t same = 0;
      while (same < limit && text[same] == first[same]) ++same;
      shared = same;
    }
  }
  std::vector<Key> keys(texts.size());
  for (std::uint32_t i = 0; i < texts.size(); ++i) {
    const std::string_view text(texts[i]);
    keys[i] = {word(text, shared), word(text, shared + 8), i};
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return std::string_view(texts[a.id]).substr(shared) < std::string_view(texts[b.id]).substr(shared);
  });
  std::vector<std::uint32_t> order(texts.size());
  for (std::size_t r = 0; r < keys.size(); ++r) order[r] = keys[r].id;
  return order;
}

// Texts numbered as they first come, in an open-addressing table of ids
// (no node per entry, no copy of the text for a lookup). With Text =
// std::string_view the table keeps views, so the texts must outlive it.
template <typename Text>
class BasicInterner {
 public:
  // The id of `text`, added when new.
  std::uint32_t intern(std::string_view text) { return intern(text, hash_of(text)); }
  // The same with the text's hash_of, taken ahead for prefetch.
  std::uint32_t intern(std::string_view text, std::uint64_t hash) {
    if ((texts_.size() + 1) * 2 > slots_.size()) grow();
    const std::uint32_t tag = tag_of(hash);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
      const Slot slot = slots_[i];
      if (slot.id == kNone) break;
      if (slot.tag == tag && std::string_view(texts_[slot.id]) == text) return slot.id;
    }
    const std::uint32_t id = static_cast<std::uint32_t>(texts_.size());
    slots_[i] = {id, tag};
    texts_.emplace_back(text);
    hashes_.push_back(hash);
    return id;
  }
  static std::uint64_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }
  // Asks the memory for the slot where a lookup of the text with `hash`
  // starts, so that several lookups wait for their slots at once.
  void prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  // kNone when the text was never added.
  std::uint32_t find(std::string_view text) const {
    if (slots_.empty()) return kNone;
    const std::uint64_t hash = std::hash<std::string_view>{}(text);
    const std::uint32_t tag = tag_of(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot slot = slots_[i];
      if (slot.id == kNone) return kNone;
      if (slot.tag == tag && std::string_view(texts_[slot.id]) == text) return slot.id;
    }
  }
  std::size_t size() const { return texts_.size(); }
  // Forgets every text but keeps the room. A large slot table is let go
  // instead: emptying it would cost more than growing a small one again.
  void clear() {
    texts_.clear();
    hashes_.clear();
    if (slots_.size() > kKeptSlots) {
      slots_ = {};
    } else {
      std::fill(slots_.begin(), slots_.end(), Slot{});
    }
  }
  const Text& text(std::uint32_t id) const { return texts_[id]; }
  std::vector<Text>& texts() { return texts_; }
  void reserve(std::size_t count) {
    texts_.reserve(count);
    hashes_.reserve(count);
  }

  // Renumbers the texts in byte order; returns old id -> new id.
  std::vector<std::uint32_t> sort() {
    const std::size_t n = texts_.size();
    const std::vector<std::uint32_t> order = byte_order(texts_);
    std::vector<std::uint32_t> rank(n);
    for (std::uint32_t r = 0; r < n; ++r) rank[order[r]] = r;
    std::vector<Text> texts(n);
    std::vector<std::uint64_t> hashes(n);
    for (std::uint32_t r = 0; r < n; ++r) {
      texts[r] = std::move(texts_[order[r]]);
      hashes[r] = hashes_[order[r]];
    }
    texts_ = std::move(texts);
    hashes_ = std::move(hashes);
    for (Slot& slot : slots_) {
      if (slot.id != kNone) slot.id = rank[slot.id];
    }
    return rank;
  }

 private:
  // An id with the high half of its text's hash: most probes that miss are
  // told apart without reading the hash list or the text.
  struct Slot {
    std::uint32_t id = kNone;
    std::uint32_t tag = 0;
  };
  static std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

  void grow() {
    std::vector<Slot> slots(std::max<std::size_t>(16, slots_.size() * 2));
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < texts_.size(); ++id) {
      std::size_t i = hashes_[id] & mask;
      while (slots[i].id != kNone) i = (i + 1) & mask;
      slots[i] = {id, tag_of(hashes_[id])};
    }
    slots_ = std::move(slots);
  }

  static constexpr std::size_t kKeptSlots = 4096;

  std::vector<Text> texts_;
  std::vector<std::uint64_t> hashes_;  // by id
  std::vector<Slot> slots_;            // size a power of two
};

using PathInterner = BasicInterner<std::string>;
using ViewInterner = BasicInterner<std::string_view>;

// The package names of a workspace, each also in its '_' form
// (module_path_set of the workspace model).
using PackageSet = ModulePathSet;

// Edges grouped by source and sorted by (source, target), one per pair.
struct EdgeTable {
  std::vector<std::uint32_t> source;
  std::vector<std::uint32_t> target;
  std::vector<std::uint32_t> ref_begin;  // edge e's references: refs[ref_begin[e], ref_begin[e + 1])
  std::vector<const DependencyReference*> refs;  // only references that carry a location

  std::size_t size() const { return source.size(); }
  std::span<const DependencyReference* const> refs_of(std::size_t e) const {
    return {refs.data() + ref_begin[e], refs.data() + ref_begin[e + 1]};
  }
};

// One package walked: every module path below it, the targets its own
// references name, and all their "::" ancestors, numbered in byte order.
struct PackageScan {
  std::vector<std::string> paths;
  std::vector<std::uint32_t> parent;  // kNone for a one-piece path
  std::vector<std::uint32_t> depth;   // pieces minus one
  std::vector<char> is_node;          // a block has this path
  EdgeTable modules;                  // edges between modules of the package
  // References to other packages, in walk order: the target as written.
  std::vector<std::string> cross_targets;  // distinct, in first-seen order
  std::vector<std::uint32_t> cross_target_of_ref;
  std::vector<const DependencyReference*> cross_refs;  // every class-1 reference, walk order
};

// The working tables of a scan. A caller that scans many packages keeps
// one (and one PackageScan), so that their room is taken once, not again
// for each of many small packages.
struct ScanScratch {
  PathInterner interner;
  std::vector<char> node_flag;
  std::vector<std::pair<std::uint32_t, const DependencyReference*>> listed;
  std::vector<std::pair<std::uint32_t, const DependencyReference*>> found;
  std::vector<std::pair<ReferenceClass, std::uint64_t>> classes;  // a block's references: class, target hash
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> groups;
  std::vector<std::uint32_t> walk_parent;
  std::vector<std::uint32_t> rank;
  std::vector<std::pair<std::size_t, std::uint32_t>> above;
  std::unordered_map<std::string, std::uint32_t> cross_ids;
  std::string target;
  std::string parent_text;
};

PackageScan scan_package(const BuildingBlock& package, const PackageSet& set);
// The same into `scan`, whose lists are emptied first.
void scan_package(const BuildingBlock& package, const PackageSet& set, ScanScratch& scratch, PackageScan& scan);

// Calls visit(block, path) for every block below `package`, depth-first in
// child order, with the block's module path: the package name and the
// names down to the block, joined with "::".
template <typename Visit>
void for_each_block_below(const BuildingBlock& package, Visit visit) {
  // One buffer holds the path of the block being visited; a frame's parent
  // path is its first parent_length bytes, which deeper blocks never touch.
  struct Frame {
    const std::vector<BuildingBlock>* list;
    std::size_t next;
    std::size_t parent_length;
  };
  std::string path = package.name;
  std::vector<Frame> stack;
  stack.push_back({&package.children, 0, path.size()});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.list->size()) {
      stack.pop_back();
      continue;
    }
    const BuildingBlock& block = (*frame.list)[frame.next++];
    // The walk waits on memory more than it computes: the first lines of
    // the next sibling's references are on their way while this block is
    // visited. (Written out here: a function that only prefetches counts as
    // free of effects, and its calls may be dropped.)
    if (frame.next < frame.list->size()) {
      const std::vector<DependencyReference>& next = (*frame.list)[frame.next].references;
      const char* data = reinterpret_cast<const char*>(next.data());
      const std::size_t bytes = std::min<std::size_t>(next.size() * sizeof(DependencyReference), 1024);
      for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(data + at);
    }
    path.resize(frame.parent_length);
    path += "::";
    path += block.name;
    visit(block, static_cast<const std::string&>(path));
    if (!block.children.empty()) stack.push_back({&block.children, 0, path.size()});
  }
}

// Calls visit(from, to) for every module-level edge of the workspace, one
// per reference, in walk order: packages in tree order, blocks depth-first,
// references in stored order. A reference to another package without a
// module path points at the package itself. Both texts are only valid
// during the call.
template <typename Visit>
void for_each_module_edge(const std::vector<BuildingBlock>& roots, Visit visit) {
  std::vector<const BuildingBlock*> packages = list_packages(roots);
  PackageSet set = module_path_set(roots);
  std::string target;
  for (const BuildingBlock* package : packages) {
    const std::string& name = package->name;
    for_each_block_below(*package, [&](const BuildingBlock& block, const std::string& path) {
      for (const DependencyReference& ref : block.references) {
        switch (classify_module_reference(ref, name, set)) {
          case ReferenceClass::External:
            break;
          case ReferenceClass::Internal:
            target.assign(ref.target);
            if (ref.module_path) {
              target += "::";
              target += *ref.module_path;
            }
            visit(std::string_view(path), std::string_view(target));
            break;
          case ReferenceClass::SamePackage:
            if (!ref.module_path) break;
            target.assign(name);
            target += "::";
            target += *ref.module_path;
            visit(std::string_view(path), std::string_view(target));
            break;
        }
      }
    });
  }
}

// Copies of the locations (and statement texts) behind a list of references.
LocationList copy_locations(std::span<const DependencyReference* const> refs);
TextList copy_texts(std::span<const DependencyReference* const> refs);

// Successor lists in compressed form: node v's successors are
// targets[offsets[v], offsets[v + 1]).
struct Csr {
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> targets;

  std::span<const std::uint32_t> of(std::uint32_t v) const {
    return {targets.data() + offsets[v], targets.data() + offsets[v + 1]};
  }
};

// Components as runs of one list (a vector each would cost an allocation
// for every lone node): component c is nodes[offsets[c], offsets[c + 1]).
struct Components {
  std::vector<std::uint32_t> offsets{0};
  std::vector<std::uint32_t> nodes;

  std::size_t size() const { return offsets.size() - 1; }
  std::span<const std::uint32_t> of(std::size_t c) const {
    return {nodes.data() + offsets[c], nodes.data() + offsets[c + 1]};
  }
};

// Tarjan's components over the nodes flagged in `is_node`, visited in id
// order; successors must be sorted and unique (non-nodes are skipped).
// Components of at least `min_size` nodes come in the order their roots
// finish, each sorted.
Components strongly_connected(const Csr& graph, const std::vector<char>& is_node, std::size_t min_size = 1);

// Over a component numbered 0..m-1 in byte order with sorted, unique
// successors inside it: the representative loop (closed) and the bounded
// loop enumeration.
std::vector<std::uint32_t> representative_loop(const Csr& local);
struct LocalLoops {
  std::vector<std::vector<std::uint32_t>> loops;
  bool truncated = false;
};
LocalLoops enumerate_loops(const Csr& local);

// The two limits of the enumeration.
inline constexpr std::uint64_t kMaxLoopSteps = 199'999;
inline constexpr std::size_t kMaxLoops = 50;

}  // namespace velkor::cycles::detail
