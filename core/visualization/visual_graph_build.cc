/*
 * Builds the graph in two walks over the block tree. The first creates the nodes and records the
 * key of each shown module in a map; the second looks reference targets up in that map, so it can
 * start only when the node walk is complete. Both walks must derive keys and decide what is open
 * in the same way, or edges lose their source. Later passes rework the edge list, each relying on
 * the ones before it, and weights come last because they depend on merging and marks.
 */
#include "core/visualization/visual_graph_build.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/visualization/circle_highlighting.h"
#include "core/visualization/edge_propagation.h"
#include "core/visualization/view_filters.h"
#include "core/visualization/violation_highlighting.h"
#include "model/text_split.h"

namespace velkor::visualization {

std::string module_key(std::string_view block_name, std::string_view package, std::string_view parent_key) {
  std::string key(parent_key);
  if (block_name == "mod") {
    // Equality with the package name is how a direct child of the package is recognised: "mod"
    // under app gives app::lib::mod, under app::net it gives app::net::mod.
    key += parent_key == package ? "::lib::mod" : "::mod";
    return key;
  }
  key += "::";
  key += block_name;
  return key;
}

std::string module_key_alias(std::string_view key) {
  const std::vector<std::string_view> segments = collect_split_segments(key, "::");
  // Three segments are required because app::app without its repeat would be the bare package
  // name, which is no module key. Only the first repeat goes: app::app::app::db becomes
  // app::app::db.
  if (segments.size() < 3 || segments[0] != segments[1]) return std::string(key);
  std::string alias(segments[0]);
  for (std::size_t i = 2; i < segments.size(); ++i) {
    alias += "::";
    alias += segments[i];
  }
  return alias;
}

// The node walk and the edge walk both ask this function, which keeps them on the same set of
// modules. A change to the rule in one walk alone would leave nodes without their edges.
bool module_children_shown(std::uint64_t level, std::uint64_t depth, std::string_view key,
                           const std::set<std::string>& expanded) {
  if (level <= depth || expanded.contains(std::string(key))) return true;
  const std::vector<std::string_view> segments = collect_split_segments(key, "::");
  if (segments.size() != 2 || segments[0] != segments[1]) return false;
  // A set lookup cannot answer this, since the entry is a prefix of the key and not equal to it:
  // the entry "core" opens core::core, so expanding the package also opens the module named like
  // it.
  return std::any_of(expanded.begin(), expanded.end(), [&](const std::string& entry) {
    return entry.size() < key.size() && key.starts_with(entry) && entry.find("::") == std::string::npos;
  });
}

// The opening rule for groups and packages, without the repeated-segment case that modules have.
// At depth 0 even level 1 stays closed unless its key is expanded.
static bool shown_at(std::uint64_t level, std::string_view key, const VisualGraphOptions& options) {
  return level <= options.depth || options.expanded_nodes.contains(std::string(key));
}

// The fields every builder fills alike.
static Node block_node(const BuildingBlock& block, std::string id, std::string label,
                       std::optional<std::string> parent, std::string key, bool children_shown,
                       const VisualGraphOptions& options, const char* classes) {
  Node node;
  node.data.lines_of_code = block.lines_of_code;
  node.data.id = std::move(id);
  node.data.label = std::move(label);
  node.data.parent = std::move(parent);
  if (!block.path.empty()) node.data.file_path = block.path;
  // A block without children gets no collapsed flag, so its absence means either a leaf or an open
  // node.
  if (!block.children.empty() && !children_shown) node.data.collapsed = true;
  // Has to precede the move of the key into the path below.
  if (options.expanded_nodes.contains(key)) node.data.expanded = true;
  node.data.path = std::move(key);
  node.data.node_type = node_type_for_kind(block.kind);
  node.classes = classes;
  return node;
}

static std::string dotted_label(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  // The step expression runs after the body has moved start past the separator, so each search
  // begins behind the last "::". A name without one skips the loop and is copied whole by the
  // final append.
  for (std::size_t at = name.find("::"); at != std::string_view::npos; at = name.find("::", start)) {
    out += name.substr(start, at - start);
    out += '.';
    start = at + 2;
  }
  out += name.substr(start);
  return out;
}

void add_module_nodes(const std::vector<BuildingBlock>& blocks, std::string_view parent_id, std::uint64_t level,
                      std::string_view package, std::string_view parent_key, const VisualGraphOptions& options,
                      IdCounter& ids, ModuleKeyMap& keys, std::vector<Node>& nodes) {
  struct Visit {
    const BuildingBlock* block;
    std::string parent_id;
    std::string parent_key;
    std::uint64_t level;
  };
  // Depth first with an explicit stack, each block before its children, so
  // ids come in tree order.
  std::vector<Visit> stack;
  // Pushed in reverse so that the first block is popped first; the children below follow the same
  // pattern. The stack holds pointers into the block tree, which must not change during the walk.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    stack.push_back({&*it, std::string(parent_id), std::string(parent_key), level});
  }
  while (!stack.empty()) {
    Visit visit = std::move(stack.back());
    stack.pop_back();
    const BuildingBlock& block = *visit.block;
    std::string key = module_key(block.name, package, visit.parent_key);
    const std::string alias = module_key_alias(key);
    // The id is drawn when a block is popped, not when it is pushed, which is what gives a parent
    // a smaller number than its children.
    std::string id = ids.next();
    // A real key overwrites whatever is there, while an alias only fills a gap. So a module really
    // keyed app::db wins over the alias of app::app::db, whichever is visited first. When two
    // blocks share a real key, the later node receives the edges.
    keys.insert_or_assign(key, id);
    if (alias != key) keys.try_emplace(alias, id);
    const bool shown = module_children_shown(visit.level, options.depth, key, options.expanded_nodes);
    nodes.push_back(block_node(block, id, dotted_label(block.name), visit.parent_id, key, shown, options, "module"));
    // Children of a closed module get no node and no key, so a reference to one of them can only
    // land on a looser candidate such as its parent.
    if (!shown) continue;
    for (auto it = block.children.rbegin(); it != block.children.rend(); ++it) {
      stack.push_back({&*it, id, key, visit.level + 1});
    }
  }
}

