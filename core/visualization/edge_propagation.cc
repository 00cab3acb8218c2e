/*
 * Turns module references into edges between the nodes that a view shows. propagate_edges builds
 * the index, then walks the blocks below each package. Each reference in scope goes to
 * build_propagated_edge, which resolves both ends through resolve_visible_node and drops lifts
 * that add nothing. What is left is compared with the direct edges of the graph and, on request,
 * merged per node pair. The index and the scope are only read during the walk; the id counter and
 * the output list are what the steps change.
 */
#include "core/visualization/edge_propagation.h"

#include <map>
#include <set>
#include <utility>

namespace velkor::visualization {

// Only the part before the first "::" changes, so underscores in module names survive. Text
// without "::" is taken as a bare package and changed whole.
std::string dash_package_segment(std::string_view text) {
  const std::size_t at = text.find("::");
  if (at == std::string_view::npos) return dash_form(text);
  return dash_form(text.substr(0, at)) + std::string(text.substr(at));
}

// The search runs from the end, so "a (b) (3 modules)" gives "a (b)". The result is a view into
// the label and lives no longer than the label's text.
std::string_view strip_label_suffix(std::string_view label) {
  const std::size_t at = label.rfind(" (");
  return at == std::string_view::npos ? label : label.substr(0, at);
}

PropagationIndex build_propagation_index(const std::vector<BuildingBlock>& roots, const VisualGraph& graph) {
  PropagationIndex index;
  // Two passes, top nodes first: a nested node that claims the same key
  // (a module labelled like a package) replaces the top node's entry.
  for (const Node& node : graph.nodes) {
    if (node.data.parent) continue;
    index.node_by_key.insert_or_assign(std::string(strip_label_suffix(node.data.label)), node.data.id);
    // Entered after the label, so among top nodes a path takes the key from an equal label entered
    // before it.
    if (node.data.path) index.node_by_key.insert_or_assign(*node.data.path, node.data.id);
  }
  for (const Node& node : graph.nodes) {
    if (!node.data.parent) continue;
    if (node.data.path) index.node_by_key.insert_or_assign(*node.data.path, node.data.id);
    // The order is the reverse of the first pass: here the label comes last and replaces an equal
    // path entered before it.
    index.node_by_key.insert_or_assign(std::string(strip_label_suffix(node.data.label)), node.data.id);
    // Only nested nodes get an entry, so a hit in this map also tells build_propagated_edge that a
    // node is nested.
    index.parent_by_id.insert_or_assign(node.data.id, *node.data.parent);
  }
  for (const BuildingBlock& root : roots) {
    if (root.kind != BuildingBlockKind::Group) continue;
    // This is a key into node_by_key, not a node id. resolve_visible_node needs a second lookup
    // with it, which succeeds only if a node carries it as its path or cut label.
    const std::string key = "ws:" + root.name;
    for (const BuildingBlock& child : root.children) {
      index.group_by_package.insert_or_assign(child.name, key);
      index.group_by_package.insert_or_assign(underscore_form(child.name), key);
      index.group_by_package.insert_or_assign(dash_form(child.name), key);
    }
  }
  return index;
}

// The pointer leads into the map and holds as long as the entry does; null means that the key is
// absent.
static const std::string* lookup(const std::unordered_map<std::string, std::string>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// The entry of `key`, else of its dashed form when that differs.
static const std::string* lookup_either(const PropagationIndex& index, const std::string& key) {
  if (const std::string* id = lookup(index.node_by_key, key)) return id;
  const std::string dashed = dash_package_segment(key);
  if (dashed != key) return lookup(index.node_by_key, dashed);
  return nullptr;
}

// Tries the module itself, then its ancestors, then the package's group; the first hit wins. For a
// bare my_pkg the order is my_pkg::lib, my-pkg::lib, my_pkg, my-pkg, then the group.
std::optional<std::string> resolve_visible_node(std::string_view path, const PropagationIndex& index) {
  const std::string text(path);
  // A bare package stands first for its root module "lib", when shown.
  const std::string first_try = path.find("::") == std::string_view::npos ? text + "::lib" : text;
  if (const std::string* id = lookup(index.node_by_key, first_try)) return *id;
  const std::string dashed = path.find("::") == std::string_view::npos ? dash_package_segment(text) + "::lib"
                                                                        : dash_package_segment(text);
  if (dashed != first_try) {
    if (const std::string* id = lookup(index.node_by_key, dashed)) return *id;
  }

  // Up the module path until some ancestor has a node: a hidden module
  // stands for the nearest shown block above it.
  std::string current = text;
  while (true) {
    // A hidden my_pkg::a::b is looked up as my_pkg::a::b, my-pkg::a::b, my_pkg::a, my-pkg::a,
    // my_pkg and my-pkg. Each turn cuts one segment, so the loop ends once no "::" is left.
    if (const std::string* id = lookup_either(index, current)) return *id;
    const std::size_t at = current.rfind("::");
    if (at == std::string::npos) break;
    current.resize(at);
  }

  // A package without a node of its own sits inside a collapsed group.
  const std::size_t at = text.find("::");
  const std::string first = at == std::string::npos ? text : text.substr(0, at);
  const std::string* group = lookup(index.group_by_package, first);
  // Catches mixed spellings: a_b-c is not among the forms entered for a-b-c, but its dashed form
  // is.
  if (group == nullptr) group = lookup(index.group_by_package, dash_form(first));
  if (group != nullptr) {
    if (const std::string* id = lookup(index.node_by_key, *group)) return *id;
  }
  return std::nullopt;
}

// The walk starts at the node's parent, so a top node has no ancestors and, outside a parent loop,
// no node is its own.
bool is_proper_ancestor(std::string_view candidate, std::string_view node, const PropagationIndex& index) {
  // At most one step per parent entry: a parent loop in a hand-made graph
  // ends the walk instead of keeping it going.
  const std::string* parent = lookup(index.parent_by_id, std::string(node));
  for (std::size_t steps = 0; parent != nullptr && steps <= index.parent_by_id.size(); ++steps) {
    if (*parent == candidate) return true;
    parent = lookup(index.parent_by_id, *parent);
  }
  return false;
}

std::optional<Edge> build_propagated_edge(std::string_view source_path, const DependencyReference& reference,
                                          ReferenceClass reference_class, const PropagationIndex& index,
                                          IdCounter& ids) {
  const std::string target_path =
      reference.module_path ? reference.target + "::" + *reference.module_path : reference.target;
  const std::optional<std::string> source = resolve_visible_node(source_path, index);
  if (!source) return std::nullopt;
  const std::optional<std::string> target = resolve_visible_node(target_path, index);
  if (!target) return std::nullopt;

  // A shown source module already has its direct edges to shown targets;
  // lifting it again would only double them.
  const std::string* shown = lookup_either(index, std::string(source_path));
  // A null or different shown node means that the source was lifted to something above it, and the
  // edge stays. A shown source also keeps its edge when the target is a top node, such as a
  // collapsed package.
  if (shown != nullptr && *shown == *source && index.parent_by_id.contains(*target)) return std::nullopt;
  if (*source == *target) return std::nullopt;
  // Checked both ways, since either end may be the container of the other.
  if (is_proper_ancestor(*source, *target, index) || is_proper_ancestor(*target, *source, index)) {
    return std::nullopt;
  }

  Edge edge;
  // Taken after every check above, so a lift dropped in this function uses up no id. Gaps come
  // from the filtering and merging in propagate_edges.
  edge.data.id = ids.next();
  edge.data.source = *source;
  edge.data.target = *target;
  const std::size_t at = target_path.find("::");
  // The part after the package: core::io::read gives "io::read", and a bare core gives "root".
  std::string to_module = at == std::string::npos ? std::string("root") : target_path.substr(at + 2);
  edge.data.dependencies.push_back(
      make_dependency_details(source_path, std::move(to_module), reference, reference_class));
  edge.data.propagated = true;
  edge.classes = "propagated-dependency";
  return edge;
}

// Walks with its own stack instead of recursion, so deep module trees do not use up the call
// stack. Edges are appended to the output, which may already hold those of earlier blocks.
void collect_propagated_edges(const BuildingBlock& block, std::string_view package, std::string_view parent_path,
                              const PropagationScope& scope, std::vector<Edge>& out, IdCounter& ids) {
  struct Visit {
    const BuildingBlock* block;
    std::string path;
  };
  const bool package_expanded = scope.expanded_nodes->contains(std::string(package));
  std::vector<Visit> stack;
  stack.push_back({&block, std::string(parent_path) + "::" + block.name});
  while (!stack.empty()) {
    // Moved out rather than held by reference, because the pushes below can reallocate the stack
    // while the path is still needed.
    Visit visit = std::move(stack.back());
    stack.pop_back();
    for (const DependencyReference& reference : visit.block->references) {
      const ReferenceClass reference_class = classify_module_reference(reference, package, *scope.packages);
      if (reference_class == ReferenceClass::External) continue;
      // The two flags work apart: local admits references within the package, cross_packages those
      // classed as internal.
      if (reference_class == ReferenceClass::SamePackage && !scope.local) continue;
      if (reference_class == ReferenceClass::Internal && !scope.cross_packages) continue;
      // Collapsed to nothing but its package, a module's reference to its
      // own package's root would only point at itself.
      if (scope.depth == 0 && !package_expanded &&
          (reference.target == package || dash_form(reference.target) == package)) {
        continue;
      }
      std::optional<Edge> edge = build_propagated_edge(visit.path, reference, reference_class, *scope.index, ids);
      if (edge) out.push_back(std::move(*edge));
    }
    const std::vector<BuildingBlock>& children = visit.block->children;
    // Pushed last to first, so that the first child is popped first and its whole subtree comes
    // before the next child.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      stack.push_back({&*it, visit.path + "::" + it->name});
    }
  }
}

std::vector<Edge> propagate_edges(const std::vector<BuildingBlock>& roots, const VisualGraph& graph,
                                  std::uint64_t depth, const std::set<std::string>& expanded_nodes,
                                  bool cross_packages, bool local, bool deduplicate, IdCounter& ids) {
  const PropagationIndex index = build_propagation_index(roots, graph);
  const ModulePathSet packages = module_path_set(roots);
  // The scope only points at the index and the package set, so both must outlive the walk below.
  const PropagationScope scope{&index, &packages, depth, &expanded_nodes, cross_packages, local};

  std::vector<Edge> walked;
  for (const BuildingBlock* package : list_packages(roots)) {
    // Starting at the children means that references held by the package block itself are not
    // lifted.
    for (const BuildingBlock& child : package->children) {
      collect_propagated_edges(child, package->name, package->name, scope, walked, ids);
    }
  }

  // A direct edge from the same node that carries the reference already
  // shows it.
  std::set<std::pair<std::string_view, std::string_view>> carried;
  // The set holds views into the graph's own strings, so the graph must stay unchanged while it is
  // in use. Edges that were themselves propagated are not direct and must not suppress new ones.
  for (const Edge& edge : graph.edges) {
    if (edge.data.propagated) continue;
    for (const DependencyDetails& d : edge.data.dependencies) carried.emplace(edge.data.source, d.qualified_target);
  }
  std::vector<Edge> filtered;
  for (Edge& edge : walked) {
    std::vector<DependencyDetails> kept;
    for (DependencyDetails& d : edge.data.dependencies) {
      // The key is the source node and the referenced path, not the target node, so a direct edge
      // suppresses the lift even if it ends at another node.
      if (!carried.contains({edge.data.source, d.qualified_target})) kept.push_back(std::move(d));
    }
    if (kept.empty()) continue;
    if (kept.size() != edge.data.dependencies.size()) edge.data.count = kept.size();
    edge.data.dependencies = std::move(kept);
    filtered.push_back(std::move(edge));
  }
  if (!deduplicate) return filtered;

  // Merged into the first edge of each (source, target), in the order the
  // first edges came.
  std::vector<Edge> merged;
  std::map<std::pair<std::string, std::string>, std::size_t> slot;
  for (Edge& edge : filtered) {
    // The slot is the position that the edge is about to take. For A->B, A->C, A->B the first two
    // get 0 and 1, and the third finds 0 and adds its details there. Positions stay valid when the
    // vector grows, where pointers would not.
    auto [it, fresh] = slot.try_emplace({edge.data.source, edge.data.target}, merged.size());
    if (fresh) {
      merged.push_back(std::move(edge));
      continue;
    }
    std::vector<DependencyDetails>& into = merged[it->second].data.dependencies;
    for (DependencyDetails& d : edge.data.dependencies) into.push_back(std::move(d));
  }
  return merged;
}

}  // namespace velkor::visualization
