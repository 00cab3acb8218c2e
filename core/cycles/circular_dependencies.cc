#include "core/cycles/circular_dependencies.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/cycles/internal/graph_core.h"
#include "core/cycles/module_path.h"
#include "model/block_lookup.h"

namespace velkor::cycles {

namespace {

using detail::Csr;
using detail::EdgeTable;
using detail::kNone;

// One level's graph: the edges of the table with both ends lifted, merged
// per (lifted source, lifted target) and sorted by target per source. Each
// level edge remembers the table edges it merges, in table order.
struct LevelGraph {
  Csr csr;                                  // level edge i = csr.targets[i]
  std::vector<std::uint32_t> contrib_begin;  // level edge i merges contrib[contrib_begin[i], [i + 1])
  std::vector<std::uint32_t> contrib;
};

// When nothing lifts (the deepest level, a package of one level, the
// package graph) the level edges are the table's own, self-edges aside:
// already grouped, sorted and one per pair.
LevelGraph unlifted_level_graph(const EdgeTable& edges, std::size_t n) {
  LevelGraph level;
  level.csr.offsets.assign(n + 1, 0);
  level.csr.targets.reserve(edges.size());
  level.contrib.reserve(edges.size());
  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    if (edges.source[e] == edges.target[e]) continue;
    ++level.csr.offsets[edges.source[e] + 1];
    level.csr.targets.push_back(edges.target[e]);
    level.contrib.push_back(e);
  }
  for (std::size_t v = 0; v < n; ++v) level.csr.offsets[v + 1] += level.csr.offsets[v];
  level.contrib_begin.resize(level.contrib.size() + 1);
  for (std::uint32_t i = 0; i < level.contrib_begin.size(); ++i) level.contrib_begin[i] = i;
  return level;
}

LevelGraph build_level_graph(const EdgeTable& edges, const std::vector<std::uint32_t>& lift, std::size_t n) {
  bool lifts = false;
  for (std::uint32_t v = 0; v < n && !lifts; ++v) lifts = lift[v] != v;
  if (!lifts) return unlifted_level_graph(edges, n);
  std::vector<std::uint32_t> start(n + 1, 0);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    std::uint32_t ls = lift[edges.source[e]];
    if (ls != lift[edges.target[e]]) ++start[ls + 1];
  }
  for (std::size_t v = 0; v < n; ++v) start[v + 1] += start[v];
  std::vector<std::uint32_t> bucket(start[n]);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t e = 0; e < edges.size(); ++e) {
      std::uint32_t ls = lift[edges.source[e]];
      if (ls != lift[edges.target[e]]) bucket[fill[ls]++] = static_cast<std::uint32_t>(e);
    }
  }

  LevelGraph level;
  level.csr.offsets.assign(n + 1, 0);
  level.csr.targets.reserve(bucket.size());
  std::vector<std::uint32_t> stamp(n, kNone);
  std::vector<std::uint32_t> slot(n, 0);
  std::vector<std::uint32_t> edge_of_pos(bucket.size());
  std::vector<std::uint32_t> distinct;
  for (std::uint32_t ls = 0; ls < n; ++ls) {
    level.csr.offsets[ls] = static_cast<std::uint32_t>(level.csr.targets.size());
    distinct.clear();
    for (std::uint32_t pos = start[ls]; pos < start[ls + 1]; ++pos) {
      std::uint32_t lt = lift[edges.target[bucket[pos]]];
      if (stamp[lt] != ls) {
        stamp[lt] = ls;
        distinct.push_back(lt);
      }
    }
    std::sort(distinct.begin(), distinct.end());
    for (std::uint32_t lt : distinct) {
      slot[lt] = static_cast<std::uint32_t>(level.csr.targets.size());
      level.csr.targets.push_back(lt);
    }
    for (std::uint32_t pos = start[ls]; pos < start[ls + 1]; ++pos) {
      edge_of_pos[pos] = slot[lift[edges.target[bucket[pos]]]];
    }
  }
  level.csr.offsets[n] = static_cast<std::uint32_t>(level.csr.targets.size());

  level.contrib_begin.assign(level.csr.targets.size() + 1, 0);
  for (std::uint32_t le : edge_of_pos) ++level.contrib_begin[le + 1];
  for (std::size_t i = 0; i + 1 < level.contrib_begin.size(); ++i) level.contrib_begin[i + 1] += level.contrib_begin[i];
  level.contrib.resize(bucket.size());
  std::vector<std::uint32_t> fill(level.contrib_begin.begin(), level.contrib_begin.end() - 1);
  for (std::size_t pos = 0; pos < bucket.size(); ++pos) level.contrib[fill[edge_of_pos[pos]]++] = bucket[pos];
  return level;
}

