/*
 * Turns the references in a block tree into a layer suggestion, or into a one-line refusal.
 * infer_layers chooses modules when there is exactly one package and packages otherwise, and
 * reduces either kind to units plus (from, to) name pairs. infer_layers_from_graph then merges
 * loops into groups, gives each group a level by its longest path down, and writes layers, rules
 * and evidence from those levels. Units and edges meet only by name, so both sides must spell a
 * name identically. Levels are final only after the lifting step, and everything reported is
 * derived after it.
 */
#include "core/architecture/layer_inference.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "core/architecture/name_indexes.h"
#include "core/architecture/view_edges.h"
#include "core/cycles/module_graph.h"
#include "model/internal_error.h"
#include "model/text_split.h"

namespace velkor::architecture {

namespace {

// The result refers into the map, so the map must outlive it. A missing key breaks an invariant
// instead of quietly giving a default.
template <typename Map, typename Key>
const auto& lookup(const Map& map, const Key& key) {
  auto found = map.find(key);
  expect_invariant(found != map.end(), kNoEntryFound);
  return found->second;
}

// Module units and module edges both get their names here, which is what lets the graph stage
// match them: "app" and "net" give "app::net".
std::string qualified(std::string_view package, std::string_view module) {
  std::string out(package);
  out += "::";
  out += module;
  return out;
}

DependencySelector layer_selector(std::string name) {
  DependencySelector selector;
  selector.layer = std::move(name);
  return selector;
}

DependencySelector path_selector(const std::vector<std::string>& segments) {
  DependencySelector selector;
  selector.workspace_path = segments;
  return selector;
}

// The module units of the only package: its top-level modules, the edges
// between them, and which of them refer to themselves. A reference counts
// when it names the package itself and carries a module path; the path's
// first segment tells which top-level module it reaches.
std::pair<std::vector<InferenceUnit>, std::vector<UnitEdge>> module_units(const BuildingBlock& package,
                                                                          const ModulePathSet& names) {
  std::set<std::string_view> module_names;
  for (const BuildingBlock& child : package.children) module_names.insert(child.name);

  // The set merges repeated references and yields the pairs in ascending order, as
  // collect_qualified_module_edges expects.
  std::set<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> self_referring;
  std::vector<const BuildingBlock*> stack;
  for (const BuildingBlock& module : package.children) {
    bool refers_to_itself = false;
    // Restarting the stack from one top-level module credits references in blocks nested below it
    // to that module.
    stack.assign(1, &module);
    while (!stack.empty()) {
      const BuildingBlock* block = stack.back();
      stack.pop_back();
      for (const DependencyReference& reference : block->references) {
        if (!reference.module_path) continue;
        if (classify_module_reference(reference, package.name, names) != ReferenceClass::SamePackage) continue;
        std::string_view first = collect_split_segments(*reference.module_path, "::").front();
        // A self reference becomes a flag, not a pair, because the graph stage discards self
        // pairs; the flag can still lead to an internal rule later.
        if (first == module.name) {
          refers_to_itself = true;
        } else if (module_names.contains(first)) {
          // A first segment that names no top-level module is dropped, since the graph stage
          // insists that every edge end is a unit. In module ui, a path "net::tcp" gives the pair
          // (ui, net).
          pairs.emplace(module.name, std::string(first));
        }
      }
      for (auto child = block->children.rbegin(); child != block->children.rend(); ++child) stack.push_back(&*child);
    }
    if (refers_to_itself) self_referring.push_back(module.name);
  }
  std::vector<std::pair<std::string, std::string>> sorted(pairs.begin(), pairs.end());
  return {collect_unit_records_from_blocks(package, self_referring),
          collect_qualified_module_edges(sorted, package.name)};
}

}  // namespace

// Levels from 0 to `top` all get different names, so rules can point at a layer by its name alone.
std::string inferred_layer_name(std::uint64_t level, std::uint64_t top) {
  if (level == 0) return "Core";
  if (level == top) return "Apps";
  return "Layer " + std::to_string(level);
}

// The table must be acyclic: a group still in progress has no memo entry, so a loop would be
// pushed again without end. With successors {{1, 2}, {2}, {}}, group 2 settles at 0, group 1 at 1
// and group 0 at max(1 + 1, 0 + 1) = 2.
std::uint64_t longest_path_level(std::size_t group, const std::vector<std::vector<std::size_t>>& successors,
                                 std::vector<std::optional<std::uint64_t>>& memo) {
  if (memo.size() < successors.size()) memo.resize(successors.size());
  if (group >= successors.size()) return 0;
  if (memo[group]) return *memo[group];
  // Post-order walk: a group is settled once all its successors are.
  struct Frame {
    std::size_t group;
    std::size_t next;  // index of the next successor to look at
  };
  std::vector<Frame> stack{{group, 0}};
  while (!stack.empty()) {
    // Pushing may move the frames and leave this reference dangling, so the loop restarts right
    // after a push and fetches it again. `next` has already been advanced by then, so the walk
    // resumes at the following successor.
    Frame& frame = stack.back();
    const std::vector<std::size_t>& next = successors[frame.group];
    if (frame.next < next.size()) {
      const std::size_t successor = next[frame.next++];
      if (successor < successors.size() && !memo[successor]) stack.push_back(Frame{successor, 0});
      continue;
    }
    std::uint64_t level = 0;
    for (std::size_t successor : next) {
      // Successors inside the table are settled by now. An index beyond it counts as level 0 and
      // so still raises this group to at least 1.
      const std::uint64_t below = successor < successors.size() ? memo[successor].value_or(0) : 0;
      level = std::max(level, below + 1);
    }
    memo[frame.group] = level;
    stack.pop_back();
  }
  return *memo[group];
}

std::vector<InferenceUnit> collect_layer_groups(const std::vector<const BuildingBlock*>& packages,
                                                const ModulePathSet& names) {
  std::vector<InferenceUnit> out;
  out.reserve(packages.size());
  for (const BuildingBlock* package : packages) {
    out.push_back(InferenceUnit{package->lines_of_code, package->name, {package->name},
                                block_tree_has_internal_reference(package->name, names, *package)});
  }
  return out;
}

// Every child becomes a unit, with or without references, so a pair built from child names always
// finds both of its ends.
std::vector<InferenceUnit> collect_unit_records_from_blocks(const BuildingBlock& package,
                                                            const std::vector<std::string>& self_referring) {
  std::vector<InferenceUnit> out;
  out.reserve(package.children.size());
  for (const BuildingBlock& child : package.children) {
    const bool refers = std::find(self_referring.begin(), self_referring.end(), child.name) != self_referring.end();
    out.push_back(InferenceUnit{child.lines_of_code, qualified(package.name, child.name), {package.name, child.name},
                                refers});
  }
  return out;
}

std::vector<UnitEdge> collect_qualified_module_edges(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                     std::string_view package) {
  std::vector<UnitEdge> out;
  out.reserve(pairs.size());
  for (const auto& [from, to] : pairs) out.emplace_back(qualified(package, from), qualified(package, to));
  return out;
}

// Unlike module_units, this also accepts a reference without a module path, because naming the
// package is enough when the package is the unit. The walk stops at the first hit.
bool block_tree_has_internal_reference(std::string_view package, const ModulePathSet& names,
                                       const BuildingBlock& block) {
  std::vector<const BuildingBlock*> stack{&block};
  while (!stack.empty()) {
    const BuildingBlock* current = stack.back();
    stack.pop_back();
    for (const DependencyReference& reference : current->references) {
      if (classify_module_reference(reference, package, names) == ReferenceClass::SamePackage) return true;
    }
    for (auto child = current->children.rbegin(); child != current->children.rend(); ++child) {
      stack.push_back(&*child);
    }
  }
  return false;
}

std::vector<DependencyRule> collect_level_rules(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs,
                                                std::uint64_t top) {
  std::vector<DependencyRule> out;
  out.reserve(pairs.size());
  for (const auto& [from, to] : pairs) {
    std::string from_name = inferred_layer_name(from, top);
    std::string to_name = inferred_layer_name(to, top);
    // The description has to be built before the two names are moved into the selectors.
    std::string description = from_name + " → " + to_name;
    out.push_back(DependencyRule{layer_selector(std::move(from_name)), layer_selector(std::move(to_name)),
                                 std::move(description)});
  }
  return out;
}

void append_internal_dependency_rules(const std::vector<const InferenceUnit*>& units,
                                      std::vector<DependencyRule>& rules) {
  rules.reserve(rules.size() + units.size());
  for (const InferenceUnit* unit : units) {
    rules.push_back(DependencyRule{path_selector(unit->segments), path_selector(unit->segments),
                                   unit->name + " internal dependencies allowed"});
  }
}

InferenceOutcome infer_layers(const std::vector<BuildingBlock>& roots, const EffectiveConfig& config) {
  const std::vector<const BuildingBlock*> packages = list_packages(roots);
  const ModulePathSet names = module_path_set(roots);
  if (packages.size() == 1) {
    auto [units, edges] = module_units(*packages.front(), names);
    return infer_layers_from_graph(units, std::move(edges), "module", config.layers.size());
  }
  std::vector<UnitEdge> edges;
  for (PackageEdge& edge : collect_package_edges(roots)) edges.emplace_back(std::move(edge.from), std::move(edge.to));
  return infer_layers_from_graph(collect_layer_groups(packages, names), std::move(edges), "package",
                                 config.layers.size());
}

InferenceOutcome infer_layers_from_graph(const std::vector<InferenceUnit>& units, std::vector<UnitEdge> edges,
                                         std::string_view unit_word, std::size_t configured_layer_count) {
  const std::string word(unit_word);
  // Self pairs go first, so that a graph made only of them reaches the "no dependencies" refusal.
  // Sorting brings repeats together for std::unique, and fan-in and fan-out later count distinct
  // units instead of references.
  std::erase_if(edges, [](const UnitEdge& edge) { return edge.first == edge.second; });
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  // 1. and 2. Too few units or no edges.
  if (units.size() < 2) return LayerRefusal{"found only one " + word + " — layers need at least two"};
  if (edges.empty()) {
    return LayerRefusal{"no cross-" + word + " dependencies found — there is no structure to layer yet"};
  }

  // 3. Groups: the strongly connected components, sorted by member lists.
  cycles::NodeSet nodes;
  // Units without any edge are added too, so that they also receive a group and a level.
  for (const InferenceUnit& unit : units) nodes.insert(unit.name);
  cycles::ModuleGraph graph;
  for (const auto& [from, to] : edges) {
    expect_invariant(nodes.contains(from) && nodes.contains(to), kNoEntryFound);
    graph[from].push_back(cycles::ModuleGraphEdge{to, {}, {}});
  }
  std::vector<std::vector<std::string>> groups = cycles::tarjan_scc(graph, nodes);
  // Group numbers now follow the member lists, not the order in which the components were found.
  std::sort(groups.begin(), groups.end());
  // The keys are views into the strings of `groups`, so `groups` must not be sorted or changed
  // from here on.
  std::unordered_map<std::string_view, std::size_t> group_of;
  group_of.reserve(nodes.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::string& member : groups[g]) group_of.insert_or_assign(member, g);
  }

