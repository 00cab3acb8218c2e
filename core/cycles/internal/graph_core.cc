#include "core/cycles/internal/graph_core.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/cycles/module_path.h"
#include "model/internal_error.h"

namespace velkor::cycles::detail {

namespace {

// Stable by target; a block's few references sort in place (std::stable_sort
// would take a buffer from the heap for every block).
void sort_by_target(std::vector<std::pair<std::uint32_t, const DependencyReference*>>& found) {
  if (found.size() > 32) {
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return;
  }
  for (std::size_t i = 1; i < found.size(); ++i) {
    const auto item = found[i];
    std::size_t j = i;
    for (; j > 0 && found[j - 1].first > item.first; --j) found[j] = found[j - 1];
    found[j] = item;
  }
}

// Appends `ids` (distinct, below n) in ascending order. A large set whose
// ids span not much more than its size is marked and read off in one pass
// over its span instead of sorted.
void append_sorted(std::span<const std::uint32_t> ids, std::size_t n, std::vector<char>& mark,
                   std::vector<std::uint32_t>& out) {
  const std::size_t begin = out.size();
  constexpr std::size_t kMarkedFrom = 256;
  if (ids.size() >= kMarkedFrom) {
    const auto [low_at, high_at] = std::minmax_element(ids.begin(), ids.end());
    const std::uint32_t lowest = *low_at;
    const std::uint32_t highest = *high_at;
    if (highest - lowest < ids.size() * 8) {
      if (mark.empty()) mark.assign(n, 0);
      for (std::uint32_t v : ids) mark[v] = 1;
      out.reserve(begin + ids.size());
      for (std::uint32_t v = lowest; v <= highest; ++v) {
        if (mark[v]) {
          mark[v] = 0;
          out.push_back(v);
        }
      }
      return;
    }
  }
  out.insert(out.end(), ids.begin(), ids.end());
  std::sort(out.begin() + begin, out.end());
}

}  // namespace

PackageScan scan_package(const BuildingBlock& package, const PackageSet& set) {
  ScanScratch scratch;
  PackageScan scan;
  scan_package(package, set, scratch, scan);
  return scan;
}

void scan_package(const BuildingBlock& package, const PackageSet& set, ScanScratch& scratch, PackageScan& scan) {
  const std::string& name = package.name;
  PathInterner& interner = scratch.interner;
  interner.clear();
  std::vector<char>& node_flag = scratch.node_flag;
  node_flag.clear();
  // Per source (walk id): its (target, reference) pairs, sorted by target,
  // as a range of `listed`. A later block with the same module path adds
  // its pairs to the earlier ones.
  std::vector<std::pair<std::uint32_t, const DependencyReference*>>& listed = scratch.listed;
  listed.clear();
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& out = scratch.out;
  out.clear();
  std::unordered_map<std::string, std::uint32_t>& cross_ids = scratch.cross_ids;
  cross_ids.clear();
  scan.paths.clear();
  scan.parent.clear();
  scan.depth.clear();
  scan.is_node.clear();
  scan.modules.source.clear();
  scan.modules.target.clear();
  scan.modules.ref_begin.clear();
  scan.modules.refs.clear();
  scan.cross_targets.clear();
  scan.cross_target_of_ref.clear();
  scan.cross_refs.clear();

  // Walk id -> id of its "::" parent (kNone for a one-piece path). A block's
  // parent is most often the block above it, known from the walk; the rest
  // are split out after it.
  constexpr std::uint32_t kUnknown = kNone - 1;
  std::vector<std::uint32_t>& walk_parent = scratch.walk_parent;
  walk_parent.clear();
  std::vector<std::pair<std::size_t, std::uint32_t>>& above = scratch.above;  // (path length, id) of the blocks above
  above.clear();
  std::uint32_t package_id = kNone;

  // A target inside the package is its name, "::" and the module path:
  // the first two stay in the buffer.
  std::string& target = scratch.target;
  target.assign(name);
  target += "::";
  const std::size_t target_prefix = target.size();
  std::vector<std::pair<std::uint32_t, const DependencyReference*>>& found = scratch.found;
  std::vector<std::pair<ReferenceClass, std::uint64_t>>& classes = scratch.classes;
  for_each_block_below(package, [&](const BuildingBlock& block, const std::string& path) {
    // The hashes of the path and of the references' targets first, with
    // the interner's slots for them asked for all at once; the lookups
    // follow, in the same order as ever.
    const std::uint64_t path_hash = PathInterner::hash_of(path);
    interner.prefetch(path_hash);
    classes.clear();
    for (const DependencyReference& ref : block.references) {
      // The own name, the common case, is the classification's first test.
      ReferenceClass cls =
          ref.target == name ? ReferenceClass::SamePackage : classify_module_reference(ref, name, set);
      std::uint64_t hash = 0;
      if (cls == ReferenceClass::SamePackage && ref.module_path) {
        target.resize(target_prefix);
        target += *ref.module_path;
        hash = PathInterner::hash_of(target);
        interner.prefetch(hash);
      }
      classes.emplace_back(cls, hash);
    }
    const std::size_t parent_length = path.size() - 2 - block.name.size();
    while (!above.empty() && above.back().first > parent_length) above.pop_back();
    std::uint32_t id = interner.intern(path, path_hash);
    // With no ':' in the name and none ending the path above, the last
    // separator that the split finds is the one before the name.
    std::uint32_t parent_id = kUnknown;
    if (block.name.find(':') == std::string::npos && parent_length > 0 && path[parent_length - 1] != ':') {
      const std::string_view parent(path.data(), parent_length);
      if (above.empty()) {
        if (package_id == kNone) package_id = interner.intern(name);
        parent_id = package_id;
      } else if (above.back().first == parent_length && interner.text(above.back().second) == parent) {
        parent_id = above.back().second;
      }
    }
    above.emplace_back(path.size(), id);
    if (walk_parent.size() <= id) walk_parent.resize(id + 1, kUnknown);
    walk_parent[id] = parent_id;
    found.clear();
    for (std::size_t i = 0; i < block.references.size(); ++i) {
      const DependencyReference& ref = block.references[i];
      const ReferenceClass cls = classes[i].first;
      if (cls == ReferenceClass::SamePackage && ref.module_path) {
        target.resize(target_prefix);
        target += *ref.module_path;
        found.emplace_back(interner.intern(target, classes[i].second), ref.location ? &ref : nullptr);
      } else if (cls == ReferenceClass::Internal) {
        auto [it, inserted] = cross_ids.try_emplace(ref.target, static_cast<std::uint32_t>(scan.cross_targets.size()));
        if (inserted) scan.cross_targets.push_back(ref.target);
        scan.cross_target_of_ref.push_back(it->second);
        scan.cross_refs.push_back(&ref);
      }
    }
    sort_by_target(found);
    std::size_t count = interner.texts().size();
    if (out.size() < count) out.resize(count, {0, 0});
    if (node_flag.size() < count) node_flag.resize(count, 0);
    node_flag[id] = 1;
    // Two files of one module path (drawer.ts beside drawer.vue) are one
    // node: the later one's pairs join the earlier's, in target order, as a
    // new range at the end.
    if (out[id].second > out[id].first) {
      const std::uint32_t earlier_begin = out[id].first;
      const std::uint32_t earlier_end = out[id].second;
      found.insert(found.begin(), listed.begin() + earlier_begin, listed.begin() + earlier_end);
      sort_by_target(found);
    }
    out[id] = {static_cast<std::uint32_t>(listed.size()), static_cast<std::uint32_t>(listed.size() + found.size())};
    listed.insert(listed.end(), found.begin(), found.end());
  });

  // Every "::" ancestor of a path is a path too, so lifting can walk up.
  // (The parent is copied out first: adding it may move the texts.)
  std::string& parent_text = scratch.parent_text;
  for (std::size_t i = 0; i < interner.texts().size(); ++i) {
    if (i < walk_parent.size() && walk_parent[i] != kUnknown) continue;
    if (walk_parent.size() <= i) walk_parent.resize(i + 1, kUnknown);
    std::optional<std::string_view> parent = parent_path_view(interner.texts()[i]);
    std::uint32_t parent_id = kNone;
    if (parent) {
      parent_text.assign(*parent);
      parent_id = interner.intern(parent_text);
    }
    walk_parent[i] = parent_id;
  }

  std::vector<std::string>& walk_paths = interner.texts();
  const std::size_t n = walk_paths.size();
  const std::vector<std::uint32_t> order = byte_order(walk_paths);
  std::vector<std::uint32_t>& rank = scratch.rank;
  rank.resize(n);
  for (std::uint32_t r = 0; r < n; ++r) rank[order[r]] = r;

  scan.paths.resize(n);
  scan.parent.resize(n);
  scan.depth.resize(n);
  scan.is_node.assign(n, 0);
  out.resize(n, {0, 0});
  node_flag.resize(n, 0);
  // A parent is a proper prefix, so it ranks before its child; its depth
  // is one less (it ends at the last separator that the split finds).
  for (std::uint32_t r = 0; r < n; ++r) {
    std::uint32_t w = order[r];
    scan.parent[r] = walk_parent[w] == kNone ? kNone : rank[walk_parent[w]];
    scan.depth[r] = scan.parent[r] == kNone ? 0 : scan.depth[scan.parent[r]] + 1;
    scan.is_node[r] = node_flag[w];
    scan.paths[r] = std::move(walk_paths[w]);
  }

  // Module edges, sorted by (source, target): sources come in rank order;
  // each source's targets are sorted after renaming.
  EdgeTable& edges = scan.modules;
  // A pair per reference at most: room for all at once.
  edges.source.reserve(listed.size());
  edges.target.reserve(listed.size());
  edges.ref_begin.reserve(listed.size() + 1);
  edges.refs.reserve(listed.size());
  edges.ref_begin.push_back(0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& groups = scratch.groups;  // (target rank, start in list)
  for (std::uint32_t r = 0; r < n; ++r) {
    const std::span<const std::pair<std::uint32_t, const DependencyReference*>> list(
        listed.data() + out[order[r]].first, out[order[r]].second - out[order[r]].first);
    if (list.empty()) continue;
    groups.clear();
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      if (i == 0 || list[i].first != list[i - 1].first) groups.emplace_back(rank[list[i].first], i);
    }
    std::sort(groups.begin(), groups.end());
    for (auto [target_rank, start] : groups) {
      edges.source.push_back(r);
      edges.target.push_back(target_rank);
      for (std::uint32_t i = start; i < list.size() && list[i].first == list[start].first; ++i) {
        if (list[i].second) edges.refs.push_back(list[i].second);
      }
      edges.ref_begin.push_back(static_cast<std::uint32_t>(edges.refs.size()));
    }
  }
}

LocationList copy_locations(std::span<const DependencyReference* const> refs) {
  std::vector<SourceLocation> out;
  out.reserve(refs.size());
  for (const DependencyReference* ref : refs) {
    if (ref->location) out.push_back(*ref->location);
  }
  return LocationList(std::move(out));
}

TextList copy_texts(std::span<const DependencyReference* const> refs) {
  std::vector<std::string> out;
  out.reserve(refs.size());
  for (const DependencyReference* ref : refs) {
    if (ref->location) out.push_back(ref->symbol);
  }
  return TextList(std::move(out));
}

Components strongly_connected(const Csr& graph, const std::vector<char>& is_node, std::size_t min_size) {
  const std::size_t n = is_node.size();
  std::vector<std::uint32_t> index(n, kNone);
  std::vector<std::uint32_t> low(n, 0);
  std::vector<char> on_stack(n, 0);
  std::vector<std::uint32_t> stack;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // (node, next successor position)
  std::vector<char> mark;
  Components components;
  std::uint32_t counter = 0;

  auto enter = [&](std::uint32_t v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack[v] = 1;
    calls.emplace_back(v, 0);
  };
  for (std::uint32_t root = 0; root < n; ++root) {
    if (!is_node[root] || index[root] != kNone) continue;
    enter(root);
    while (!calls.empty()) {
      auto& [v, pos] = calls.back();
      std::span<const std::uint32_t> succ = graph.of(v);
      if (pos < succ.size()) {
        std::uint32_t w = succ[pos++];
        if (!is_node[w]) continue;
        if (index[w] == kNone) {
          enter(w);  // invalidates v and pos; the loop re-reads the top
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      std::uint32_t done = v;
      if (low[done] == index[done]) {
        // The component is the top of the stack, down to `done`.
        std::size_t bottom = stack.size();
        do {
          expect_invariant(bottom > 0, "stack non-empty");
          --bottom;
          on_stack[stack[bottom]] = 0;
        } while (stack[bottom] != done);
        if (stack.size() - bottom >= min_size) {
          append_sorted(std::span<const std::uint32_t>(stack.data() + bottom, stack.size() - bottom), n, mark,
                        components.nodes);
          components.offsets.push_back(static_cast<std::uint32_t>(components.nodes.size()));
        }
        stack.resize(bottom);
      }
      calls.pop_back();
      if (!calls.empty()) {
        std::uint32_t parent = calls.back().first;
        low[parent] = std::min(low[parent], low[done]);
      }
    }
  }
  return components;
}

std::vector<std::uint32_t> representative_loop(const Csr& local) {
  const std::uint32_t m = static_cast<std::uint32_t>(local.offsets.size() - 1);
  expect_invariant(m > 0, "non-empty scc");
  const std::uint32_t s = 0;
  std::span<const std::uint32_t> first = local.of(s);
  if (std::find(first.begin(), first.end(), s) != first.end()) return {s, s};
  std::vector<std::uint32_t> parent(m, kNone);
  std::vector<std::uint32_t> queue;
  queue.reserve(m);
  for (std::uint32_t x : first) {
    parent[x] = s;
    queue.push_back(x);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    std::uint32_t cur = queue[head];
    for (std::uint32_t x : local.of(cur)) {
      if (x == s) {
        std::vector<std::uint32_t> loop = {cur};
        std::uint32_t node = cur;
        while (parent[node] != s && parent[node] != kNone) {
          node = parent[node];
          loop.push_back(node);
        }
        loop.push_back(s);
        std::reverse(loop.begin(), loop.end());
        loop.push_back(s);
        return loop;
      }
      if (parent[x] != kNone) continue;
      parent[x] = cur;
      queue.push_back(x);
    }
  }
  return {s, s};
}

LocalLoops enumerate_loops(const Csr& local) {
  const std::uint32_t m = static_cast<std::uint32_t>(local.offsets.size() - 1);
  LocalLoops result;
  std::uint64_t steps = 0;
  std::vector<char> on_path(m, 0);
  std::vector<std::uint32_t> path;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> frames;  // (node, next successor position)
  path.reserve(m);
  frames.reserve(m);
  // Each loop is found once, from its smallest member: successors that sort
  // before the start are skipped. The step counter is shared by all starts.
  for (std::uint32_t s = 0; s < m && !result.truncated; ++s) {
    path.assign(1, s);
    on_path[s] = 1;
    frames.assign(1, {s, 0});
    while (!frames.empty()) {
      auto& [c, pos] = frames.back();
      std::span<const std::uint32_t> succ = local.of(c);
      if (pos == succ.size()) {
        on_path[c] = 0;
        path.pop_back();
        frames.pop_back();
        continue;
      }
      std::uint32_t x = succ[pos++];
      ++steps;
      if (steps > kMaxLoopSteps || result.loops.size() >= kMaxLoops) {
        result.truncated = true;
        break;
      }
      if (x == s) {
        std::vector<std::uint32_t> loop = path;
        loop.push_back(s);
        result.loops.push_back(std::move(loop));
      } else if (x < s || on_path[x]) {
        continue;
      } else {
        on_path[x] = 1;
        path.push_back(x);
        frames.emplace_back(x, 0);
      }
    }
    for (std::uint32_t v : path) on_path[v] = 0;
  }
  return result;
}

}  // namespace velkor::cycles::detail
