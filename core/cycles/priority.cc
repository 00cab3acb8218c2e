#include "core/cycles/priority.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/cycles/internal/graph_core.h"
#include "core/cycles/module_path.h"
#include "model/block_lookup.h"

namespace velkor::cycles {

std::string_view priority_name(Priority priority) {
  switch (priority) {
    case Priority::High:
      return "High";
    case Priority::Medium:
      return "Medium";
    case Priority::Low:
      return "Low";
  }
  return "Low";
}

namespace {

// Line counts by block, in an open-addressing table (a tree has hundreds of
// thousands of blocks; a node per entry would cost more than the counting).
class PointerMap {
 public:
  struct Entry {
    const BuildingBlock* first = nullptr;
    std::uint64_t second = 0;
  };

  Entry* find(const BuildingBlock* key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].first == key) return &slots_[i];
      if (slots_[i].first == nullptr) return nullptr;
    }
  }
  bool count(const BuildingBlock* key) { return find(key) != nullptr; }
  std::uint64_t& operator[](const BuildingBlock* key) {
    if (Entry* entry = find(key)) return entry->second;
    if ((size_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = slot_of(key);
    while (slots_[i].first != nullptr) i = (i + 1) & (slots_.size() - 1);
    ++size_;
    slots_[i].first = key;
    return slots_[i].second;
  }

 private:
  std::size_t slot_of(const BuildingBlock* key) const {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> 20) &
           (slots_.size() - 1);
  }
  void grow() {
    std::vector<Entry> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Entry{});
    for (const Entry& entry : old) {
      if (entry.first == nullptr) continue;
      std::size_t i = slot_of(entry.first);
      while (slots_[i].first != nullptr) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = entry;
    }
  }

  std::vector<Entry> slots_;
  std::size_t size_ = 0;
};

// Finds the block a module path names, '-' and '_' alike, walking from the
// packages down; each long list of blocks asked more than a few times gets
// a name index, so a lookup costs its path length rather than the width of
// the tree.
class BlockIndex {
 public:
  explicit BlockIndex(const std::vector<BuildingBlock>& roots) : packages_(list_packages(roots)) {
    for (const BuildingBlock* package : packages_) lines_total_ += lines(*package);
  }

  std::uint64_t lines_total() const { return lines_total_; }

  // The block the path names and the number of steps below the top block
  // taken from a block with more than one child. Steps that the last path
  // shares with this one are taken over from it (members come sorted).
  std::pair<const BuildingBlock*, std::uint64_t> lookup(std::string_view path) {
    const std::size_t limit = std::min(path.size(), last_path_.size());
    std::size_t common = 0;
    while (common < limit && path[common] == last_path_[common]) ++common;
    std::size_t kept = 0;
    while (kept < choices_.size() && choices_[kept].end <= common) ++kept;
    choices_.resize(kept);
    last_path_.assign(path);

    const BuildingBlock* block = nullptr;
    std::uint64_t depth = 0;
    std::size_t at = 0;  // where the text that named `block` starts
    bool chain = true;   // every choice so far is kept
    if (kept > 0) {
      block = choices_.back().block;
      depth = choices_.back().depth;
      at = choices_.back().end - block->name.size() - 2;
    } else {
      bool plain = false;
      block = first_named(top_index(), path, plain);
      if (!block) return {nullptr, 0};
      chain = keep(block, 0, 0, path, plain);
    }
    while (true) {
      const std::size_t name_end = at + block->name.size() + 2;
      if (path.size() <= name_end) return {block, depth};  // nothing left after "name::"
      if (block->children.empty()) return {nullptr, 0};
      const std::string_view rest = path.substr(name_end);
      bool plain = false;
      const BuildingBlock* child = child_named(*block, rest, plain);
      if (!child) return {nullptr, 0};
      if (block->children.size() > 1) ++depth;
      block = child;
      at = name_end;
      if (chain) chain = keep(block, depth, at, path, plain);
    }
  }