// Statement-text lists by their items: many edges import the same names,
// so equal lists share one copy. A list is asked for by its number, so an
// edge keeps a number rather than a list of its own.
class TextLists {
 public:
  TextLists() : lists_(1) {}  // number 0: the empty list

  std::uint32_t get(std::span<const DependencyReference* const> refs) {
    if (refs.empty()) return 0;
    std::uint64_t hash = refs.size();
    for (const DependencyReference* ref : refs) {
      hash = (hash ^ std::hash<std::string_view>{}(ref->symbol)) * 0x9E3779B97F4A7C15ull;
    }
    if (lists_.size() * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.list == 0) {
        slot.hash = hash;
        slot.list = static_cast<std::uint32_t>(lists_.size());
        lists_.push_back(arena_.add(refs.size(), [&](std::vector<std::string>& out) {
          for (const DependencyReference* ref : refs) out.push_back(ref->symbol);
        }));
        return slot.list;
      }
      if (slot.hash == hash && holds(lists_[slot.list], refs)) return slot.list;
    }
  }
  // Valid until the next get.
  const TextList& list(std::uint32_t number) const { return lists_[number]; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t list = 0;  // 0 for a free slot
  };

  static bool holds(const TextList& list, std::span<const DependencyReference* const> refs) {
    if (list.size() != refs.size()) return false;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (list[i] != refs[i]->symbol) return false;
    }
    return true;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.list == 0) continue;
      std::size_t i = slot.hash & mask;
      while (slots_[i].list != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  ListArena<std::string> arena_;
  std::vector<TextList> lists_;  // by number
  std::vector<Slot> slots_;      // size a power of two
};

// Copies of the edges' locations and texts that records show, many edges to
// a block, over the whole analysis.
struct Copies {
  ListArena<SourceLocation> locations;
  TextLists texts;
};

// Finds the records of one graph (a level of a package, or the package
// graph) and appends them. Location copies are made once per table edge and
// shared by every record that shows it.
class GraphAnalysis {
 public:
  // `table` holds the paths of the edges' ends; records name them from it.
  GraphAnalysis(const EdgeTable& edges, std::shared_ptr<const std::vector<std::string>> table, Copies& copies)
      : edges_(edges), table_(std::move(table)), paths_(*table_), copies_(copies), edge_locations_(edges.size()),
        edge_texts_(edges.size()), edge_copied_(edges.size(), 0) {}

  struct LevelOptions {
    const std::vector<std::uint32_t>* lift;
    const std::vector<char>* level_nodes;
    std::vector<char>* reported;        // the package's reported table edges; null between packages
    const std::string* package;         // null between packages
    std::uint64_t requested_depth;
  };

