#pragma once
// The layer rules: may one module depend on another, where does a module
// sit in the layers, and which internal references of a workspace break
// the rules.
//
// A module path here is a list of segments from the package down
// ({"app", "ui", "widgets"} for app::ui::widgets). A workspace path of the
// configuration is a segment prefix of the modules it covers: apps::web
// covers apps::web and apps::web::ui but not apps::website; "-" and "_"
// are the same character, letter case counts. Layers and rules are read in
// configuration order and the first match wins.
//
// Every function here is pure and cannot fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "model/building_block.h"
#include "core/validation/violation.h"

namespace velkor::validation {

// The answer for one dependency. The words Allowed and Denied belong to the
// renderer; the explanation is the sentence shown beneath them.
struct DependencyVerdict {
  std::string explanation;
  std::optional<std::string> from_layer;
  std::optional<std::string> to_layer;
  std::optional<DependencyRule> matched_rule;  // the rule that allowed it
  bool allowed = false;

  bool operator==(const DependencyVerdict&) const = default;
};

// One line of a placement list: the other side of a rule and the rule.
struct PlacementEntry {
  std::string endpoint;  // selector text: layer name, "a::b" path, or "<empty>"
  std::string rule;      // "{from} → {to}" selector texts

  bool operator==(const PlacementEntry&) const = default;
};

struct LayerPlacement {
  std::vector<PlacementEntry> may_depend_on;
  std::vector<PlacementEntry> may_be_depended_on_by;
  std::optional<std::string> layer;

  bool operator==(const LayerPlacement&) const = default;
};

// Every checked reference is either allowed or exactly one violation.
struct RuleCheckResult {
  std::vector<RuleViolation> violations;  // in the order found
  std::uint64_t checked_references = 0;
  std::uint64_t allowed_references = 0;

  bool operator==(const RuleCheckResult&) const = default;
};

DependencyVerdict check_dependency_rule(const EffectiveConfig& config, const ModulePath& from, const ModulePath& to);

LayerPlacement find_block_placement(const EffectiveConfig& config, const ModulePath& path);

// Checks every reference below the package blocks of `roots` (one
// language) that points into the workspace. Without rules nothing is
// checked.
RuleCheckResult validate_workspace_rules(const std::vector<BuildingBlock>& roots, const EffectiveConfig& config);

// "`app::ui` is in layer `ui`" or "`app::ui` is in no layer".
std::string describe_layer_membership(const ModulePath& path, const std::optional<std::string>& layer);

// Building blocks of the above, for the reports that share their rules.

// Whether `selector` is a segment prefix of `path` ('-' and '_' alike); the
// empty selector matches every path.
bool path_has_selector_prefix(const ModulePath& path, const ModulePath& selector);

// The first layer, in order, with a workspace path that prefixes `path`.
std::optional<std::string> layer_of_path(const std::vector<Layer>& layers, const ModulePath& path);

// A layer selector matches through the first layer of that exact name; a
// path selector through its path; a selector with both is judged by its
// layer; one with neither matches nothing.
bool selector_matches(const DependencySelector& selector, const ModulePath& path, const std::vector<Layer>& layers);

bool rule_matches(const ModulePath& from, const ModulePath& to, const DependencyRule& rule,
                  const std::vector<Layer>& layers);

// The layer name, else the workspace path joined with "::", else "<empty>".
std::string selector_text(const DependencySelector& selector);

// "{from} → {to}" of the two selector texts.
std::string rule_selectors_text(const DependencyRule& rule);

// For each rule whose `from` matches `path`: its `to` side and the rule,
// the first entry per endpoint text only.
std::vector<PlacementEntry> allowed_targets_from(const ModulePath& path, const std::vector<DependencyRule>& rules,
                                                 const std::vector<Layer>& layers);

}  // namespace velkor::validation