std::optional<std::string> resolve_reference_target(const DependencyReference& reference, const ModuleKeyMap& keys,
                                                    std::string_view package, const ModulePathSet& packages) {
  const ReferenceClass reference_class = classify_module_reference(reference, package, packages);
  if (reference_class == ReferenceClass::External) return std::nullopt;
  // Both spellings are tried because a reference may write my_lib for a package called my-lib. The
  // spelling as written differs from both only when a name mixes the two characters, as in a-b_c.
  const std::string a = dash_form(reference.target);
  const std::string b = underscore_form(reference.target);
  const std::string& f = reference.target;
  const std::string& s = reference.symbol;
  auto join = [](std::initializer_list<std::string_view> parts) {
    std::string out;
    bool first = true;
    for (std::string_view part : parts) {
      if (!first) out += "::";
      out += part;
      first = false;
    }
    return out;
  };
  // The candidates run from the most specific key to the loosest: the
  // written path, then through a "lib" root module, then through a module
  // named like its package, and for a module path every head of it.
  std::vector<std::string> candidates;
  if (!reference.module_path) {
    // Within its own package a reference has a single candidate, with no detour through "lib" or a
    // repeated package name.
    if (reference_class == ReferenceClass::SamePackage) {
      candidates = {join({f, s})};
    } else {
      candidates = {join({a, s}),        join({b, s}),        join({a, "lib", s}), join({b, "lib", s}),
                    join({a, "lib"}),    join({b, "lib"}),    join({a, a, s}),     join({b, b, s}),
                    join({a, a}),        join({b, b}),        join({f, s})};
    }
  } else {
    const std::string& t = *reference.module_path;
    candidates = {join({a, t}), join({b, t}), join({a, "lib", t}), join({b, "lib", t}), join({a, a, t}),
                  join({b, b, t})};
    const std::vector<std::string_view> segments = collect_split_segments(t, "::");
    // Shortens the module path from the end, so net::client is tried first and then net. That lets
    // a reference to a module that has no node fall back to its nearest shown ancestor. Counting j
    // down to 1 also keeps the unsigned index from wrapping.
    for (std::size_t j = segments.size(); j >= 1; --j) {
      std::string head(segments[0]);
      for (std::size_t i = 1; i < j; ++i) {
        head += "::";
        head += segments[i];
      }
      candidates.push_back(join({a, "lib", head}));
      candidates.push_back(join({b, "lib", head}));
      candidates.push_back(join({a, head}));
      candidates.push_back(join({b, head}));
    }
    candidates.push_back(join({a, "lib"}));
    candidates.push_back(join({b, "lib"}));
    candidates.push_back(join({f, t, s}));
  }
  // The first hit wins, so reordering the candidates changes which node an edge points to. Without
  // a hit the caller drops the reference.
  for (const std::string& candidate : candidates) {
    auto it = keys.find(candidate);
    if (it != keys.end()) return it->second;
  }
  return std::nullopt;
}

