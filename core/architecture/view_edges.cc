/*
 * Turns the block tree and a view filter into flat lists: package edges, visible modules and
 * module edges. Both tree walks use an explicit stack and visit a block before its children. For
 * one package, the walk first gathers paths and references, then the filter picks the visible
 * modules, and last the edge ends are lifted onto them; this order matters because lifting reads
 * the finished visible set. Edges pass through sorted sets, which also merge duplicates.
 */
#include "core/architecture/view_edges.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "model/text_split.h"

namespace velkor::architecture {

namespace {

std::string join_segments(const std::vector<std::string>& segments) {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += "::";
    out += segments[i];
  }
  return out;
}

// Presence alone decides: a workspace path that is set but has no segments gives an empty text,
// not "*".
std::string selector_text(const DependencySelector& selector) {
  if (selector.layer) return *selector.layer;
  if (selector.workspace_path) return join_segments(*selector.workspace_path);
  return "*";
}

// Whether `prefix` is a segment prefix of `package` followed by `path`.
bool full_path_starts_with(const NodePath& prefix, std::string_view package, const NodePath& path) {
  // An empty prefix matches every path, so an empty deselected node hides all modules of the
  // package.
  if (prefix.empty()) return true;
  // The extra one stands for the package name. This check also keeps std::equal from reading past
  // the end of path. With prefix {shop, cart} and path {cart, totals}, 2 is within 3, shop is
  // compared with the package and cart with path[0].
  if (prefix.size() > path.size() + 1) return false;
  if (prefix[0] != package) return false;
  return std::equal(prefix.begin() + 1, prefix.end(), path.begin());
}

bool deselected(const ViewFilter& filter, std::string_view package, const NodePath& path) {
  return std::any_of(filter.deselected_nodes.begin(), filter.deselected_nodes.end(),
                     [&](const NodePath& node) { return full_path_starts_with(node, package, path); });
}

// The longest prefix of `path` that the view lists, tried from the whole
// path down to one segment.
std::optional<NodePath> lift_to_visible(const std::set<NodePath>& visible, const NodePath& path) {
  // Stopping at 1 keeps the unsigned counter from wrapping, and an empty path gives no result. If
  // only {tax} is visible, {tax, rates} fails at n = 2 and returns {tax} at n = 1.
  for (std::size_t n = path.size(); n >= 1; --n) {
    if (std::optional<NodePath> prefix = path_prefix_in_set(visible, path, n)) return prefix;
  }
  return std::nullopt;
}

}  // namespace

RuleView rule_selector_text(const DependencyRule& rule) {
  return RuleView{selector_text(rule.from), selector_text(rule.to), rule.description};
}

std::vector<PackageEdge> collect_package_edges(const std::vector<BuildingBlock>& roots) {
  const std::vector<const BuildingBlock*> packages = list_packages(roots);
  // Dash form -> name; a later package of the same form replaces an earlier one.
  std::unordered_map<std::string, std::string> by_dash_form;
  by_dash_form.reserve(packages.size());
  // The key is folded but the value keeps the package's own spelling, so an edge shows the
  // declared name however a reference writes it.
  for (const BuildingBlock* package : packages) by_dash_form.insert_or_assign(dash_form(package->name), package->name);
  const ModulePathSet names = module_path_set(roots);

  std::set<PackageEdge> edges;
  std::vector<const BuildingBlock*> stack;
  for (const BuildingBlock* package : packages) {
    stack.clear();
    // Starting from the children leaves out the package block itself. They are pushed in reverse
    // so that the first child is popped first.
    for (auto child = package->children.rbegin(); child != package->children.rend(); ++child) stack.push_back(&*child);
    while (!stack.empty()) {
      const BuildingBlock* block = stack.back();
      stack.pop_back();
      for (const DependencyReference& reference : block->references) {
        if (classify_module_reference(reference, package->name, names) != ReferenceClass::Internal) continue;
        auto found = by_dash_form.find(dash_form(reference.target));
        // Compares the resolved name, not the written target, so a reference that folds back to
        // the same package gives no self pair.
        if (found == by_dash_form.end() || found->second == package->name) continue;
        edges.insert(PackageEdge{package->name, found->second});
      }
      for (auto child = block->children.rbegin(); child != block->children.rend(); ++child) stack.push_back(&*child);
    }
  }
  return std::vector<PackageEdge>(edges.begin(), edges.end());
}