  // 4. One group holds everything.
  if (groups.size() == 1) {
    return LayerRefusal{"all " + std::to_string(units.size()) + " " + word +
                        "s form one mutually-dependent cycle — unsnarvel it first (`check-circles`)"};
  }

  // 5. Group edges and successor lists (ascending, each once).
  std::set<std::pair<std::size_t, std::size_t>> group_edges;
  for (const auto& [from, to] : edges) {
    const std::size_t a = lookup(group_of, std::string_view(from));
    const std::size_t b = lookup(group_of, std::string_view(to));
    // Dropping edges inside a group leaves the group graph acyclic, which longest_path_level
    // depends on. For a -> b, b -> a, b -> c, only the edge from {a, b} to {c} remains.
    if (a != b) group_edges.emplace(a, b);
  }
  std::vector<std::vector<std::size_t>> successors(groups.size());
  std::vector<bool> depended_upon(groups.size(), false);
  for (const auto& [a, b] : group_edges) {
    successors[a].push_back(b);
    depended_upon[b] = true;
  }

  // 6. and 7. Levels by longest path; a flat top means loops only.
  std::vector<std::optional<std::uint64_t>> memo(groups.size());
  std::vector<std::uint64_t> levels(groups.size());
  // The shared memo means each group is computed once across all these calls.
  for (std::size_t g = 0; g < groups.size(); ++g) levels[g] = longest_path_level(g, successors, memo);
  expect_invariant(!levels.empty(), "components non-empty");
  const std::uint64_t top = *std::max_element(levels.begin(), levels.end());
  // Edges exist but none joins two groups, as with a <-> b beside c <-> d.
  if (top == 0) return LayerRefusal{"the cross-" + word + " dependencies form no acyclic structure to layer"};

