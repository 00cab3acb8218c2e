/*
 * Decides which dependencies a configuration permits, for one pair of paths or for a whole
 * workspace tree. Both rest on the same matching: rule_matches asks selector_matches for each
 * side, which goes through a named layer or straight to path_has_selector_prefix. The single-pair
 * query stops at the first matching rule and explains its answer in text. The workspace check
 * first gathers the known module paths, then walks the blocks of each package and records a
 * violation for a counted reference that no rule permits. Nothing is kept between calls; the walk
 * shares its state through a CheckContext.
 */
#include "core/validation/validator.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/block_lookup.h"
#include "model/escaping.h"
#include "model/text_split.h"
#include "core/validation/name_sets.h"

#include "core/validation/concat.h"

namespace velkor::validation {

static std::string join_segments(const ModulePath& path) {
  std::string text;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text += "::";
    text += path[i];
  }
  return text;
}

static ModulePath split_plain(std::string_view text) {
  ModulePath path;
  for (std::string_view piece : collect_split_segments(text, "::")) path.emplace_back(piece);
  return path;
}

// Compares whole segments from the front, so apps::website is not under apps::web. An empty
// selector runs no comparison and is a prefix of any path.
bool path_has_selector_prefix(const ModulePath& path, const ModulePath& selector) {
  // Keeps path[i] in range below, since the loop runs to the length of the selector.
  if (selector.size() > path.size()) return false;
  for (std::size_t i = 0; i < selector.size(); ++i) {
    if (!equal_underscore_form(selector[i], path[i])) return false;
  }
  return true;
}

// One matching path is enough. A layer without paths holds nothing, while one that lists an empty
// path holds everything.
static bool layer_holds(const Layer& layer, const ModulePath& path) {
  for (const ModulePath& workspace_path : layer.workspace_paths) {
    if (path_has_selector_prefix(path, workspace_path)) return true;
  }
  return false;
}

// Layers are tried in configuration order, so a path covered by two of them gets the name of the
// earlier one.
std::optional<std::string> layer_of_path(const std::vector<Layer>& layers, const ModulePath& path) {
  for (const Layer& layer : layers) {
    if (layer_holds(layer, path)) return layer.name;
  }
  return std::nullopt;
}

bool selector_matches(const DependencySelector& selector, const ModulePath& path, const std::vector<Layer>& layers) {
  // A set layer settles the answer by itself: workspace_path is not read then, even if the name is
  // unknown and the result is false.
  if (selector.layer) {
    // Two layers may share a name: the first one stands for it.
    for (const Layer& layer : layers) {
      if (layer.name == *selector.layer) return layer_holds(layer, path);
    }
    return false;
  }
  if (selector.workspace_path) return path_has_selector_prefix(path, *selector.workspace_path);
  return false;
}

bool rule_matches(const ModulePath& from, const ModulePath& to, const DependencyRule& rule,
                  const std::vector<Layer>& layers) {
  return selector_matches(rule.from, from, layers) && selector_matches(rule.to, to, layers);
}

// Looks at the sides in the same order as selector_matches, so the text names the side that was
// judged. It also serves as the key by which first_per_endpoint drops repeats.
std::string selector_text(const DependencySelector& selector) {
  if (selector.layer) return *selector.layer;
  if (selector.workspace_path) return join_segments(*selector.workspace_path);
  return "<empty>";
}

std::string rule_selectors_text(const DependencyRule& rule) {
  return concat({selector_text(rule.from), " → ", selector_text(rule.to)});
}

// Keeps the first entry for each endpoint text, in order.
static std::vector<PlacementEntry> first_per_endpoint(std::vector<PlacementEntry> entries) {
  std::vector<PlacementEntry> kept;
  std::unordered_set<std::string> seen;
  for (PlacementEntry& entry : entries) {
    // insert copies the endpoint before the entry is moved away, and reports false for a text it
    // already holds. The rule shown beside an endpoint is therefore the earliest that names it.
    if (seen.insert(entry.endpoint).second) kept.push_back(std::move(entry));
  }
  return kept;
}

