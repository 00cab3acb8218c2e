#pragma once
// Small figures over a block tree beside the architecture metrics: the lines
// of code inside snarvels, how much of a package's references stay inside
// it, and how well the number of distinct targets of each module fits its
// size. Plus the few list steps that the metrics share.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/config_file.h"
#include "core/cycles/snarvel.h"
#include "core/metrics/architecture_metrics.h"
#include "model/building_block.h"

namespace velkor::metrics {

// Lines of the modules that belong to a snarvel (its members, or its loop's
// paths when it lists no members), each counted once at the highest block
// whose module path is such a member.
std::uint64_t snarvel_lines_of_code(const std::vector<cycles::CircularDependency>& snarvels,
                                    const std::vector<BuildingBlock>& roots);

// For a block whose module path is in `members`: its own count, or the
// total of its children without one; otherwise the sum over its children,
// each with the path "{module_path}::{name}".
std::uint64_t module_lines_of_code(const BuildingBlock& block, std::string_view module_path,
                                   const std::set<std::string, std::less<>>& members);

// `start` plus module_lines_of_code of each block under its own name.
std::uint64_t sum_module_lines_of_code(const std::vector<const BuildingBlock*>& blocks, std::uint64_t start,
                                       const std::set<std::string, std::less<>>& members);

// Of the references below the package that the options keep (judged with
// only the package itself known), the share that points into the package;
// 1 without any.
double package_local_ratio(const BuildingBlock& package, const MetricsConfig& config);

// The mean, over every block below the roots, of how well its distinct
// targets fit its size: one target per 50 lines (100 lines without a
// count) scores 100, more score less. 100 without blocks.
double distinct_target_score(const std::vector<BuildingBlock>& roots, const MetricsConfig& config);

// The layers' names in order, repeats kept.
std::vector<std::string> copy_layer_names(const std::vector<Layer>& layers);

// A name table of the metrics: a name -> an optional text.
using NameTable = std::unordered_map<std::string, std::optional<std::string>>;

// False exactly when the table maps `name` to a text that `set` holds.
bool name_maps_outside_set(const NameTable& table, const std::unordered_set<std::string>& set, std::string_view name);

}  // namespace velkor::metrics