  void analyze(const LevelOptions& options, std::vector<CircularDependency>& out) {
    const std::vector<std::uint32_t>& lift = *options.lift;
    const std::size_t n = paths_.size();
    LevelGraph level = build_level_graph(edges_, lift, n);
    level_copy_of_.assign(level.csr.targets.size(), kNone);
    level_copies_.clear();

    const detail::Components components = detail::strongly_connected(level.csr, *options.level_nodes, 2);
    if (components.size() == 0) return;
    std::vector<std::uint32_t> component_of(n, kNone);
    for (std::uint32_t c = 0; c < components.size(); ++c) {
      for (std::uint32_t v : components.of(c)) component_of[v] = c;
    }
    // The table edges under each component, in table order (so sorted by
    // from, then to, and without repeats).
    std::vector<std::vector<std::uint32_t>> under(components.size());
    for (std::uint32_t e = 0; e < edges_.size(); ++e) {
      std::uint32_t ls = lift[edges_.source[e]];
      std::uint32_t lt = lift[edges_.target[e]];
      if (ls == lt) continue;
      std::uint32_t c = component_of[ls];
      if (c != kNone && component_of[lt] == c) under[c].push_back(e);
    }

    std::vector<std::uint32_t> local_of(n, kNone);
    for (std::uint32_t c = 0; c < components.size(); ++c) {
      if (options.reported) {
        std::vector<char>& reported = *options.reported;
        bool any_new = false;
        for (std::uint32_t e : under[c]) any_new = any_new || !reported[e];
        if (!any_new) continue;
        for (std::uint32_t e : under[c]) reported[e] = 1;
      }
      out.push_back(make_record(components.of(c), under[c], level, component_of, c, local_of, options));
    }
  }

 private:
  const LocationList& edge_locations(std::uint32_t e) {
    copy_edge(e);
    return edge_locations_[e];
  }
  const TextList& edge_texts(std::uint32_t e) {
    copy_edge(e);
    return copies_.texts.list(edge_texts_[e]);
  }
  void copy_edge(std::uint32_t e) {
    if (edge_copied_[e]) return;
    // The table keeps only references that carry a location.
    std::span<const DependencyReference* const> refs = edges_.refs_of(e);
    edge_locations_[e] = copies_.locations.add(refs.size(), [&](std::vector<SourceLocation>& out) {
      for (const DependencyReference* ref : refs) out.push_back(*ref->location);
    });
    edge_texts_[e] = copies_.texts.get(refs);
    edge_copied_[e] = 1;
  }

  // The merged references of a level edge, copied on first use (valid
  // until the next copy). A merged list is read from the copies of the
  // edges under it (a record copies its deep edges before its loops ask
  // for level edges).
  const LocationList& level_locations(const LevelGraph& level, std::uint32_t le) {
    if (level_copy_of_[le] == kNone) {
      std::uint32_t begin = level.contrib_begin[le];
      std::uint32_t end = level.contrib_begin[le + 1];
      level_copy_of_[le] = static_cast<std::uint32_t>(level_copies_.size());
      if (end - begin == 1) {
        level_copies_.push_back(edge_locations(level.contrib[begin]));
      } else {
        // Merged lists go to the shared blocks too, not one allocation each.
        std::size_t count = 0;
        for (std::uint32_t i = begin; i < end; ++i) count += edge_locations(level.contrib[i]).size();
        level_copies_.push_back(copies_.locations.add(count, [&](std::vector<SourceLocation>& merged) {
          for (std::uint32_t i = begin; i < end; ++i) {
            const LocationList& own = edge_locations_[level.contrib[i]];
            merged.insert(merged.end(), own.begin(), own.end());
          }
        }));
      }
    }
    return level_copies_[level_copy_of_[le]];
  }

  // The level edge from -> to; kNone when there is none.
  static std::uint32_t level_edge(const LevelGraph& level, std::uint32_t from, std::uint32_t to) {
    std::span<const std::uint32_t> targets = level.csr.of(from);
    auto it = std::lower_bound(targets.begin(), targets.end(), to);
    if (it == targets.end() || *it != to) return kNone;
    return static_cast<std::uint32_t>(level.csr.offsets[from] + (it - targets.begin()));
  }

  // The steps that `loop` shares from its start with `before`.
  static std::size_t shared_steps(const std::vector<std::uint32_t>& loop, const std::vector<std::uint32_t>& before) {
    const std::size_t limit = std::min(loop.size(), before.size());
    std::size_t same = 0;
    while (same < limit && loop[same] == before[same]) ++same;
    return same > 0 ? same - 1 : 0;
  }

