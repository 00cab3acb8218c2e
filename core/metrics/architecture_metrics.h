#pragma once
// Numeric architecture metrics of a block tree: coupling, cohesion,
// complexity and stability.
//
// Terms shared by every walk:
//   top blocks  the list an operation is given; the walks visit every block
//               below each top block, depth first, children in order. The
//               top blocks themselves are not visited; the visited blocks
//               are the nodes.
//   node path   the top block's name, then the names down to the node,
//               joined with "::" (built from names, never from file paths).
//   depth       1 for a child of a top block, 2 below it, and so on.
//   kept        a reference that architecture::reference_kept_by_options
//               accepts under the configuration's two flags, judged
//               against the name of the top block it lies under.
//   key         reference_key: target::symbol, or target::module::symbol.
//               Keys and node paths share one name space: a key stands for
//               a node only when the two texts are equal.
//
// Every operation is a pure function of the blocks and the configuration.
// Its maps and sets are ordered, so no figure depends on hash order; the
// cycle count starts its searches from the node paths in byte order.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/architecture/reference_filter.h"
#include "model/block_lookup.h"
#include "model/building_block.h"

namespace velkor::metrics {

struct MetricsConfig {
  double coupling_weight = 0;
  double cohesion_weight = 0;
  double complexity_weight = 0;
  double stability_weight = 0;
  bool include_external = false;  // keep references that classify as external
  bool include_tests = false;     // keep references whose texts contain "test"

  bool operator==(const MetricsConfig&) const = default;
};

struct CouplingMetrics {
  double max_fan_in = 0;
  double avg_fan_out = 0;
  double avg_dependencies = 0;  // the same value as avg_fan_out
  double cross_package_ratio = 0;
  double external_ratio = 0;

  bool operator==(const CouplingMetrics&) const = default;
};

struct CohesionMetrics {
  double scattered_module_ratio = 0;
  double avg_module_lines = 0;
  double depth_score = 0;
  double package_local_percent = 0;

  bool operator==(const CohesionMetrics&) const = default;
};

struct ComplexityMetrics {
  double cyclomatic_complexity = 0;
  std::uint64_t cycle_count = 0;
  double average_depth = 0;
  double fan_balance = 0;

  bool operator==(const ComplexityMetrics&) const = default;
};

struct StabilityMetrics {
  double instability = 0;
  double abstractness = 0;
  double distance = 0;
  double concentration = 0;

  bool operator==(const StabilityMetrics&) const = default;
};

struct PackageMetrics {
  std::string name;
  CouplingMetrics coupling;
  CohesionMetrics cohesion;
  ComplexityMetrics complexity;
  StabilityMetrics stability;
  std::uint64_t lines = 0;
  std::uint64_t module_count = 0;

  bool operator==(const PackageMetrics&) const = default;
};

struct FanBalanceFigures {
  double in = 0;       // kept references per node
  double out = 0;      // distinct keys per node
  double balance = 0;  // in / out, or in when out is 0

  bool operator==(const FanBalanceFigures&) const = default;
};

struct StabilityFigures {
  double instability = 0;
  double abstractness = 0;
  double distance = 0;

  bool operator==(const StabilityFigures&) const = default;
};

// Node path -> the keys of its kept references. Every node has an entry;
// nodes with equal paths share one.
using ReferenceGraph = std::map<std::string, std::set<std::string>>;

// target::symbol, or target::module::symbol with a module path.
std::string reference_key(const DependencyReference& reference);

// The four records of the package alone: it is the only top block, so
// references to other packages classify as external.
PackageMetrics package_metrics(const BuildingBlock& package, const MetricsConfig& config);

CouplingMetrics compute_coupling_metrics(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);
CohesionMetrics compute_cohesion_metrics(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);
ComplexityMetrics complexity_metrics(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);
StabilityMetrics stability_metrics(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);

// Node path -> 0.2 x subtree height + 0.4 x distinct targets + 0.4 x kept
// references.
std::map<std::string, double> module_complexity_scores(const std::vector<BuildingBlock>& tops,
                                                       const MetricsConfig& config);

// The listed blocks and every block below them.
std::uint64_t count_blocks_below(const std::vector<BuildingBlock>& blocks);
// Mean depth of the nodes; 0 without nodes.
double average_depth_of(const std::vector<BuildingBlock>& tops);
// 0 for an empty list, else 1 + the largest height among the children lists.
double subtree_height(const std::vector<BuildingBlock>& blocks);

ReferenceGraph build_reference_graph(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);
// Depth-first searches from the node paths in byte order; each search that
// meets a vertex still on its stack counts one cycle and leaves its path on
// the stack, so a later search that reaches it counts one too.
std::uint64_t count_cycles(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);
// max(E - N + 2 x max(P, 1), 1) over the reference graph, P its weakly
// connected components; 0 without nodes.
double cyclomatic_complexity_of(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);
FanBalanceFigures fan_balance_figures(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);
StabilityFigures stability_figures(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);
// How much one node's out-degree stands above the mean, plus the graph's
// density, as 0 to 100.
double hub_concentration(const std::vector<BuildingBlock>& tops, const MetricsConfig& config);

// The metrics of each package, in order.
std::vector<PackageMetrics> collect_package_metrics(const std::vector<const BuildingBlock*>& packages,
                                                    const MetricsConfig& config);

}  // namespace velkor::metrics