std::vector<PlacementEntry> allowed_targets_from(const ModulePath& path, const std::vector<DependencyRule>& rules,
                                                 const std::vector<Layer>& layers) {
  std::vector<PlacementEntry> entries;
  for (const DependencyRule& rule : rules) {
    // Only the source side is tested. The target is listed as the rule writes it, whether or not a
    // block exists there.
    if (selector_matches(rule.from, path, layers)) {
      entries.push_back({selector_text(rule.to), rule_selectors_text(rule)});
    }
  }
  return first_per_endpoint(std::move(entries));
}

// The explanation of a verdict is display text: the paths, layer names,
// rules and descriptions it quotes are shown with their control characters
// escaped, so none of them starts a line of the answer.

std::string describe_layer_membership(const ModulePath& path, const std::optional<std::string>& layer) {
  if (layer) {
    return concat({"`", escape_control_characters(join_segments(path)), "` is in layer `",
                   escape_control_characters(*layer), "`"});
  }
  return concat({"`", escape_control_characters(join_segments(path)), "` is in no layer"});
}

// Rules can only permit, so a denial means that the loop ran out. With rules ui → domain and ui →
// kit, web::main to db::repo matches neither, and the answer then lists domain and kit as what
// web::main may use.
DependencyVerdict check_dependency_rule(const EffectiveConfig& config, const ModulePath& from, const ModulePath& to) {
  DependencyVerdict verdict;
  // Set before the early returns, so each outcome carries the layer names.
  verdict.from_layer = layer_of_path(config.layers, from);
  verdict.to_layer = layer_of_path(config.layers, to);

  if (config.rules.empty()) {
    verdict.allowed = true;
    verdict.explanation = "No rules configured — all dependencies are permitted.";
    return verdict;
  }

  for (const DependencyRule& rule : config.rules) {
    if (!rule_matches(from, to, rule, config.layers)) continue;
    verdict.allowed = true;
    // Stays unset both for a denial and when no rules exist, so a caller can tell permitted by a
    // rule from permitted by default.
    verdict.matched_rule = rule;
    if (rule.description) {
      verdict.explanation = concat({"Allowed by rule ", escape_control_characters(rule_selectors_text(rule)), " (\"",
                                    escape_control_characters(*rule.description), "\")."});
    } else {
      verdict.explanation = concat({"Allowed by rule ", escape_control_characters(rule_selectors_text(rule)), "."});
    }
    return verdict;
  }

  std::string reason;
  // Both names are needed for this sentence. If either end has no layer there is nothing to put
  // beside the arrow, and the general hint is used.
  if (verdict.from_layer && verdict.to_layer) {
    reason = concat({"No rule permits ", escape_control_characters(*verdict.from_layer), " → ",
                     escape_control_characters(*verdict.to_layer), "."});
  } else {
    reason = "Dependencies to or from unlayered code need an explicit rule or a layer assignment.";
  }

  const std::vector<PlacementEntry> targets = allowed_targets_from(from, config.rules, config.layers);
  std::string allowed;
  if (targets.empty()) {
    allowed = concat(
        {"`", escape_control_characters(join_segments(from)), "` may not depend on anything under the current rules."});
  } else {
    allowed = concat({"Allowed targets from `", escape_control_characters(join_segments(from)), "`: "});
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (i > 0) allowed += ", ";
      allowed +=
          escape_control_characters(targets[i].endpoint) + " (" + escape_control_characters(targets[i].rule) + ")";
    }
    allowed += ".";
  }

  verdict.explanation = concat({describe_layer_membership(from, verdict.from_layer), "; ",
                                describe_layer_membership(to, verdict.to_layer), ". ", reason, " ", allowed});
  return verdict;
}

LayerPlacement find_block_placement(const EffectiveConfig& config, const ModulePath& path) {
  LayerPlacement placement;
  placement.layer = layer_of_path(config.layers, path);
  placement.may_depend_on = allowed_targets_from(path, config.rules, config.layers);
  std::vector<PlacementEntry> sources;
  for (const DependencyRule& rule : config.rules) {
    // The mirror of allowed_targets_from: it tests the target side and lists the sources, again
    // keeping the first rule for each.
    if (selector_matches(rule.to, path, config.layers)) {
      sources.push_back({selector_text(rule.from), rule_selectors_text(rule)});
    }
  }
  placement.may_be_depended_on_by = first_per_endpoint(std::move(sources));
  return placement;
}

