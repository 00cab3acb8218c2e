#include "core/cycles/symbol_moves.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/cycles/internal/graph_core.h"

namespace velkor::cycles {

namespace {

constexpr std::uint32_t kNo = UINT32_MAX;
constexpr std::uint32_t kUnknown = UINT32_MAX - 1;  // a lift not taken yet

template <typename T>
void release(std::vector<T>& list) {
  std::vector<T>().swap(list);
}

// Path id -> member position for one call: an open-addressing table sized
// by the members, or a plain table by path id where that takes no more
// room. Nothing as long as the index's path list is kept between calls.
class MemberTable {
 public:
  MemberTable(std::size_t members, std::size_t paths) {
    ids_.reserve(members);
    int bits = 4;
    while ((std::size_t{1} << bits) < members * 2) ++bits;
    if (paths <= std::size_t{2} << bits) {  // a slot takes two ids
      by_path_.assign(paths, kNo);
    } else {
      shift_ = 64 - bits;
      slots_.assign(std::size_t{1} << bits, {kNo, kNo});
    }
  }

  std::uint32_t operator[](std::uint32_t id) const {
    return by_path_.empty() ? slots_[place(id)].second : by_path_[id];
  }
  // For an id not set yet.
  void set(std::uint32_t id, std::uint32_t member) {
    if (by_path_.empty()) {
      slots_[place(id)] = {id, member};
    } else {
      by_path_[id] = member;
    }
    ids_.push_back(id);
  }
  // The ids set, in the order they were set.
  const std::vector<std::uint32_t>& ids() const { return ids_; }

 private:
  // The id's slot, or the empty one where it would go.
  std::size_t place(std::uint32_t id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = (id * std::uint64_t{0x9e3779b97f4a7c15}) >> shift_;
    while (slots_[i].first != id && slots_[i].first != kNo) i = (i + 1) & mask;
    return i;
  }

  std::vector<std::uint32_t> by_path_;
  int shift_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> slots_;  // (path id, member); kNo ids are empty
  std::vector<std::uint32_t> ids_;
};

// Sorts a list by key(entry), keeping the order of equal keys: in passes
// over at most kDigit bits of the key's `bits`, or by std::sort of the
// entries for a short list (equal keys come with ascending entries).
template <typename Entry, typename Key>
void sort_by_key(std::vector<Entry>& list, int bits, Key key) {
  if (list.size() < 4096) {
    std::sort(list.begin(), list.end());
    return;
  }
  constexpr int kDigit = 13;
  const int passes = (bits + kDigit - 1) / kDigit;
  const int digit = passes == 0 ? 0 : (bits + passes - 1) / passes;
  const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
  std::vector<Entry> out(list.size());
  std::vector<std::uint32_t> start(std::size_t{1} << digit);
  for (int shift = 0; shift < bits; shift += digit) {
    std::fill(start.begin(), start.end(), 0);
    for (const Entry& entry : list) ++start[key(entry) >> shift & mask];
    std::uint32_t sum = 0;
    for (std::uint32_t& n : start) sum += std::exchange(n, sum);
    for (const Entry& entry : list) out[start[key(entry) >> shift & mask]++] = entry;
    list.swap(out);
  }
}

// The (item, importing member) pairs of one call, added in member order
// (a pair may come again before the next member's): packed into one word
// when the module, symbol and member numbers fit, otherwise kept as pairs.
class ImporterList {
 public:
  using Pair = std::pair<std::uint64_t, std::uint32_t>;

  ImporterList(std::size_t paths, std::size_t symbols, std::size_t members)
      : symbol_bits_(std::bit_width(symbols - 1)),
        key_bits_(std::bit_width(paths - 1) + symbol_bits_),
        member_bits_(std::bit_width(members - 1)),
        packed_(key_bits_ + member_bits_ <= 64) {}

  // Room for `count` pairs.
  void reserve(std::size_t count) {
    if (packed_) {
      words_.reserve(count);
    } else {
      pairs_.reserve(count);
    }
  }

  void add(std::uint64_t item, std::uint32_t member) {
    if (packed_) {
      words_.push_back(key(item) << member_bits_ | member);
    } else {
      pairs_.emplace_back(item, member);
    }
  }

  // Drops the pairs of the items that come only once and are not kept: one
  // importer and no loop broken make no move. Two filters of bits by the
  // item's hash tell them; an item taken for a repeated one by a shared
  // bit stays too.
  void drop_single(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& kept) {
    if (packed_) {
      drop_single(words_, [&](std::uint64_t word) { return word >> member_bits_; }, kept);
    } else {
      drop_single(pairs_, [&](const Pair& pair) { return key(pair.first); }, kept);
    }
  }