PackageModuleView build_package_module_view(const BuildingBlock& package, const ViewFilter& filter,
                                            const ModulePathSet& packages) {
  // 1. Every block below the package with its path, and the references
  //    into the package's own modules, in walk order.
  std::map<NodePath, std::optional<std::uint64_t>> entries;
  // Source and target paths below the package, kept in full here because the visible modules are
  // not known until the walk is done.
  std::vector<std::pair<NodePath, NodePath>> internal;
  struct Frame {
    const BuildingBlock* block;
    NodePath path;
  };
  std::vector<Frame> stack;
  for (auto child = package.children.rbegin(); child != package.children.rend(); ++child) {
    stack.push_back(Frame{&*child, NodePath{child->name}});
  }
  while (!stack.empty()) {
    // Moved out before the pop, which destroys the element; the pushes further down may also
    // reallocate the stack.
    Frame frame = std::move(stack.back());
    stack.pop_back();
    const BuildingBlock& block = *frame.block;
    // If two blocks share a path, the one visited later sets the line count.
    entries.insert_or_assign(frame.path, block.lines_of_code);
    for (const DependencyReference& reference : block.references) {
      // A reference without a module path gives no target module, so no edge can be drawn for it.
      if (!reference.module_path) continue;
      if (classify_module_reference(reference, package.name, packages) != ReferenceClass::SamePackage) continue;
      NodePath target;
      for (std::string_view segment : collect_split_segments(*reference.module_path, "::")) target.emplace_back(segment);
      internal.emplace_back(frame.path, std::move(target));
    }
    for (auto child = block.children.rbegin(); child != block.children.rend(); ++child) {
      NodePath path = frame.path;
      path.push_back(child->name);
      stack.push_back(Frame{&*child, std::move(path)});
    }
  }

  // 2. and 3. The visible modules, in segment order.
  std::set<NodePath> visible;
  PackageModuleView view;
  // Vectors compare segment by segment, so {cart} comes before {cart, totals}, and both before
  // {cart2}.
  for (const auto& [path, lines] : entries) {
    if (!module_visible_at_depth(filter, package.name, path)) continue;
    visible.insert(path);
    view.modules.push_back(ModuleView{lines, join_segments(path)});
  }

  // 4. The module edges, both ends lifted to what the view shows.
  std::set<std::pair<std::string, std::string>> edges;
  for (const auto& [source, target] : internal) {
    // Tested on the full paths before lifting. Otherwise a deselected module under a visible
    // parent would be lifted to that parent and its edge would still appear.
    if (deselected(filter, package.name, source) || deselected(filter, package.name, target)) continue;
    std::optional<NodePath> from = lift_to_visible(visible, source);
    std::optional<NodePath> to = lift_to_visible(visible, target);
    // An end without a visible ancestor drops the edge. So do ends that meet after lifting: at
    // depth 1, cart::totals -> cart::items would become cart -> cart.
    if (!from || !to || *from == *to) continue;
    edges.emplace(join_segments(*from), join_segments(*to));
  }
  view.module_edges.reserve(edges.size());
  for (const auto& [from, to] : edges) view.module_edges.push_back(ModuleEdge{from, to});
  return view;
}

std::optional<std::string> layer_of_package(std::string_view package, const std::vector<Layer>& layers) {
  for (const Layer& layer : layers) {
    for (const ModulePath& path : layer.workspace_paths) {
      if (path.size() == 1 && path[0] == package) return layer.name;
    }
  }
  return std::nullopt;
}

bool module_visible_at_depth(const ViewFilter& filter, std::string_view package,
                             const std::vector<std::string>& module_segments) {
  if (deselected(filter, package, module_segments)) return false;
  const std::size_t n = module_segments.size() + 1;
  if (n < 2) return true;
  // prefix(j) = the package followed by the first j - 1 module segments.
  auto prefix = [&](std::size_t j) {
    NodePath out;
    out.reserve(j);
    out.emplace_back(package);
    out.insert(out.end(), module_segments.begin(), module_segments.begin() + static_cast<std::ptrdiff_t>(j - 1));
    return out;
  };
  // Looks at the proper prefixes, not at the module itself. For shop::cart::totals, n is 3 and j
  // takes 1 and 2: depth 2 passes both, while depth 1 needs {shop, cart} among the expanded nodes,
  // and depth 0 needs {shop} as well.
  for (std::size_t j = 1; j < n; ++j) {
    if (j <= filter.depth) continue;
    if (filter.expanded_nodes.empty()) return false;
    if (filter.expanded_nodes.contains(prefix(j))) continue;
    if (j == 2 && module_segments[0] == package && filter.expanded_nodes.contains(prefix(1))) continue;
    return false;
  }
  return true;
}

std::optional<NodePath> path_prefix_in_set(const std::set<NodePath>& set, const NodePath& segments, std::size_t n) {
  // Must come before the copy, since begin() + n would otherwise run past the end of segments.
  if (n > segments.size()) return std::nullopt;
  NodePath prefix(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(n));
  if (!set.contains(prefix)) return std::nullopt;
  return prefix;
}

}  // namespace velkor::architecture