namespace {

// What one check shares across its walk.
struct CheckContext {
  // Held by reference, like packages, so both must outlive the context. validate_workspace_rules
  // ensures this by keeping all three within one call.
  const EffectiveConfig& config;
  const ModulePathSet& packages;
  std::unordered_set<std::string> known_module_paths;  // underscore forms
};

bool any_rule_matches(const CheckContext& context, const ModulePath& from, const ModulePath& to) {
  for (const DependencyRule& rule : context.config.rules) {
    if (rule_matches(from, to, rule, context.config.layers)) return true;
  }
  return false;
}

// Converts the path to the form the set was filled with, so my_core::util finds the module
// my-core::util.
bool is_known(const CheckContext& context, std::string_view path) {
  return context.known_module_paths.count(underscore_form(path)) > 0;
}

// The module a reference lands in: the longest known prefix of its target
// of two or more segments; otherwise the package's root module (lib, main,
// or the module named like the package) when one exists; otherwise the
// package alone.
//   core::util::Widget with a module core::util  -> core::util
//   core with a module core::lib                  -> core::lib
ModulePath resolve_reference_target(const CheckContext& context, const ModulePath& to) {
  // Counts down so that the deepest known module wins: core::util::Widget is tried with three
  // segments, then with two. A lone package is left to the root lookup below, and ending at 2 also
  // keeps the unsigned n from wrapping.
  for (std::size_t n = to.size(); n >= 2; --n) {
    const ModulePath head(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(n));
    if (is_known(context, join_segments(head))) return head;
  }
  // An empty target still gets one segment, so that front() has something to refer to.
  ModulePath resolved{to.empty() ? std::string() : to.front()};
  const std::string& package = resolved.front();
  for (const std::string& root : {std::string("lib"), std::string("main"), package}) {
    if (is_known(context, package + "::" + root)) {
      resolved.push_back(root);
      // The first root found wins. Leaving at once is also needed because push_back may have moved
      // the segments, and `package` refers to one of them.
      break;
    }
  }
  return resolved;
}

std::string joined_tail(const ModulePath& path, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < path.size(); ++i) {
    if (i > from) text += "::";
    text += path[i];
  }
  return text;
}

void check_reference(const CheckContext& context, const BuildingBlock& block, const BuildingBlock& package,
                     const std::string& path, const DependencyReference& reference, RuleCheckResult& result) {
  // External references leave before the counter, so the checked count equals the allowed ones
  // plus the violations.
  if (classify_module_reference(reference, package.name, context.packages) == ReferenceClass::External) return;
  ++result.checked_references;

  const ModulePath from = split_plain(path);
  const std::string target_text =
      reference.module_path ? reference.target + "::" + *reference.module_path : reference.target;
  const ModulePath to = split_plain(target_text);
  const ModulePath resolved = resolve_reference_target(context, to);

  // A rule may name the path as written or the module it lands in. A bare my_core reference meets
  // a rule to my-core::lib only in the second try, while a rule to core::util::Widget can match
  // only the first once the path has resolved to core::util.
  if (any_rule_matches(context, from, to) || (resolved != to && any_rule_matches(context, from, resolved))) {
    ++result.allowed_references;
    return;
  }

  RuleViolation violation;
  violation.from = with_package(violation.from, package.name);
  // The walk builds path as package name, `::` and at least one block name, so the cut stays
  // inside the string: app::ui::widgets leaves ui::widgets.
  violation.from = with_module(violation.from, std::string_view(path).substr(package.name.size() + 2));
  violation.from = with_file(violation.from, block.path);
  const std::optional<std::string> from_layer = layer_of_path(context.config.layers, from);
  violation.from = with_layer(violation.from, from_layer ? std::optional<std::string_view>(*from_layer) : std::nullopt);

  violation.to = with_package(violation.to, reference.target);
  violation.to = with_module(violation.to, joined_tail(resolved, 1));
  // Measures how much of the written path the resolved one repeats. my_core against my_core::lib
  // shares 1 of 1 segments, so the symbol stands alone. my_core::util::Widget against
  // my_core::util shares 2 of 3, and the remaining Widget goes in front of the symbol.
  std::size_t shared = 0;
  while (shared < to.size() && shared < resolved.size() && to[shared] == resolved[shared]) ++shared;
  if (shared == to.size()) {
    violation.to = with_symbol(violation.to, reference.symbol);
  } else {
    violation.to = with_symbol(violation.to, joined_tail(to, shared) + "::" + reference.symbol);
  }
  // Looked up for the resolved module, so a bare package reference gets the layer declared for its
  // lib module.
  const std::optional<std::string> to_layer = layer_of_path(context.config.layers, resolved);
  violation.to = with_layer(violation.to, to_layer ? std::optional<std::string_view>(*to_layer) : std::nullopt);
  violation.location = reference.location;
  result.violations.push_back(std::move(violation));
}