  // The distinct items ascending, where each one's importers start, then
  // the importers in that order, each once; the list is given up.
  void sort_into(std::vector<std::uint64_t>& items, std::vector<std::uint32_t>& first,
                 std::vector<std::uint32_t>& members) {
    if (packed_) {
      const std::uint64_t member_mask = (std::uint64_t{1} << member_bits_) - 1;
      sort_by_key(words_, key_bits_, [&](std::uint64_t word) { return word >> member_bits_; });
      collect(
          words_.size(), [&](std::size_t i) { return item(words_[i] >> member_bits_); },
          [&](std::size_t i) { return static_cast<std::uint32_t>(words_[i] & member_mask); }, items, first, members);
      release(words_);
    } else {
      sort_by_key(pairs_, key_bits_, [&](const Pair& pair) { return key(pair.first); });
      collect(
          pairs_.size(), [&](std::size_t i) { return pairs_[i].first; }, [&](std::size_t i) { return pairs_[i].second; },
          items, first, members);
      release(pairs_);
    }
  }

 private:
  // Module and symbol id side by side in key_bits_, and back.
  std::uint64_t key(std::uint64_t item) const { return (item >> 32) << symbol_bits_ | (item & 0xffffffffu); }
  std::uint64_t item(std::uint64_t key) const {
    return (key >> symbol_bits_) << 32 | (key & ((std::uint64_t{1} << symbol_bits_) - 1));
  }

  template <typename Entry, typename KeyOf>
  void drop_single(std::vector<Entry>& list, KeyOf key_of,
                   const std::vector<std::pair<std::uint64_t, std::uint64_t>>& kept) const {
    if (list.size() < 4096) return;
    const int bits = std::bit_width(list.size()) + 4;  // 16 to 32 bits per entry
    auto bit = [&](std::uint64_t key) { return (key * std::uint64_t{0x9e3779b97f4a7c15}) >> (64 - bits); };
    std::vector<std::uint64_t> once(std::size_t{1} << (bits - 6)), again(once.size());
    for (const Entry& entry : list) {
      const std::uint64_t b = bit(key_of(entry)), mask = std::uint64_t{1} << (b & 63);
      if (once[b >> 6] & mask) {
        again[b >> 6] |= mask;
      } else {
        once[b >> 6] |= mask;
      }
    }
    for (const auto& [edge, item] : kept) {
      const std::uint64_t b = bit(key(item));
      again[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    std::erase_if(list, [&](const Entry& entry) {
      const std::uint64_t b = bit(key_of(entry));
      return (again[b >> 6] >> (b & 63) & 1) == 0;
    });
  }

  template <typename ItemAt, typename MemberAt>
  static void collect(std::size_t size, ItemAt item_at, MemberAt member_at, std::vector<std::uint64_t>& items,
                      std::vector<std::uint32_t>& first, std::vector<std::uint32_t>& members) {
    items.reserve(size);
    first.reserve(size + 1);
    members.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint64_t item = item_at(i);
      const std::uint32_t member = member_at(i);
      if (items.empty() || item != items.back()) {
        items.push_back(item);
        first.push_back(static_cast<std::uint32_t>(members.size()));
      } else if (member == members.back()) {
        continue;  // the same importer again: its repeats come together
      }
      members.push_back(member);
    }
    first.push_back(static_cast<std::uint32_t>(members.size()));
  }

  int symbol_bits_, key_bits_, member_bits_;
  bool packed_;
  std::vector<std::uint64_t> words_;
  std::vector<Pair> pairs_;
};

// A (to member, item) target of one importing member, as a pair or packed
// into one word that sorts in the same order.
struct PairTargets {
  using Target = std::pair<std::uint32_t, std::uint64_t>;
  static Target make(std::uint32_t to, std::uint64_t item) { return {to, item}; }
  static std::uint32_t to(const Target& t) { return t.first; }
  static std::uint64_t item(const Target& t) { return t.second; }
};

class PackedTargets {
 public:
  using Target = std::uint64_t;
  PackedTargets(std::size_t members, std::size_t paths, std::size_t symbols)
      : symbol_bits_(std::bit_width(symbols - 1)),
        item_bits_(std::bit_width(paths - 1) + symbol_bits_),
        fits_(item_bits_ + std::bit_width(members - 1) <= 64) {}
  bool fits() const { return fits_; }
  Target make(std::uint32_t to, std::uint64_t item) const {
    return std::uint64_t{to} << item_bits_ | (item >> 32) << symbol_bits_ | (item & 0xffffffffu);
  }
  std::uint32_t to(Target t) const { return static_cast<std::uint32_t>(t >> item_bits_); }
  std::uint64_t item(Target t) const {
    const std::uint64_t key = t & ((std::uint64_t{1} << item_bits_) - 1);
    return key >> symbol_bits_ << 32 | (key & ((std::uint64_t{1} << symbol_bits_) - 1));
  }

