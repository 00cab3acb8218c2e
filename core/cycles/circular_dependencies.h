#pragma once
// The snarvels of a workspace.
//
// Inside each package the modules are grouped at every nesting level: at
// level 1 by their first path segment below the package, at level 2 by the
// first two, down to the deepest module. A strongly connected group of two
// or more nodes of one level is a snarvel of that package, reported when at
// least one of its module-level edges was not part of an earlier record of
// the package. Between packages, one more graph links the packages that
// reference each other.
//
// For example, with p::a::x -> p::b::y -> p::a::z -> p::a::x the package p
// gives [p::a, p::b] at level 1 and [p::a::x, p::a::z, p::b::y] at level 2,
// whose edge p::a::z -> p::a::x was a self-edge at level 1.

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/cycles/snarvel.h"

namespace velkor {
struct BuildingBlock;  // model/building_block.h
}  // namespace velkor

namespace velkor::cycles {

inline constexpr std::uint64_t kNoDepthLimit = std::numeric_limits<std::uint64_t>::max();

// Records in order: the first package's (level 1 first, components in
// finishing order), the next package's, ..., then those between packages.
// `priority` and `rule_breaking_edges` are left empty for the next steps
// (rank_circular_dependencies, mark_rule_breaking_cycle_edges).
std::vector<CircularDependency> find_circular_dependencies(const std::vector<BuildingBlock>& roots);

// The same, with the representative loops of snarvels inside packages
// lifted to `depth` segments below the package.
std::vector<CircularDependency> find_circular_dependencies_at_depth(const std::vector<BuildingBlock>& roots,
                                                                    std::uint64_t depth);

// The record's members, or its representative loop's paths when it has no
// members; views into the record.
std::unordered_set<std::string_view> string_map_from_slice(const CircularDependency& record);

}  // namespace velkor::cycles