  // Copies the merged references of the level edges along the loops ahead
  // of their loop edges, in level-edge order: the edges under consecutive
  // level edges, and their copies, lie close together, while the steps of
  // a loop jump all over the level.
  void copy_loop_level_edges(const LevelGraph& level, const std::vector<std::uint32_t>& loop,
                             const std::vector<std::vector<std::uint32_t>>& loops) {
    std::vector<std::uint32_t> wanted;
    auto want = [&](const std::vector<std::uint32_t>& steps, std::size_t from) {
      for (std::size_t i = from; i + 1 < steps.size(); ++i) {
        const std::uint32_t le = level_edge(level, steps[i], steps[i + 1]);
        if (le != kNone && level_copy_of_[le] == kNone) wanted.push_back(le);
      }
    };
    want(loop, 0);
    for (std::size_t k = 0; k < loops.size(); ++k) want(loops[k], k == 0 ? 0 : shared_steps(loops[k], loops[k - 1]));
    std::sort(wanted.begin(), wanted.end());
    for (std::uint32_t le : wanted) level_locations(level, le);
  }

  // The level edges along `loop`. The steps it shares from its start with
  // `before`, whose edges are `before_edges`, are copied from those: the
  // enumerated loops of one start share most of their path.
  std::vector<SnarvelEdge> loop_edges(const LevelGraph& level, const std::vector<std::uint32_t>& loop,
                                      const std::vector<std::uint32_t>& before = {},
                                      const std::vector<SnarvelEdge>& before_edges = {}) {
    std::vector<SnarvelEdge> out;
    if (loop.size() > 1) out.reserve(loop.size() - 1);
    std::size_t shared = 0;
    // Only a loop with an edge for every step lines its edges up with its steps.
    if (before.size() > 1 && before_edges.size() == before.size() - 1) {
      shared = shared_steps(loop, before);
      out.insert(out.end(), before_edges.begin(), before_edges.begin() + shared);
    }
    for (std::size_t i = shared; i + 1 < loop.size(); ++i) {
      const std::uint32_t le = level_edge(level, loop[i], loop[i + 1]);
      if (le == kNone) continue;
      out.push_back({paths_[loop[i]], paths_[loop[i + 1]], level_locations(level, le)});
    }
    return out;
  }

  CircularDependency make_record(std::span<const std::uint32_t> members, const std::vector<std::uint32_t>& under,
                                 const LevelGraph& level, const std::vector<std::uint32_t>& component_of,
                                 std::uint32_t c, std::vector<std::uint32_t>& local_of, const LevelOptions& options) {
    CircularDependency record;
    record.members.reserve(members.size());
    for (std::uint32_t v : members) record.members.push_back(paths_[v]);
    record.deep_edges.reserve(under.size());
    // The copies read references spread over the tree, so memory is asked
    // ahead for the first reference of an uncopied edge: its symbol and
    // location kAhead edges on, its line text half as far (the reference
    // has come in by then). The calls are written out here: a function that
    // only prefetches counts as free of effects, and its calls are dropped.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < under.size(); ++i) {
      if (i + kAhead < under.size()) {
        const std::uint32_t ahead = under[i + kAhead];
        if (edges_.ref_begin[ahead] < edges_.ref_begin[ahead + 1] && !edge_copied_[ahead]) {
          const DependencyReference* ref = edges_.refs[edges_.ref_begin[ahead]];
          __builtin_prefetch(&ref->symbol);
          __builtin_prefetch(&ref->location->line);
        }
      }
      if (i + kAhead / 2 < under.size()) {
        const std::uint32_t ahead = under[i + kAhead / 2];
        if (edges_.ref_begin[ahead] < edges_.ref_begin[ahead + 1] && !edge_copied_[ahead]) {
          __builtin_prefetch(edges_.refs[edges_.ref_begin[ahead]]->location->line_text.data());
        }
      }
      const std::uint32_t e = under[i];
      record.deep_edges.push_back({PathName(table_, edges_.source[e]), PathName(table_, edges_.target[e]),
                                   edge_locations(e), edge_texts(e)});
    }