void add_module_edges(const std::vector<BuildingBlock>& blocks, std::uint64_t level, std::string_view package,
                      std::string_view parent_key, const ModuleKeyMap& keys, const VisualGraphOptions& options,
                      const ModulePathSet& packages, std::vector<Edge>& edges, IdCounter& ids) {
  struct Visit {
    const BuildingBlock* block;
    std::string parent_key;
    std::uint64_t level;
  };
  // The local and cross_packages flags act per reference, so one module can keep some of its
  // references and lose others.
  const DependencyGraphConfig& flags = options.dependency_config;
  std::vector<Visit> stack;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.push_back({&*it, std::string(parent_key), level});
  while (!stack.empty()) {
    Visit visit = std::move(stack.back());
    stack.pop_back();
    const BuildingBlock& block = *visit.block;
    const std::string key = module_key(block.name, package, visit.parent_key);
    auto source = keys.find(key);
    // The alias is a second chance only; the node walk stores the full key of each block it
    // visits.
    if (source == keys.end()) source = keys.find(module_key_alias(key));
    if (source != keys.end()) {
      for (const DependencyReference& reference : block.references) {
        const ReferenceClass reference_class = classify_module_reference(reference, package, packages);
        if (reference_class == ReferenceClass::External) continue;
        if (reference_class == ReferenceClass::SamePackage && !flags.local) continue;
        if (reference_class == ReferenceClass::Internal && !flags.cross_packages) continue;
        std::optional<std::string> target = resolve_reference_target(reference, keys, package, packages);
        // Checked before an id is drawn, so references that resolve to nothing leave no gaps in
        // the numbering.
        if (!target) continue;
        const std::string qualified = qualified_reference_path(reference);
        Edge edge;
        edge.data.id = ids.next();
        edge.data.source = source->second;
        edge.data.target = std::move(*target);
        // The target module is cut from the qualified path: core::net::client::Get gives
        // net::client, whichever node the reference actually resolved to.
        edge.data.dependencies.push_back(
            make_dependency_details(key, middle_segments(qualified), reference, reference_class));
        edge.classes = "module-dependency";
        edges.push_back(std::move(edge));
      }
    }
    // Tested after the references, so a closed module still contributes its own edges; only the
    // descent stops.
    if (!module_children_shown(visit.level, options.depth, key, options.expanded_nodes)) continue;
    for (auto it = block.children.rbegin(); it != block.children.rend(); ++it) {
      stack.push_back({&*it, key, visit.level + 1});
    }
  }
}