  // The block's own count, else the sum over its children. Only sums are
  // memoised: a counted block or a leaf answers at once.
  std::uint64_t lines(const BuildingBlock& root) {
    if (counted(root)) return root.lines_of_code.value_or(0);
    if (PointerMap::Entry* entry = lines_.find(&root)) return entry->second;
    std::vector<std::pair<const BuildingBlock*, bool>> stack = {{&root, false}};
    while (!stack.empty()) {
      auto [block, expanded] = stack.back();
      stack.pop_back();
      if (!expanded) {
        if (lines_.count(block)) continue;
        stack.emplace_back(block, true);
        for (const BuildingBlock& child : block->children) {
          if (!counted(child)) stack.emplace_back(&child, false);
        }
      } else {
        std::uint64_t sum = 0;
        for (const BuildingBlock& child : block->children) {
          sum += counted(child) ? child.lines_of_code.value_or(0) : lines_.find(&child)->second;
        }
        lines_[block] = sum;
      }
    }
    return lines_.find(&root)->second;
  }

 private:
  struct NameIndex {
    std::vector<const BuildingBlock*> blocks;
    std::unordered_map<std::string, std::uint32_t> first_by_name;  // '_' form of names without ':'
    std::vector<std::uint32_t> unusual;                            // names holding ':', tested one by one
  };

  static NameIndex make_index(std::vector<const BuildingBlock*> blocks) {
    NameIndex index;
    index.blocks = std::move(blocks);
    for (std::uint32_t i = 0; i < index.blocks.size(); ++i) {
      const std::string& name = index.blocks[i]->name;
      if (name.find(':') != std::string::npos) {
        index.unusual.push_back(i);
      } else {
        index.first_by_name.try_emplace(underscore_form(name), i);
      }
    }
    return index;
  }

  NameIndex& top_index() {
    if (!top_) top_ = make_index(packages_);
    return *top_;
  }

  // A wide block's children are read one by one for its first few lookups
  // too (a small package's snarvel asks for two or three of them); only a
  // block asked more often gets its name index.
  static constexpr std::uint64_t kScansBeforeIndex = 4;
  const BuildingBlock* child_named(const BuildingBlock& block, std::string_view path, bool& plain) {
    if (block.children.size() <= kScanned) return first_child_named(block, path, plain);
    std::uint64_t& asked = asked_[&block];  // lookups so far, then past kScansBeforeIndex: 1 + the index's slot
    if (asked < kScansBeforeIndex) {
      ++asked;
      return first_child_named(block, path, plain);
    }
    if (asked == kScansBeforeIndex) {
      std::vector<const BuildingBlock*> blocks;
      blocks.reserve(block.children.size());
      for (const BuildingBlock& child : block.children) blocks.push_back(&child);
      asked = kScansBeforeIndex + 1 + child_indexes_.size();
      child_indexes_.push_back(make_index(std::move(blocks)));
    }
    return first_named(child_indexes_[asked - kScansBeforeIndex - 1], path, plain);
  }

  // Whether `path` names a block called `name`: equal to it, or going on
  // with "::" after it, '-' and '_' alike.
  static bool names(std::string_view path, std::string_view name) {
    if (path.size() < name.size() || !equal_underscore_form(path.substr(0, name.size()), name)) return false;
    return path.size() == name.size() || path.substr(name.size(), 2) == "::";
  }

  // For a name without ':', the path names it exactly when the path's text
  // before its first "::" equals the name. `plain` tells that no name
  // holding ':' came before the one found, so the choice rests on the text
  // up to the "::" after that name alone.
  static const BuildingBlock* first_named(const NameIndex& index, std::string_view path, bool& plain) {
    std::size_t sep = path.find("::");
    std::string_view head = sep == std::string_view::npos ? path : path.substr(0, sep);
    std::uint32_t best = detail::kNone;
    if (auto it = index.first_by_name.find(underscore_form(head)); it != index.first_by_name.end()) best = it->second;
    for (std::uint32_t i : index.unusual) {
      if (i < best && names(path, index.blocks[i]->name)) best = i;
    }
    plain = index.unusual.empty() || index.unusual.front() >= best;
    return best == detail::kNone ? nullptr : index.blocks[best];
  }

  // A few children are read one by one: an index would cost more to build
  // than it saves. The same rules as first_named.
  static constexpr std::size_t kScanned = 16;
  static const BuildingBlock* first_child_named(const BuildingBlock& block, std::string_view path, bool& plain) {
    std::size_t sep = path.find("::");
    std::string_view head = sep == std::string_view::npos ? path : path.substr(0, sep);
    plain = true;
    for (const BuildingBlock& child : block.children) {
      const bool unusual = child.name.find(':') != std::string::npos;
      if (unusual ? names(path, child.name) : equal_underscore_form(head, child.name)) return &child;
      if (unusual) plain = false;
    }
    return nullptr;
  }