 private:
  int symbol_bits_, item_bits_;
  bool fits_;
};

constexpr std::size_t kFew = 8;  // members few enough to be told apart by their texts

// Each distinct member name with its first position; `few_ids` gets the
// path ids of the first kFew members.
MemberTable member_table(const CircularDependency& snarvel, const SymbolIndex& index,
                         std::array<std::uint32_t, kFew>& few_ids) {
  MemberTable member(snarvel.members.size(), index.path_count());
  index.for_each_path_id(snarvel.members, [&](std::size_t m, std::uint32_t id) {
    if (m < kFew) few_ids[m] = id;
    if (id != kNo && member[id] == kNo) member.set(id, static_cast<std::uint32_t>(m));
  });
  return member;
}

// The first member the path equals or extends by "::": its shortest
// prefix that is a member.
std::uint32_t lift(const SymbolIndex& index, const MemberTable& member, std::uint32_t path) {
  for (std::uint32_t prefix : index.prefixes(path)) {
    if (member[prefix] != kNo) return member[prefix];
  }
  return kNo;
}

// The members of the loop edges. Only the member edges on a loop can
// break one.
struct LoopEdges {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> members;  // by loop edge: (from, to), kNo for no member
  std::vector<std::uint64_t> keys;                               // from * width + to, ascending, each once
};

// Looked up all at once: a loop's edges mostly chain, so an edge that
// starts where the last one ended takes its member.
LoopEdges loop_edges(const CircularDependency& snarvel, const SymbolIndex& index, const MemberTable& member,
                     const std::array<std::uint32_t, kFew>& few_ids) {
  const std::uint64_t width = snarvel.members.size();
  LoopEdges out;
  std::size_t edges = 0;
  for (const std::vector<SnarvelEdge>& loop : snarvel.loops) edges += loop.size();
  std::vector<std::string_view> names;
  names.reserve(2 * edges);
  std::vector<char> chained;  // by edge
  chained.reserve(edges);
  out.members.reserve(edges);
  out.keys.reserve(edges);
  for (const std::vector<SnarvelEdge>& loop : snarvel.loops) {
    const std::string* last_to = nullptr;
    for (const SnarvelEdge& edge : loop) {
      chained.push_back(last_to != nullptr && *last_to == edge.from);
      if (!chained.back()) names.push_back(edge.from);
      names.push_back(edge.to);
      last_to = &edge.to;
    }
  }
  std::vector<std::uint32_t> name_member(names.size());
  if (snarvel.members.size() <= kFew) {
    // The first member of the name, when the index knows it: no lookup in
    // the path table, which misses the cache.
    for (std::size_t i = 0; i < names.size(); ++i) {
      name_member[i] = kNo;
      for (std::uint32_t m = 0; m < snarvel.members.size(); ++m) {
        if (std::string_view(snarvel.members[m]) == std::string_view(names[i])) {
          if (few_ids[m] != kNo) name_member[i] = m;
          break;
        }
      }
    }
  } else {
    index.for_each_path_id(names,
                           [&](std::size_t i, std::uint32_t id) { name_member[i] = id == kNo ? kNo : member[id]; });
  }
  std::size_t next_name = 0, next_edge = 0;
  for (const std::vector<SnarvelEdge>& loop : snarvel.loops) {
    std::uint32_t last_member = kNo;
    for (std::size_t e = 0; e < loop.size(); ++e) {
      const std::uint32_t f = chained[next_edge++] ? last_member : name_member[next_name++];
      const std::uint32_t t = name_member[next_name++];
      last_member = t;
      out.members.emplace_back(f, t);
      if (f != kNo && t != kNo) out.keys.push_back(f * width + t);
    }
  }
  std::sort(out.keys.begin(), out.keys.end());
  out.keys.erase(std::unique(out.keys.begin(), out.keys.end()), out.keys.end());
  return out;
}

// (from * width + to, item) of the loop edges carried by one item alone,
// ascending.
using SoleItems = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Takes the targets of one importing member at a time, in member order:
// notes the loop edges that one item alone carries and passes every
// (item, importer) that names a symbol to the importer list.
class TargetSink {
 public:
  TargetSink(const SymbolIndex& index, const std::vector<std::uint64_t>& loop_keys, std::uint64_t width,
             ImporterList& importers, SoleItems& sole)
      : index_(index),
        loop_keys_(loop_keys),
        width_(width),
        importers_(importers),
        sole_(sole),
        carried_(loop_keys.empty() ? 0 : width, Carried{kNoItem, 0}) {}

  // One importing member's targets, in any order; an item may come more
  // than once, the importer list drops the repeats.
  template <typename Targets>
  void add(const Targets& as, std::uint32_t from, std::span<const typename Targets::Target> targets) {
    const std::uint64_t low = from * width_, high = low + width_;
    while (next_key_ < loop_keys_.size() && loop_keys_[next_key_] < low) ++next_key_;
    std::size_t keys_end = next_key_;
    while (keys_end < loop_keys_.size() && loop_keys_[keys_end] < high) ++keys_end;
    for (std::size_t k = next_key_; k < keys_end; ++k) carried_[loop_keys_[k] - low] = {kNoItem, from + 1};
    const bool on_loop = keys_end > next_key_;
    for (const typename Targets::Target& target : targets) {
      const std::uint64_t item = as.item(target);
      if (on_loop) {
        Carried& c = carried_[as.to(target)];
        if (c.stamp == from + 1 && c.item != item) c.item = c.item == kNoItem ? item : kMixed;
      }
      if (!index_.names_no_symbol(static_cast<std::uint32_t>(item))) importers_.add(item, from);
    }
    // An edge carried by one item alone: all its targets have that item.
    for (std::size_t k = next_key_; k < keys_end; ++k) {
      const Carried& c = carried_[loop_keys_[k] - low];
      if (c.item != kNoItem && c.item != kMixed) sole_.emplace_back(loop_keys_[k], c.item);
    }
    next_key_ = keys_end;
  }