    // The component on its own, members numbered 0..m-1 in byte order.
    for (std::uint32_t i = 0; i < members.size(); ++i) local_of[members[i]] = i;
    Csr local;
    // Each edge of the component merges at least one edge under it.
    local.offsets.reserve(members.size() + 1);
    local.targets.reserve(under.size());
    local.offsets.push_back(0);
    for (std::uint32_t v : members) {
      for (std::uint32_t t : level.csr.of(v)) {
        if (component_of[t] == c) local.targets.push_back(local_of[t]);
      }
      local.offsets.push_back(static_cast<std::uint32_t>(local.targets.size()));
    }
    for (std::uint32_t v : members) local_of[v] = kNone;
    auto global = [&](const std::vector<std::uint32_t>& ids) {
      std::vector<std::uint32_t> out;
      out.reserve(ids.size());
      for (std::uint32_t id : ids) out.push_back(members[id]);
      return out;
    };

    std::vector<std::uint32_t> loop = global(detail::representative_loop(local));
    detail::LocalLoops found = detail::enumerate_loops(local);
    std::vector<std::vector<std::uint32_t>> loops;
    loops.reserve(found.loops.size());
    for (const auto& l : found.loops) loops.push_back(global(l));
    copy_loop_level_edges(level, loop, loops);

    record.representative_edges = loop_edges(level, loop);
    if (options.package) {
      record.representative_loop = lifted_loop(loop, *options.package, options.requested_depth);
    } else {
      for (std::uint32_t v : loop) record.representative_loop.push_back(paths_[v]);
    }

    record.loops_truncated = found.truncated;
    record.loops.reserve(std::max<std::size_t>(loops.size(), 1));
    if (loops.empty()) {
      record.loops.push_back(record.representative_edges);
    } else {
      for (std::size_t k = 0; k < loops.size(); ++k) {
        record.loops.push_back(k == 0 ? loop_edges(level, loops[k])
                                      : loop_edges(level, loops[k], loops[k - 1], record.loops.back()));
      }
    }
    if (options.package) record.package = *options.package;
    return record;
  }

  std::vector<std::string> lifted_loop(const std::vector<std::uint32_t>& loop, const std::string& package,
                                       std::uint64_t depth) {
    static const std::unordered_set<std::string> kNoStop;
    std::vector<std::string> out;
    out.reserve(loop.size() + 1);
    for (std::uint32_t v : loop) {
      std::string lifted = depth == kNoDepthLimit ? paths_[v] : lift_path_to_level(paths_[v], package, depth, kNoStop);
      if (out.empty() || out.back() != lifted) out.push_back(std::move(lifted));
    }
    if (out.size() == 1) {
      out.push_back(out.front());
    } else if (!out.empty() && out.front() != out.back()) {
      out.push_back(out.front());
    }
    return out;
  }

  const EdgeTable& edges_;
  std::shared_ptr<const std::vector<std::string>> table_;
  const std::vector<std::string>& paths_;
  Copies& copies_;
  std::vector<LocationList> edge_locations_;
  std::vector<std::uint32_t> edge_texts_;  // numbers of TextLists
  std::vector<char> edge_copied_;
  // The few level edges that loops show keep their lists in a short list.
  std::vector<std::uint32_t> level_copy_of_;  // by level edge: its place in level_copies_, kNone before
  std::vector<LocationList> level_copies_;
};