// Edges of one (source, target) merged into the first, sorted by source,
// then target, byte order, and renumbered from where the counter stands:
// node_10 sorts before node_2, so its edge takes the smaller number.
static void merge_parallel_edges(std::vector<Edge>& edges, IdCounter& ids) {
  std::map<std::pair<std::string, std::string>, Edge> merged;
  for (Edge& edge : edges) {
    // The edge is copied into the map, not moved, and only when its pair is new. The original
    // therefore still holds its details for the merge below. Class names and the propagated flag
    // stay those of the first edge of the pair.
    auto [it, fresh] = merged.try_emplace({edge.data.source, edge.data.target}, edge);
    if (fresh) continue;
    EdgeData& first = it->second.data;
    for (DependencyDetails& d : edge.data.dependencies) first.dependencies.push_back(std::move(d));
    first.circular = first.circular || edge.data.circular;
    first.violation = first.violation || edge.data.violation;
  }
  edges.clear();
  for (auto& [key, edge] : merged) {
    // Numbering continues and does not restart: three edges of which two share a pair leave the
    // counter at 3, and the merged ones become edge_4 and edge_5.
    edge.data.id = ids.next();
    edges.push_back(std::move(edge));
  }
}

// A qualified target names its package as the workspace spells it.
static void canonicalise_package_names(const std::vector<BuildingBlock>& workspace, std::vector<Edge>& edges) {
  const std::vector<const BuildingBlock*> packages = list_packages(workspace);
  std::unordered_map<std::string, std::string> canonical;
  for (const BuildingBlock* package : packages) {
    // Both spellings lead to the real name: for a package my-lib, my_lib and my-lib each map to
    // my-lib, and the target my_lib::net::Get becomes my-lib::net::Get.
    canonical.insert_or_assign(underscore_form(package->name), package->name);
    canonical.insert_or_assign(dash_form(package->name), package->name);
  }
  // A second pass, so that exact names beat derived ones. If my-lib and my_lib both exist, the
  // first pass maps both spellings to the later package; this one points each name back at itself.
  for (const BuildingBlock* package : packages) canonical.insert_or_assign(package->name, package->name);
  for (Edge& edge : edges) {
    for (DependencyDetails& d : edge.data.dependencies) {
      const std::size_t at = d.qualified_target.find("::");
      if (at == std::string::npos) continue;
      auto it = canonical.find(d.qualified_target.substr(0, at));
      if (it == canonical.end() || it->first == it->second) continue;
      d.qualified_target = it->second + d.qualified_target.substr(at);
    }
  }
}

static void set_counts_and_weights(std::vector<Edge>& edges) {
  for (Edge& edge : edges) {
    EdgeData& data = edge.data;
    data.count = data.dependencies.size();
    // Grows with the square root of the count: 1 reference gives 1.0, 4 give 1.5, 9 give 2.0, and
    // from 81 on the cap of 5.0 holds.
    float weight = std::min(0.5f * std::sqrt(static_cast<float>(data.count)) + 0.5f, 5.0f);
    // Marks take precedence over propagation: a marked edge is raised to at least 1.5 and never
    // thinned, even if it was lifted. An unmarked lifted edge with one reference gets 0.75.
    if (data.circular || data.violation) {
      weight = std::max(weight, 1.5f);
    } else if (data.propagated) {
      weight = std::max(0.75f * weight, 0.5f);
    }
    data.weight = weight;
  }
}