 private:
  // A member's loop keys are looked up once per importing member, which
  // come ascending, as do the keys. For each member those keys lead to: the
  // one item of the targets so far, kNoItem or kMixed, and the importing
  // member (+ 1) that set it.
  static constexpr std::uint64_t kNoItem = UINT64_MAX, kMixed = UINT64_MAX - 1;
  struct Carried {
    std::uint64_t item;
    std::uint32_t stamp;
  };

  const SymbolIndex& index_;
  const std::vector<std::uint64_t>& loop_keys_;
  std::uint64_t width_;
  ImporterList& importers_;
  SoleItems& sole_;
  std::vector<Carried> carried_;
  std::size_t next_key_ = 0;
};

// Lifts of paths to members, kept by path id when `keep` (a snarvel that
// reads a good part of the records meets most paths many times).
class KeptLifts {
 public:
  KeptLifts(const SymbolIndex& index, const MemberTable& member, bool keep) : index_(index), member_(member) {
    if (keep) lifted_.assign(index.path_count(), kUnknown);
  }

  bool kept() const { return !lifted_.empty(); }
  std::uint32_t lift_kept(std::uint32_t path) {
    if (lifted_.empty()) return lift(index_, member_, path);
    if (lifted_[path] == kUnknown) lifted_[path] = lift(index_, member_, path);
    return lifted_[path];
  }
  // Asks for the kept lift of record r's imported path.
  void fetch(std::uint32_t r) const {
    if (!lifted_.empty()) __builtin_prefetch(&lifted_[index_.to_id(r)]);
  }