// `paths` holds the scan's paths (taken out of it to be shared by the records).
void analyze_package(const BuildingBlock& package, const detail::PackageScan& scan,
                     const std::shared_ptr<const std::vector<std::string>>& paths, std::uint64_t requested_depth,
                     Copies& copies, std::vector<CircularDependency>& out) {
  const std::string& name = package.name;
  const std::size_t n = paths->size();
  std::uint32_t deepest = 0;
  for (std::size_t id = 0; id < n; ++id) {
    if (scan.is_node[id] && (*paths)[id] != name) deepest = std::max(deepest, scan.depth[id]);
  }
  if (deepest == 0) return;

  // Paths by increasing depth, so a path's parent is lifted before it
  // (counted out, in id order within a depth).
  const std::uint32_t max_depth = *std::max_element(scan.depth.begin(), scan.depth.end());
  std::vector<std::uint32_t> depth_start(max_depth + 2, 0);
  for (std::uint32_t d : scan.depth) ++depth_start[d + 1];
  for (std::size_t d = 1; d < depth_start.size(); ++d) depth_start[d] += depth_start[d - 1];
  std::vector<std::uint32_t> by_depth(n);
  for (std::uint32_t i = 0; i < n; ++i) by_depth[depth_start[scan.depth[i]]++] = i;
  std::vector<char> reported(scan.modules.size(), 0);
  std::vector<std::uint32_t> lift(n);
  std::vector<char> level_nodes(n);
  GraphAnalysis analysis(scan.modules, paths, copies);
  for (std::uint32_t k = 1; k <= deepest; ++k) {
    for (std::uint32_t id : by_depth) {
      bool stays = scan.depth[id] <= k || scan.parent[id] == kNone || (*paths)[id] == name;
      lift[id] = stays ? id : lift[scan.parent[id]];
    }
    std::fill(level_nodes.begin(), level_nodes.end(), 0);
    for (std::uint32_t id = 0; id < n; ++id) {
      if (scan.is_node[id]) level_nodes[lift[id]] = 1;
    }
    analysis.analyze({&lift, &level_nodes, &reported, &name, requested_depth}, out);
  }
}

// The deep edges of a package's records name few of its paths when the
// package is mostly free of loops: those few get a table of their own, so
// that the records do not keep every path of the package alive.
void keep_named_paths(const std::shared_ptr<const std::vector<std::string>>& paths,
                      std::vector<CircularDependency>& out, std::size_t first_record) {
  const std::vector<std::string>& table = *paths;
  std::vector<std::uint32_t> kept(table.size(), kNone);
  std::vector<std::uint32_t> named;
  auto id_of = [&](const PathName& name) { return static_cast<std::uint32_t>(&name.str() - table.data()); };
  for (std::size_t r = first_record; r < out.size(); ++r) {
    for (const DeepCycleEdge& edge : out[r].deep_edges) {
      for (const PathName* name : {&edge.from, &edge.to}) {
        std::uint32_t id = id_of(*name);
        if (kept[id] == kNone) {
          kept[id] = static_cast<std::uint32_t>(named.size());
          named.push_back(id);
          // Past half of the table a table of their own would not pay.
          if (named.size() * 2 > table.size()) return;
        }
      }
    }
  }
  auto own = std::make_shared<std::vector<std::string>>();
  own->reserve(named.size());
  for (std::uint32_t id : named) own->push_back(table[id]);
  std::shared_ptr<const std::vector<std::string>> compact = std::move(own);
  for (std::size_t r = first_record; r < out.size(); ++r) {
    for (DeepCycleEdge& edge : out[r].deep_edges) {
      edge.from = PathName(compact, kept[id_of(edge.from)]);
      edge.to = PathName(compact, kept[id_of(edge.to)]);
    }
  }
}

// Which package a reference to another package means: the package of that
// exact name, else the first package whose name reads the same with '-' and
// '_' alike (my-lib finds my_lib).
class PackageResolver {
 public:
  explicit PackageResolver(const std::vector<const BuildingBlock*>& packages) {
    for (const BuildingBlock* package : packages) {
      exact_.emplace(package->name, package->name);
      folded_.emplace(underscore_form(package->name), package->name);
    }
  }
  std::optional<std::string_view> resolve(const std::string& target) const {
    if (auto it = exact_.find(target); it != exact_.end()) return it->second;
    if (auto it = folded_.find(underscore_form(target)); it != folded_.end()) return it->second;
    return std::nullopt;
  }