  // Records the choice of `block` for the text from `at` when a later path
  // that shares the text up to the "::" after its name makes the same one.
  bool keep(const BuildingBlock* block, std::uint64_t depth, std::size_t at, std::string_view path, bool plain) {
    const std::size_t end = at + block->name.size() + 2;
    if (!plain || path.size() <= end) return false;
    choices_.push_back({block, depth, end});
    return true;
  }

  struct Choice {
    const BuildingBlock* block;
    std::uint64_t depth;  // the depth once at `block`
    std::size_t end;      // past the "::" after the name
  };
  std::vector<Choice> choices_;  // the last path's steps that a later one may take over
  std::string last_path_;

  std::vector<const BuildingBlock*> packages_;
  static bool counted(const BuildingBlock& block) { return block.lines_of_code || block.children.empty(); }

  std::optional<NameIndex> top_;
  PointerMap asked_;  // by wide block
  std::vector<NameIndex> child_indexes_;
  PointerMap lines_;
  std::uint64_t lines_total_ = 0;
};

SnarvelPriority priority_with(BlockIndex& index, const std::vector<std::string>& modules, bool cross_package) {
  SnarvelPriority priority;
  priority.lines_total = index.lines_total();
  std::uint64_t level = std::numeric_limits<std::uint64_t>::max();
  for (const std::string& module : modules) {
    auto [block, depth] = index.lookup(module);
    if (block) priority.lines_inside += index.lines(*block);
    level = std::min(level, block ? depth : path_piece_depth(module));
  }
  priority.level = (cross_package || modules.empty()) ? 0 : static_cast<std::uint8_t>(std::min<std::uint64_t>(level, 2));
  double share = priority.lines_total == 0
                     ? 0.0
                     : static_cast<double>(priority.lines_inside) / static_cast<double>(priority.lines_total);
  if (share >= 0.1 || priority.level == 0) {
    priority.band = Priority::High;
  } else if (share >= 0.02 || priority.level == 1) {
    priority.band = Priority::Medium;
  } else {
    priority.band = Priority::Low;
  }
  return priority;
}

}  // namespace

SnarvelPriority snarvel_priority(const std::vector<BuildingBlock>& roots, const std::vector<std::string>& modules,
                                 bool cross_package) {
  BlockIndex index(roots);
  return priority_with(index, modules, cross_package);
}

void rank_circular_dependencies(const std::vector<BuildingBlock>& roots, std::vector<CircularDependency>& records) {
  if (records.empty()) return;
  BlockIndex index(roots);
  for (CircularDependency& record : records) {
    const std::vector<std::string>& source = record.members.empty() ? record.representative_loop : record.members;
    // Members come sorted and distinct from the analysis: no copy then.
    if (std::adjacent_find(source.begin(), source.end(), std::greater_equal<>()) == source.end()) {
      record.priority = priority_with(index, source, !record.package.has_value());
      continue;
    }
    std::vector<std::string> modules = source;
    std::sort(modules.begin(), modules.end());
    modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
    record.priority = priority_with(index, modules, !record.package.has_value());
  }
  // The order sorted as small keys, then the records moved once each along
  // the permutation's cycles rather than through every merge pass.
  struct Key {
    Priority band;
    std::uint64_t lines_inside;
    std::uint32_t at;
  };
  std::vector<Key> keys;
  keys.reserve(records.size());
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    keys.push_back({records[i].priority->band, records[i].priority->lines_inside, i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.band != b.band) return a.band < b.band;
    return a.lines_inside > b.lines_inside;
  });
  for (std::uint32_t start = 0; start < keys.size(); ++start) {
    if (keys[start].at == start) continue;
    // Position i takes the record at keys[i].at, following the cycle.
    CircularDependency held = std::move(records[start]);
    std::uint32_t i = start;
    while (keys[i].at != start) {
      const std::uint32_t from = keys[i].at;
      records[i] = std::move(records[from]);
      keys[i].at = i;
      i = from;
    }
    records[i] = std::move(held);
    keys[i].at = i;
  }
}

}  // namespace velkor::cycles
