#pragma once
// How urgent a snarvel is: its share of the workspace's lines, how deep
// inside its package it sits, and the resulting band.
//
// Band: High when the share is at least 10% or the snarvel sits at the top
// of its package (level 0, always so between packages); else Medium when the
// share is at least 2% or it sits one level down; else Low. The level counts
// only branching steps: in p -> src -> {a, b}, p::src::a sits at level 1,
// since p has one child.

#include <string>
#include <vector>

#include "core/cycles/snarvel.h"
#include "model/building_block.h"

namespace velkor::cycles {

// Gives every record its priority, then sorts the list stably: band first
// (High, Medium, Low), then more lines inside first.
void rank_circular_dependencies(const std::vector<BuildingBlock>& roots, std::vector<CircularDependency>& records);

// The priority of a snarvel made of `modules` (sorted, each once);
// `cross_package` is set for a snarvel between packages.
SnarvelPriority snarvel_priority(const std::vector<BuildingBlock>& roots, const std::vector<std::string>& modules,
                                 bool cross_package);

}  // namespace velkor::cycles