VisualGraph visual_graph_from_workspace(const std::vector<BuildingBlock>& workspace,
                                        const VisualGraphOptions& options) {
  struct ShownPackage {
    const BuildingBlock* block;
    std::uint64_t level;
    bool children_shown;
  };
  VisualGraph graph;
  IdCounter node_ids("node_");
  IdCounter edge_ids("edge_");
  ModuleKeyMap keys;
  std::vector<ShownPackage> packages;

  // Package names are not entered into the key map, so a reference resolves to a module node or to
  // nothing. Closed packages are listed too, and the edge loop skips them.
  auto add_package = [&](const BuildingBlock& block, std::optional<std::string> parent, std::uint64_t level) {
    const bool shown = shown_at(level, block.name, options);
    std::string id = node_ids.next();
    graph.nodes.push_back(block_node(block, id, block.name, std::move(parent), block.name, shown, options, "package"));
    packages.push_back({&block, level, shown});
    if (shown) {
      add_module_nodes(block.children, id, level + 1, block.name, block.name, options, node_ids, keys, graph.nodes);
    }
  };
  // Group roots first get their own node; their children are the
  // packages, one level down. Any other root is a package itself.
  for (const BuildingBlock& root : workspace) {
    if (root.kind != BuildingBlockKind::Group) {
      add_package(root, std::nullopt, 1);
      continue;
    }
    const std::string key = "ws:" + root.name;
    const bool shown = shown_at(1, key, options);
    std::string id = node_ids.next();
    graph.nodes.push_back(block_node(root, id, root.name, std::nullopt, key, shown, options, "workspace"));
    // Packages of a closed group get neither nodes nor an entry in the package list, so no module
    // edge starts or ends in them.
    if (!shown) continue;
    for (const BuildingBlock& child : root.children) add_package(child, id, 2);
  }

  // With nothing opened no module has a node, so there is nothing to join.
  if (options.depth != 0 || !options.expanded_nodes.empty()) {
    const ModulePathSet package_names = module_path_set(workspace);
    // Runs after all nodes exist because a reference may point at a package that comes later in
    // the workspace.
    for (const ShownPackage& package : packages) {
      if (!package.children_shown) continue;
      // The level must match the one given to add_module_nodes, or the two walks would open
      // different modules.
      add_module_edges(package.block->children, package.level + 1, package.block->name, package.block->name, keys,
                       options, package_names, graph.edges, edge_ids);
    }
  }

  // In this order: the marks see the merged edges, and the circular-only
  // filter runs after them, so the edges it keeps carry their marks.
  const DependencyGraphConfig& flags = options.dependency_config;
  // Lifted edges are collected separately and appended afterwards, as the call takes the graph
  // itself as input. They follow the module edges, so on merging a direct edge comes first and
  // sets the class names of its pair.
  if (flags.enable_edge_propagation) {
    std::vector<Edge> lifted =
        propagate_edges(workspace, graph, options.depth, options.expanded_nodes, flags.cross_packages, flags.local,
                        flags.deduplicate_edges, edge_ids);
    for (Edge& edge : lifted) graph.edges.push_back(std::move(edge));
  }
  if (flags.deduplicate_edges) merge_parallel_edges(graph.edges, edge_ids);
  if (!options.circular_dependencies.empty() && options.highlight_circular) {
    mark_circular_edges(graph, options.circular_dependencies);
  }
  if (!options.rule_violations.empty() && options.highlight_violations) {
    highlight_violations(graph, options.rule_violations);
  }
  // With an empty circle list the filter is skipped, and the graph stays whole even when only
  // circular dependencies are asked for.
  if (!options.circular_dependencies.empty() && options.show_only_circular_deps) {
    keep_only_circular(graph, options.circular_dependencies);
  }
  canonicalise_package_names(workspace, graph.edges);
  // Needs the final detail lists and marks: an earlier call would count references before merging
  // and miss the minimum for marked edges.
  set_counts_and_weights(graph.edges);
  return graph;
}

VisualGraph visual_graph_for_view(const std::vector<BuildingBlock>& workspace, const VisualGraphOptions& options,
                                  const std::vector<validation::ShownBuildingBlock>& view_tree) {
  // Ids, merging and weights are settled on the full graph before the view tree takes blocks away.
  return hide_view_blocks(visual_graph_from_workspace(workspace, options), view_tree);
}

}  // namespace velkor::visualization