 private:
  std::unordered_map<std::string, std::string_view> exact_;
  std::unordered_map<std::string, std::string_view> folded_;  // first package wins
};

}  // namespace

std::vector<CircularDependency> find_circular_dependencies(const std::vector<BuildingBlock>& roots) {
  return find_circular_dependencies_at_depth(roots, kNoDepthLimit);
}

std::vector<CircularDependency> find_circular_dependencies_at_depth(const std::vector<BuildingBlock>& roots,
                                                                    std::uint64_t depth) {
  std::vector<CircularDependency> out;
  std::vector<const BuildingBlock*> packages = list_packages(roots);
  detail::PackageSet set = module_path_set(roots);
  PackageResolver resolver(packages);
  Copies copies;

  // Package graph nodes: every package name, numbered in byte order.
  auto name_table = std::make_shared<std::vector<std::string>>();
  std::vector<std::string>& names = *name_table;
  for (const BuildingBlock* package : packages) names.push_back(package->name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::unordered_map<std::string_view, std::uint32_t> name_id;
  for (std::uint32_t i = 0; i < names.size(); ++i) name_id.emplace(names[i], i);
  // Per package name: its (target package, reference) pairs in walk order;
  // a later package of the same name replaces the earlier one's.
  std::vector<std::vector<std::pair<std::uint32_t, const DependencyReference*>>> cross(names.size());

  detail::ScanScratch scratch;
  detail::PackageScan scan;
  for (const BuildingBlock* package : packages) {
    detail::scan_package(*package, set, scratch, scan);
    auto paths = std::make_shared<const std::vector<std::string>>(std::move(scan.paths));
    const std::size_t first_record = out.size();
    analyze_package(*package, scan, paths, depth, copies, out);
    keep_named_paths(paths, out, first_record);
    std::vector<std::uint32_t> target_ids(scan.cross_targets.size(), kNone);
    for (std::size_t t = 0; t < scan.cross_targets.size(); ++t) {
      if (std::optional<std::string_view> resolved = resolver.resolve(scan.cross_targets[t])) {
        target_ids[t] = name_id.at(*resolved);
      }
    }
    std::uint32_t self = name_id.at(package->name);
    auto& list = cross[self];
    list.clear();
    for (std::size_t i = 0; i < scan.cross_refs.size(); ++i) {
      std::uint32_t target = target_ids[scan.cross_target_of_ref[i]];
      if (target != kNone && target != self) list.emplace_back(target, scan.cross_refs[i]);
    }
  }

  EdgeTable graph;
  graph.ref_begin.push_back(0);
  for (std::uint32_t source = 0; source < names.size(); ++source) {
    auto& list = cross[source];
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i == 0 || list[i].first != list[i - 1].first) {
        if (i != 0) graph.ref_begin.push_back(static_cast<std::uint32_t>(graph.refs.size()));
        graph.source.push_back(source);
        graph.target.push_back(list[i].first);
      }
      if (list[i].second->location) graph.refs.push_back(list[i].second);
    }
    if (!list.empty()) graph.ref_begin.push_back(static_cast<std::uint32_t>(graph.refs.size()));
  }
  std::vector<std::uint32_t> identity(names.size());
  for (std::uint32_t i = 0; i < names.size(); ++i) identity[i] = i;
  std::vector<char> all_nodes(names.size(), 1);
  GraphAnalysis analysis(graph, std::move(name_table), copies);
  analysis.analyze({&identity, &all_nodes, nullptr, nullptr, kNoDepthLimit}, out);
  return out;
}

std::unordered_set<std::string_view> string_map_from_slice(const CircularDependency& record) {
  const std::vector<std::string>& source = record.members.empty() ? record.representative_loop : record.members;
  return std::unordered_set<std::string_view>(source.begin(), source.end());
}

}  // namespace velkor::cycles