  // 8. Lifting: a group that depends on something and that nothing depends
  //    on goes to the top.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // No edge ends at a lifted group, so raising it cannot make a dependency point upward. With a
    // -> b -> c and d -> c, d moves from level 1 to 2 beside a. Groups without successors stay at
    // 0.
    if (!successors[g].empty() && !depended_upon[g]) levels[g] = top;
  }
  auto level_of = [&](const std::string& unit) { return levels[lookup(group_of, std::string_view(unit))]; };

  LayerSuggestion suggestion;
  // 9. Layers from the top down; a name shared by two units is listed once.
  const auto path_of = str_map_from_iter_layers(units);
  // The test decrements first, so the unsigned counter visits `top` down to 0 and then stops: 2,
  // 1, 0 for a top of 2. No layer comes out empty, because the longest chain crosses every level
  // and its groups below the top are depended upon, hence never lifted.
  for (std::uint64_t level = top + 1; level-- > 0;) {
    std::set<std::string_view> members;
    for (const InferenceUnit& unit : units) {
      if (level_of(unit.name) == level) members.insert(unit.name);
    }
    Layer layer;
    layer.name = inferred_layer_name(level, top);
    for (std::string_view member : members) layer.workspace_paths.push_back(*lookup(path_of, member));
    suggestion.layers.push_back(std::move(layer));
  }

  // 10. and 11. Level pairs, from level descending, then to level descending.
  std::set<std::pair<std::uint64_t, std::uint64_t>> level_pairs;
  // Edges between the same two levels merge into one rule. Between groups the from level is always
  // the higher one, so an equal pair comes only from edges inside a loop. Pairs (1, 0), (2, 0),
  // (2, 1) are reordered to (2, 1), (2, 0), (1, 0).
  for (const auto& [from, to] : edges) level_pairs.emplace(level_of(from), level_of(to));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ordered(level_pairs.begin(), level_pairs.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second > b.second;
  });
  suggestion.rules = collect_level_rules(ordered, top);

  // 12. Internal rules for units whose layer has no rule to itself.
  std::vector<const InferenceUnit*> internal;
  for (const InferenceUnit& unit : units) {
    const std::uint64_t level = level_of(unit.name);
    // A unit in a loop of several never gets its own rule, since the loop's edges already put its
    // level pair in the set.
    if (unit.has_internal_references && !level_pairs.contains({level, level})) internal.push_back(&unit);
  }
  std::stable_sort(internal.begin(), internal.end(),
                   [](const InferenceUnit* a, const InferenceUnit* b) { return a->name < b->name; });
  // This has to follow the level rules, whose assignment replaces the whole list.
  append_internal_dependency_rules(internal, suggestion.rules);

  // 13. Evidence rows, by name.
  std::unordered_map<std::string_view, std::uint64_t> fan_in;
  // Both maps borrow their keys from `edges`, which must stay unchanged while they are read. Edges
  // inside loops count as well.
  std::unordered_map<std::string_view, std::uint64_t> fan_out;
  for (const auto& [from, to] : edges) {
    ++fan_out[from];
    ++fan_in[to];
  }
  // A unit with no edge on one side has no entry there, which means zero and is no broken
  // invariant as in lookup.
  auto count = [](const auto& map, std::string_view name) -> std::uint64_t {
    auto found = map.find(name);
    return found == map.end() ? 0 : found->second;
  };
  suggestion.evidence.reserve(units.size());
  for (const InferenceUnit& unit : units) {
    const std::size_t group = lookup(group_of, std::string_view(unit.name));
    suggestion.evidence.push_back(UnitEvidence{unit.line_count, unit.name, inferred_layer_name(levels[group], top),
                                               levels[group], count(fan_in, unit.name), count(fan_out, unit.name),
                                               groups[group].size() > 1});
  }
  std::stable_sort(suggestion.evidence.begin(), suggestion.evidence.end(),
                   [](const UnitEvidence& a, const UnitEvidence& b) { return a.name < b.name; });

  // 14. and 15.
  for (const std::vector<std::string>& group : groups) {
    if (group.size() > 1) suggestion.shared_layer_groups.push_back(group);
  }
  // The configured layers are only reported; they do not influence the suggestion.
  suggestion.config_declares_layers = configured_layer_count != 0;
  return suggestion;
}

}  // namespace velkor::architecture