 private:
  const SymbolIndex& index_;
  const MemberTable& member_;
  std::vector<std::uint32_t> lifted_;
};

// An item is module id << 32 | symbol id.
std::uint64_t item_of(const SymbolIndex& index, std::uint32_t r) {
  return std::uint64_t{index.to_id(r)} << 32 | index.symbol_id(r);
}

constexpr std::size_t kLiftAhead = 8;  // records whose kept lift is asked for before their turn

// Most records below the roots (the members' first path pieces) lift into
// the snarvel, and the lifts are kept: the records are read in record
// order, which the index lays out in a row, and sorted into their importing
// members by counting. Records with one importing path come together, so
// the importer is lifted once per run.
template <typename Targets>
void gather_under_roots(const Targets& as, const SymbolIndex& index, const std::vector<std::uint32_t>& roots,
                        std::uint64_t width, KeptLifts& lifts, ImporterList& importers, TargetSink& sink) {
  auto for_each_run = [&](auto visit) {
    for (std::uint32_t root : roots) {
      const std::span<const std::uint32_t> below = index.records_below(root);
      for (std::size_t k = 0, end = 0; k < below.size(); k = end) {
        const std::uint32_t from_path = index.from_id(below[k]);
        for (end = k + 1; end < below.size() && index.from_id(below[end]) == from_path;) ++end;
        const std::uint32_t from = lifts.lift_kept(from_path);
        if (from != kNo) visit(from, below.subspan(k, end - k));
      }
    }
  };
  // Each member gets room for its runs' records, the targets among them
  // are placed from the front of it: no lift of the imported paths is
  // needed to count.
  std::vector<std::uint32_t> fill(width + 1, 0);  // room per member, then where its next target goes
  for_each_run([&](std::uint32_t from, std::span<const std::uint32_t> run) {
    fill[from + 1] += static_cast<std::uint32_t>(run.size());
  });
  for (std::size_t m = 0; m < width; ++m) fill[m + 1] += fill[m];
  std::vector<std::uint32_t> begin(fill.begin(), fill.end());
  std::vector<typename Targets::Target> grouped(fill.back());
  for_each_run([&](std::uint32_t from, std::span<const std::uint32_t> run) {
    for (std::size_t k = 0; k < run.size(); ++k) {
      if (k + kLiftAhead < run.size()) lifts.fetch(run[k + kLiftAhead]);
      const std::uint32_t to = lifts.lift_kept(index.to_id(run[k]));
      if (to != kNo && to != from) grouped[fill[from]++] = as.make(to, item_of(index, run[k]));
    }
  });
  importers.reserve(grouped.size());
  for (std::uint32_t from = 0; from < width; ++from) {
    sink.add(as, from, std::span<const typename Targets::Target>(grouped.data() + begin[from], fill[from] - begin[from]));
  }
}

// Each member's own records.
template <typename Targets>
void gather_by_member(const Targets& as, const SymbolIndex& index, const MemberTable& member, KeptLifts& lifts,
                      TargetSink& sink) {
  std::vector<typename Targets::Target> targets;
  for (std::uint32_t id : member.ids()) {
    const std::uint32_t from = member[id];
    if (lift(index, member, id) != from) continue;  // below another member: its records lift there
    targets.clear();
    std::uint32_t last_path = kNo;  // a module's records usually come together
    bool lifts_here = false;
    const std::span<const std::uint32_t> below = index.records_below(id);
    for (std::size_t k = 0; k < below.size(); ++k) {
      if (k + kLiftAhead < below.size()) lifts.fetch(below[k + kLiftAhead]);
      const std::uint32_t r = below[k];
      const std::uint32_t from_path = index.from_id(r);
      if (from_path != last_path) {
        last_path = from_path;
        lifts_here = lift(index, member, from_path) == from;
      }
      if (!lifts_here) continue;
      const std::uint32_t to = lifts.lift_kept(index.to_id(r));
      if (to == kNo || to == from) continue;
      targets.push_back(as.make(to, item_of(index, r)));
    }
    sink.add(as, from, std::span<const typename Targets::Target>(targets));
  }
}

// 1. Gather, one importing member at a time and in member order: the
// loop edges carried by one item alone, and every (item, importer)
// that names a symbol. A record is read in the list of the member it lifts
// to, so exactly once.
void gather_importers(const CircularDependency& snarvel, const SymbolIndex& index, const MemberTable& member,
                      const std::vector<std::uint64_t>& loop_keys, ImporterList& importers, SoleItems& sole) {
  const std::uint64_t width = snarvel.members.size();
  TargetSink sink(index, loop_keys, width, importers, sole);
  std::size_t reads = 0;
  for (std::uint32_t id : member.ids()) reads += index.records_below(id).size();
  KeptLifts lifts(index, member, reads * 4 >= index.path_count());
  std::vector<std::uint32_t> roots;  // the members' first path pieces
  std::size_t scan = 0;
  if (lifts.kept()) {
    for (std::uint32_t id : member.ids()) roots.push_back(index.prefixes(id).front());
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    for (std::uint32_t root : roots) scan += index.records_below(root).size();
  }
  // The targets, as one word each where the member, module and symbol
  // numbers fit: words sort faster than pairs.
  auto gather = [&](const auto& as) {
    if (lifts.kept() && scan <= 2 * reads) {
      gather_under_roots(as, index, roots, width, lifts, importers, sink);
    } else {
      gather_by_member(as, index, member, lifts, sink);
    }
  };
  if (const PackedTargets packed(width, index.path_count(), index.symbol_count()); packed.fits()) {
    gather(packed);
  } else {
    gather(PairTargets{});
  }
}

// Items with an importer, by number, and their importers in member order,
// which is name order.
struct ItemImporters {
  std::vector<std::uint64_t> items;
  std::vector<std::uint32_t> first_importer;   // item i's: importer_member[first_importer[i], first_importer[i + 1])
  std::vector<std::uint32_t> importer_member;
};

// 2. Loops broken per item: the loops with an edge carried by that item
// alone, each loop counted once. The (item, loop) hits are counted
// against the items in one pass.
std::vector<std::uint64_t> loops_broken_by_item(const CircularDependency& snarvel, const LoopEdges& loop_edges,
                                                const SoleItems& sole, const std::vector<std::uint64_t>& items) {
  const std::uint64_t width = snarvel.members.size();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> hits;  // (item, loop)
  std::size_t next_edge = 0;
  for (std::size_t l = 0; l < snarvel.loops.size(); ++l) {
    for (std::size_t e = 0; e < snarvel.loops[l].size(); ++e) {
      const auto [f, t] = loop_edges.members[next_edge++];
      if (f == kNo || t == kNo) continue;
      const std::uint64_t key = f * width + t;
      auto it = std::lower_bound(sole.begin(), sole.end(), std::pair<std::uint64_t, std::uint64_t>(key, 0));
      if (it != sole.end() && it->first == key) hits.emplace_back(it->second, l);
    }
  }
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  std::vector<std::uint64_t> loops_broken(items.size(), 0);
  std::size_t at = 0;
  for (const auto& hit : hits) {
    while (at < items.size() && items[at] < hit.first) ++at;
    if (at < items.size() && items[at] == hit.first) ++loops_broken[at];  // otherwise only "*" or "default" imports
  }
  return loops_broken;
}

// 3. Rank: by loops broken and importers (both larger first), then by
// module path and symbol, which tell every two moves apart.
std::vector<SymbolMove> ranked_moves(const CircularDependency& snarvel, const SymbolIndex& index,
                                     const ItemImporters& by_item, const std::vector<std::uint64_t>& loops_broken) {
  const std::vector<std::uint64_t>& items = by_item.items;
  struct Candidate {
    std::uint64_t loops_broken;
    std::uint32_t importer_count;
    std::uint32_t item;
    std::string_view module, symbol;
  };
  std::vector<Candidate> chosen;
  for (std::uint32_t item = 0; item < items.size(); ++item) {
    const std::uint32_t count = by_item.first_importer[item + 1] - by_item.first_importer[item];
    if (count < 2 && loops_broken[item] == 0) continue;
    chosen.push_back({loops_broken[item], count, item, {}, {}});
  }
  // The texts, the paths' entries fetched a few candidates ahead.
  constexpr std::size_t kFetch = 16;
  auto module_of = [&](std::size_t c) { return static_cast<std::uint32_t>(items[chosen[c].item] >> 32); };
  for (std::size_t c = 0; c < chosen.size(); ++c) {
    if (c + kFetch < chosen.size()) index.prefetch_path_place(module_of(c + kFetch));
    if (c + kFetch / 2 < chosen.size()) index.prefetch_path_entry(module_of(c + kFetch / 2));
    chosen[c].module = index.path(module_of(c));
    chosen[c].symbol = index.symbol(static_cast<std::uint32_t>(items[chosen[c].item]));
  }
  std::sort(chosen.begin(), chosen.end(), [](const Candidate& a, const Candidate& b) {
    if (a.loops_broken != b.loops_broken) return a.loops_broken > b.loops_broken;
    if (a.importer_count != b.importer_count) return a.importer_count > b.importer_count;
    if (int c = a.module.compare(b.module); c != 0) return c < 0;
    return a.symbol < b.symbol;
  });
  std::vector<SymbolMove> moves;
  moves.reserve(chosen.size());
  for (const Candidate& c : chosen) {
    SymbolMove& move = moves.emplace_back(SymbolMove{std::string(c.symbol), std::string(c.module), {}, c.loops_broken});
    move.importers.reserve(c.importer_count);
    for (std::uint32_t i = by_item.first_importer[c.item]; i < by_item.first_importer[c.item + 1]; ++i) {
      move.importers.push_back(snarvel.members[by_item.importer_member[i]]);
    }
  }
  return moves;
}

// The moves over the index's records below the snarvel's members. Members,
// paths and (module, symbol) items are numbers here, and the tables are
// sorted lists of integers rather than maps of texts; only the moves that
// come out are put in the order of their texts.
std::vector<SymbolMove> moves_over(const CircularDependency& snarvel, const SymbolIndex& index) {
  std::array<std::uint32_t, kFew> few_ids;
  const MemberTable member = member_table(snarvel, index, few_ids);
  const LoopEdges loops = loop_edges(snarvel, index, member, few_ids);
  SoleItems sole;
  ImporterList importers(index.path_count(), index.symbol_count(), snarvel.members.size());
  gather_importers(snarvel, index, member, loops.keys, importers, sole);
  // But for the items met once that break no loop.
  ItemImporters by_item;
  importers.drop_single(sole);
  importers.sort_into(by_item.items, by_item.first_importer, by_item.importer_member);
  const std::vector<std::uint64_t> loops_broken = loops_broken_by_item(snarvel, loops, sole, by_item.items);
  return ranked_moves(snarvel, index, by_item, loops_broken);
}

// Every "::" prefix of a path (each ending before a "::", found left to
// right), then the path itself: "a::b::c" gives a, a::b, a::b::c.
template <typename Visit>
void for_each_prefix(std::string_view path, Visit visit) {
  for (std::size_t i = path.find("::"); i != std::string_view::npos; i = path.find("::", i + 1)) visit(path.substr(0, i));
  visit(path);
}

}  // namespace

std::vector<SymbolMove> collect_symbol_moves(const CircularDependency& snarvel, std::span<const SymbolRecord> records) {
  if (records.empty() || snarvel.members.empty()) return {};
  return collect_symbol_moves(snarvel, SymbolIndex(records.size(), [&](std::size_t i) { return records[i]; }));
}

// A path's entry in path_text_: its id and length (4 bytes each), then its
// text. A slot holds the upper 24 bits of the hash above the entry's
// offset + 1 (40 bits).
namespace {
constexpr int kOffsetBits = 40;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
constexpr std::size_t kEntryHead = 8;
constexpr std::size_t kAhead = 16;  // lookups started before their turn
constexpr std::size_t kChunk = 2048;  // records asked for at a time
std::uint64_t slot_tag(std::uint64_t hash) { return hash >> kOffsetBits << kOffsetBits; }

}  // namespace

std::uint32_t SymbolIndex::find_path(std::string_view path, std::uint64_t hash) const {
  if (path_slots_.empty()) return kNo;
  const std::size_t mask = path_slots_.size() - 1;
  const std::uint64_t tag = slot_tag(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = path_slots_[i];
    if (slot == 0) return kNo;
    if ((slot & ~kOffsetMask) != tag) continue;
    const char* entry = path_text_.data() + ((slot & kOffsetMask) - 1);
    std::uint32_t head[2];
    std::memcpy(head, entry, sizeof head);
    if (head[1] == path.size() && std::memcmp(entry + kEntryHead, path.data(), path.size()) == 0) return head[0];
  }
}

void SymbolIndex::prefetch_slot(std::uint64_t hash) const {
  if (!path_slots_.empty()) __builtin_prefetch(path_slots_.data() + (hash & (path_slots_.size() - 1)));
}

// The entry of the path's first slot, when that slot is taken.
void SymbolIndex::prefetch_entry(std::uint64_t hash) const {
  if (path_slots_.empty()) return;
  const std::uint64_t slot = path_slots_[hash & (path_slots_.size() - 1)];
  if (slot != 0) __builtin_prefetch(path_text_.data() + ((slot & kOffsetMask) - 1));
}

// Adds a path not yet known; returns its id.
std::uint32_t SymbolIndex::add_path(std::string_view path, std::uint64_t hash) {
  const std::uint32_t id = static_cast<std::uint32_t>(path_at_.size());
  if ((id + 1) * std::size_t{2} > path_slots_.size()) {
    std::vector<std::uint64_t> slots(std::max<std::size_t>(16, path_slots_.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t known = 0; known < id; ++known) {
      std::size_t i = path_hashes_[known] & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = slot_tag(path_hashes_[known]) | (path_at_[known] - kEntryHead + 1);
    }
    path_slots_ = std::move(slots);
  }
  const std::size_t mask = path_slots_.size() - 1;
  std::size_t i = hash & mask;
  while (path_slots_[i] != 0) i = (i + 1) & mask;
  const std::uint64_t offset = path_text_.size();
  path_slots_[i] = slot_tag(hash) | (offset + 1);
  const std::uint32_t head[2] = {id, static_cast<std::uint32_t>(path.size())};
  path_text_.insert(path_text_.end(), reinterpret_cast<const char*>(head), reinterpret_cast<const char*>(head) + kEntryHead);
  path_text_.insert(path_text_.end(), path.begin(), path.end());
  path_at_.push_back(offset + kEntryHead);
  path_hashes_.push_back(hash);
  return id;
}

std::string_view SymbolIndex::path(std::uint32_t id) const {
  std::uint32_t head[2];
  std::memcpy(head, path_text_.data() + (path_at_[id] - kEntryHead), sizeof head);
  return {path_text_.data() + path_at_[id], head[1]};
}

// The records are read once into numbers; only the texts they point at are
// kept (as views), not the records themselves.
SymbolIndex::SymbolIndex(std::vector<SymbolRecord> records) : record_count_(records.size()) {
  read_records(
      [](void* source, std::size_t first, std::span<SymbolRecord> out) {
        const std::vector<SymbolRecord>& all = *static_cast<const std::vector<SymbolRecord>*>(source);
        std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(first), out.size(), out.begin());
      },
      &records);
  std::vector<SymbolRecord>().swap(records);  // read: their room goes to the lists below
  list_records_under_prefixes();
}

void SymbolIndex::read_records(FillRecords fill, void* source) {
  const std::size_t count = record_count_;
  detail::ViewInterner symbols;
  from_id_.resize(count);
  to_id_.resize(count);
  symbol_id_.resize(count);
  prefix_begin_.push_back(0);
  // A path met for the first time brings its prefixes too, each new one
  // with its own prefix list: those of the path's prefixes that end at
  // least two characters before it (a "::" fits in between), then itself.
  std::vector<std::pair<std::uint32_t, std::size_t>> met;  // (id, length) of the prefixes so far
  auto path_of = [&](std::string_view path, std::uint64_t hash) {
    if (std::uint32_t id = find_path(path, hash); id != kNo) return id;
    // A new path below a known one (the part before its last "::", when
    // that does not end in ':' and so hides no "::" across the cut) has
    // the known one's prefixes and that one, all known already.
    if (const std::size_t cut = path.rfind("::"); cut != std::string_view::npos && cut > 0 && path[cut - 1] != ':') {
      const std::string_view parent = path.substr(0, cut);
      if (const std::uint32_t known = find_path(parent, hash_text(parent)); known != kNo) {
        const std::uint32_t id = add_path(path, hash);
        for (std::uint32_t k = prefix_begin_[known]; k < prefix_begin_[known + 1]; ++k) {
          const std::uint32_t prefix = prefix_ids_[k];
          prefix_ids_.push_back(prefix);
        }
        prefix_ids_.push_back(id);
        prefix_begin_.push_back(static_cast<std::uint32_t>(prefix_ids_.size()));
        return id;
      }
    }
    met.clear();
    for_each_prefix(path, [&](std::string_view prefix) {
      const bool whole = prefix.size() == path.size();  // the path itself, known to be new
      const std::uint64_t prefix_hash = whole ? hash : hash_text(prefix);
      std::uint32_t id = whole ? kNo : find_path(prefix, prefix_hash);
      if (id == kNo) {
        id = add_path(prefix, prefix_hash);
        for (const auto& [shorter, length] : met) {
          if (length + 2 <= prefix.size()) prefix_ids_.push_back(shorter);
        }
        prefix_ids_.push_back(id);
        prefix_begin_.push_back(static_cast<std::uint32_t>(prefix_ids_.size()));
      }
      met.emplace_back(id, prefix.size());
    });
    return met.back().first;
  };
  // The path table outgrows the caches: a record's paths are hashed and
  // their slots fetched kAhead records early, their entries halfway.
  struct Ahead {
    std::uint64_t from_hash, to_hash;
    bool same_from;  // the previous record's importer: no lookup
  };
  std::array<Ahead, kAhead> ahead;
  // The symbols met lately, by part of their hash, in front of the
  // interner: a workspace names few symbols, again and again. A miss hands
  // the interner the hash already taken.
  struct Seen {
    std::string_view text;
    std::uint32_t id = kNo;
  };
  std::array<Seen, 256> seen{};
  auto symbol_of = [&](std::string_view text) {
    const std::uint64_t hash = detail::ViewInterner::hash_of(text);
    Seen& s = seen[hash % seen.size()];
    if (s.id == kNo || s.text != text) s = {text, symbols.intern(text, hash)};
    return s.id;
  };
  // The records come a chunk at a time; a run of one importer may span two.
  std::vector<SymbolRecord> chunk(std::min(count, kChunk));
  std::string_view last_from;
  for (std::size_t first = 0; first < count; first += kChunk) {
    const std::size_t size = std::min(kChunk, count - first);
    const std::span<SymbolRecord> records(chunk.data(), size);
    fill(source, first, records);
    auto look_ahead = [&](std::size_t r) {
      Ahead& a = ahead[r % kAhead];
      const SymbolRecord& record = records[r];
      a.same_from = r > 0 ? record.from == records[r - 1].from : first > 0 && record.from == last_from;
      a.to_hash = hash_text(record.to);
      prefetch_slot(a.to_hash);
      if (!a.same_from) {
        a.from_hash = hash_text(record.from);
        prefetch_slot(a.from_hash);
      }
    };
    for (std::size_t r = 0; r < std::min(size, kAhead); ++r) look_ahead(r);
    for (std::size_t r = 0; r < size; ++r) {
      if (r + kAhead / 2 < size) {
        const Ahead& half = ahead[(r + kAhead / 2) % kAhead];
        prefetch_entry(half.to_hash);
        if (!half.same_from) prefetch_entry(half.from_hash);
      }
      if (r + 2 * kAhead < size) {  // the texts the look-ahead will hash
        const SymbolRecord& later = records[r + 2 * kAhead];
        __builtin_prefetch(later.from.data());
        __builtin_prefetch(later.to.data());
        __builtin_prefetch(later.symbol.data());
      }
      const Ahead a = ahead[r % kAhead];
      if (r + kAhead < size) look_ahead(r + kAhead);
      const SymbolRecord& record = records[r];
      const std::size_t at = first + r;
      from_id_[at] = a.same_from ? from_id_[at - 1] : path_of(record.from, a.from_hash);
      to_id_[at] = path_of(record.to, a.to_hash);
      symbol_id_[at] = symbol_of(record.symbol);
    }
    last_from = records[size - 1].from;
  }
  symbols_ = std::move(symbols.texts());
  no_symbol_.resize(symbols_.size());
  for (std::size_t s = 0; s < symbols_.size(); ++s) no_symbol_[s] = symbols_[s] == "*" || symbols_[s] == "default";

  std::vector<std::uint64_t>().swap(path_hashes_);  // the table grows no more (assigning {} would keep the room)
}

void SymbolIndex::list_records_under_prefixes() {
  const std::size_t count = record_count_;
  // Records under each prefix of their importing path, in record order,
  // taken a run of records with the same importer at a time.
  auto run_end = [&](std::size_t r) {
    std::size_t end = r + 1;
    while (end < count && from_id_[end] == from_id_[r]) ++end;
    return end;
  };
  // Per path: its first record, its record count and the end of its last
  // run. Its records follow one another when they span no more than their
  // count.
  struct Span {
    std::uint32_t first = 0, size = 0, end = 0;
  };
  std::vector<Span> spans(path_at_.size());
  for (std::size_t r = 0, end = 0; r < count; r = end) {
    end = run_end(r);
    for (std::uint32_t prefix : prefixes(from_id_[r])) {
      Span& span = spans[prefix];
      if (span.size == 0) span.first = static_cast<std::uint32_t>(r);
      span.size += static_cast<std::uint32_t>(end - r);
      span.end = static_cast<std::uint32_t>(end);
    }
  }
  under_range_.resize(path_at_.size());
  std::size_t listed = count;
  for (std::size_t id = 0; id < spans.size(); ++id) {
    Span& span = spans[id];
    if (span.end - span.first == span.size) {
      under_range_[id] = {span.first, span.size};
      span.end = kNo;  // read from the row
    } else {
      under_range_[id] = {static_cast<std::uint32_t>(listed), span.size};
      span.end = static_cast<std::uint32_t>(listed);  // where its next record goes
      listed += span.size;
    }
  }
  under_.resize(listed);
  for (std::size_t r = 0; r < count; ++r) under_[r] = static_cast<std::uint32_t>(r);
  if (listed == count) return;
  for (std::size_t r = 0, end = 0; r < count; r = end) {
    end = run_end(r);
    for (std::uint32_t prefix : prefixes(from_id_[r])) {
      std::uint32_t& fill = spans[prefix].end;
      if (fill == kNo) continue;
      for (std::size_t k = r; k < end; ++k) under_[fill++] = static_cast<std::uint32_t>(k);
    }
  }
}

std::span<const std::uint32_t> SymbolIndex::records_below(std::uint32_t path) const {
  return {under_.data() + under_range_[path].first, under_range_[path].second};
}

std::uint32_t SymbolIndex::path_id(std::string_view path) const {
  return find_path(path, hash_text(path));
}

std::vector<std::uint32_t> SymbolIndex::records_under(const std::vector<std::string>& members) const {
  std::vector<std::uint32_t> out;
  for (const std::string& member : members) {
    std::uint32_t id = path_id(member);
    if (id != UINT32_MAX) {
      const std::span<const std::uint32_t> below = records_below(id);
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<SymbolMove> collect_symbol_moves(const CircularDependency& snarvel, const SymbolIndex& index) {
  if (index.record_count() == 0 || snarvel.members.empty()) return {};
  return moves_over(snarvel, index);
}

}  // namespace velkor::cycles
