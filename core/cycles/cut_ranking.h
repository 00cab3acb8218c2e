#pragma once
// The ranked list of edges to cut so that a snarvel falls apart.
//
// Candidates are the snarvel's rule-breaking edges and the feedback edges
// of a greedy ordering of its members (Eades, Lin and Smyth): members are
// placed one by one, sinks to the back and sources to the front, otherwise
// the one with the largest outgoing minus incoming weight to the front; the
// edges that point backwards in that order and still close a loop over the
// forward ones are the cuts. The candidates are then picked greedily:
// rule-breaking first, then the one breaking most of the still unbroken
// enumerated loops, then fewer references, then by name.
//
// Example: members a, b, c with a -> b (two references), b -> c and c -> a
// order as a, b, c; the one cut is c -> a, breaking the one loop.

#include <vector>

#include "core/cycles/snarvel.h"

namespace velkor::cycles {

// Reads the finished record (members sorted, rule-breaking edges marked)
// and returns every candidate in ranked order; empty when there is none.
std::vector<CutSuggestion> rank_snarvel_cuts(const CircularDependency& snarvel);

}  // namespace velkor::cycles
