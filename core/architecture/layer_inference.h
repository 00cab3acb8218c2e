#pragma once
// Layers inferred from the dependencies a workspace actually has, so that
// the proposal validates without violations.
//
// The units are the workspace's packages, or the top-level modules of its
// only package. Units on a common loop share one layer; every other unit
// sits one level above the highest unit it depends on, and a unit that
// depends on nothing sits at the bottom. A unit that depends on something
// but that nothing depends on is lifted to the top. For example, with
//   api -> core-lib, cli -> core-lib, cli -> utils, core-lib -> utils
// the layers read Apps (api, cli), Layer 1 (core-lib), Core (utils), and the
// implied rules Apps → Layer 1, Apps → Core, Layer 1 → Core.
//
// Too little structure (one unit, no edges, one big loop, loops only) is an
// answer of its own: a one-line reason, never an error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "config/config_file.h"
#include "model/block_lookup.h"
#include "model/building_block.h"

namespace velkor::architecture {

struct InferenceUnit {
  std::optional<std::uint64_t> line_count;  // the unit block's own count
  std::string name;                         // "pkg", or "pkg::module" for a top-level module
  std::vector<std::string> segments;        // [pkg] or [pkg, module]
  bool has_internal_references = false;     // code inside the unit refers to the unit itself

  bool operator==(const InferenceUnit&) const = default;
};
using LayerUnit = InferenceUnit;

// One unit's row of the report: where it landed and how connected it is.
struct UnitEvidence {
  std::optional<std::uint64_t> line_count;
  std::string name;
  std::string layer;          // the name of the unit's layer
  std::uint64_t level = 0;    // 0 is the bottom
  std::uint64_t fan_in = 0;   // edges ending at the unit
  std::uint64_t fan_out = 0;  // edges starting at the unit
  bool in_cycle = false;      // the unit shares its layer with a loop of units

  bool operator==(const UnitEvidence&) const = default;
};
using LayerUnitRow = UnitEvidence;

// (from, to): from depends on to; unit names.
using UnitEdge = std::pair<std::string, std::string>;

struct LayerSuggestion {
  std::vector<Layer> layers;                 // top first, no descriptions
  std::vector<DependencyRule> rules;         // layer rules, then per-unit internal rules
  std::vector<UnitEvidence> evidence;        // by name
  std::vector<std::vector<std::string>> shared_layer_groups;  // loops of two or more units
  bool config_declares_layers = false;

  bool operator==(const LayerSuggestion&) const = default;
};

struct LayerRefusal {
  std::string reason;  // one line, no line break

  bool operator==(const LayerRefusal&) const = default;
};

using InferenceOutcome = std::variant<LayerSuggestion, LayerRefusal>;

// Picks the unit kind, builds units and edges and runs the graph stage.
// Only the number of configured layers is read from `config`.
InferenceOutcome infer_layers(const std::vector<BuildingBlock>& roots, const EffectiveConfig& config);

// The graph stage shared by both unit kinds. `unit_word` is "package" or
// "module" and fills the refusal texts. Edges need not be sorted; repeats
// and self pairs are ignored. Every edge end must name a unit (an edge to
// an unknown name is a fault of the caller: InternalError).
InferenceOutcome infer_layers_from_graph(const std::vector<InferenceUnit>& units, std::vector<UnitEdge> edges,
                                         std::string_view unit_word, std::size_t configured_layer_count);

// "Core" for level 0 (also when it is the top), "Apps" for the top level,
// "Layer {level}" otherwise.
std::string inferred_layer_name(std::uint64_t level, std::uint64_t top);

// The level of `group` in an acyclic successor table: 0 without successors
// (or when the group is beyond the table), else 1 + the largest successor
// level. Every level computed is kept in `memo`, and a kept level is
// returned at once. Walks with its own stack, however long the chain.
std::uint64_t longest_path_level(std::size_t group, const std::vector<std::vector<std::size_t>>& successors,
                                 std::vector<std::optional<std::uint64_t>>& memo);

// Collection steps of the two unit kinds.

// One unit per package block, in the given order.
std::vector<InferenceUnit> collect_layer_groups(const std::vector<const BuildingBlock*>& packages,
                                                const ModulePathSet& names);

// One unit per child block of the only package; `self_referring` holds the
// names of the modules whose code refers to the module itself.
std::vector<InferenceUnit> collect_unit_records_from_blocks(const BuildingBlock& package,
                                                            const std::vector<std::string>& self_referring);

// The (module, module) name pairs in ascending order as unit names
// "pkg::a", "pkg::b".
std::vector<UnitEdge> collect_qualified_module_edges(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                     std::string_view package);

// Whether a reference of `block` or of any block below it names `package`
// itself ('-' and '_' alike).
bool block_tree_has_internal_reference(std::string_view package, const ModulePathSet& names,
                                       const BuildingBlock& block);

// A rule for each level pair (from level, to level), in the given order,
// between the two layers, described "{from layer} → {to layer}".
std::vector<DependencyRule> collect_level_rules(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs,
                                                std::uint64_t top);

// Appends, per unit, a rule from its own workspace path to itself,
// described "{name} internal dependencies allowed".
void append_internal_dependency_rules(const std::vector<const InferenceUnit*>& units,
                                      std::vector<DependencyRule>& rules);

}  // namespace velkor::architecture