// Visits the blocks below `package` in pre-order (a block's references
// before its children's) with an explicit stack: a tree is as deep as the
// workspace's folders.
void check_block_tree_rules(const CheckContext& context, const BuildingBlock& package, RuleCheckResult& result) {
  struct Pending {
    // Points into the caller's tree, which must stay unchanged during the walk.
    const BuildingBlock* block;
    std::string parent;
  };
  std::vector<Pending> stack;
  // Starting at the children leaves out the references of the package itself. They are pushed in
  // reverse so that the first child is popped first and violations follow tree order.
  for (auto it = package.children.rbegin(); it != package.children.rend(); ++it) {
    stack.push_back({&*it, package.name});
  }
  while (!stack.empty()) {
    // Moved out before pop_back destroys the entry; the pushes further down may also relocate the
    // stack.
    Pending pending = std::move(stack.back());
    stack.pop_back();
    const BuildingBlock& block = *pending.block;
    std::string path = pending.parent + "::" + block.name;
    for (const DependencyReference& reference : block.references) {
      check_reference(context, block, package, path, reference, result);
    }
    for (auto it = block.children.rbegin(); it != block.children.rend(); ++it) {
      stack.push_back({&*it, path});
    }
  }
}

// Every module path below `package`, "::"-joined, in underscore form.
void collect_known_module_paths(const BuildingBlock& package, std::unordered_set<std::string>& known) {
  known.insert(underscore_form(package.name));
  std::vector<std::pair<const BuildingBlock*, std::string>> stack;
  // Pushed in forward order, unlike in the checking walk, because the results go into a set and
  // the order of visits does not show.
  for (const BuildingBlock& child : package.children) stack.emplace_back(&child, package.name);
  while (!stack.empty()) {
    auto [block, parent] = std::move(stack.back());
    stack.pop_back();
    std::string path = parent + "::" + block->name;
    known.insert(underscore_form(path));
    for (const BuildingBlock& child : block->children) stack.emplace_back(&child, path);
  }
}

}  // namespace

RuleCheckResult validate_workspace_rules(const std::vector<BuildingBlock>& roots, const EffectiveConfig& config) {
  RuleCheckResult result;
  if (config.rules.empty()) return result;

  const ModulePathSet packages = module_path_set(roots);
  CheckContext context{config, packages, {}};
  std::vector<const BuildingBlock*> package_blocks;
  for (const BuildingBlock& root : roots) collect_module_blocks(root, package_blocks);
  // This loop must finish for all packages before the first check, since a reference may land in a
  // package that comes later in the list.
  for (const BuildingBlock* package : package_blocks) collect_known_module_paths(*package, context.known_module_paths);
  for (const BuildingBlock* package : package_blocks) check_block_tree_rules(context, *package, result);

  // Report a package as the workspace spells it: a reference written
  // my_lib names the package my-lib.
  const std::unordered_map<std::string, std::string> names = names_by_underscore_form(package_blocks);
  // Only the target side needs this, as from.package was taken from the block's own name. A
  // package missing from the map keeps its written spelling.
  for (RuleViolation& violation : result.violations) {
    if (!violation.to.package) continue;
    const auto found = names.find(underscore_form(*violation.to.package));
    if (found != names.end() && found->second != *violation.to.package) violation.to.package = found->second;
  }
  return result;
}

}  // namespace velkor::validation
