#pragma once
// In-place filters over lists the caller owns. Each walks the list once
// from the front, keeps the order of what stays, and drops the rest at once
// (a removed block goes with its subtree). None sorts; texts compare as
// exact bytes, '-' and '_' differ.

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cycles/snarvel.h"
#include "model/building_block.h"

namespace velkor::cycles {

using EdgeView = std::pair<std::string_view, std::string_view>;

// Removes the blocks whose one-segment path a hidden path prefixes: the
// hidden path [] removes every block, [name] that block, and [name, child]
// none here.
void retain_blocks_not_hidden(std::vector<BuildingBlock>& blocks, const std::vector<std::vector<std::string>>& hidden);

// Keeps the blocks named in `names`; an empty list removes every block.
void retain_blocks_matching(std::vector<BuildingBlock>& blocks, const std::vector<std::string>& names);

// Removes each record whose from and to equal those of the record kept just
// before it; sort by (from, to) first to keep one record per pair.
void dedup_string_pairs(std::vector<DeepCycleEdge>& records);

// Removes the loops that hold the edge from -> to.
void retain_loops_without_edge(std::vector<const std::vector<SnarvelEdge>*>& loops, std::string_view from,
                               std::string_view to);

// Moves every candidate that closes no loop over `accepted` (its from is not
// reachable from its to, a self edge counting as reachable) to the end of
// `accepted`, judging later candidates with it in place; the candidates that
// close a loop stay, in order.
void split_loop_closing_edges(std::vector<EdgeView>& candidates, std::vector<EdgeView>& accepted);

// Removes the moves whose (module, symbol) pair is in `suggested`.
void retain_unsuggested_moves(std::vector<SymbolMove>& moves,
                              const std::set<std::pair<std::string, std::string>>& suggested);

// Keeps the first row of every key (the first text), recording keys in `seen`.
void retain_first_by_name(std::vector<std::pair<std::string, std::string>>& rows, std::set<std::string>& seen);

}  // namespace velkor::cycles
