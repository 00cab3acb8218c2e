/*
 * Filters lists by two means: erase_if or unique where an element is judged alone or against its
 * neighbour, and a hand-written kept index where the verdict depends on elements already passed.
 * What earlier elements decided lives in accepted and seen, which the caller supplies and gets
 * back grown.
 */
#include "core/cycles/sequence_filters.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace velkor::cycles {

void retain_blocks_not_hidden(std::vector<BuildingBlock>& blocks, const std::vector<std::vector<std::string>>& hidden) {
  std::erase_if(blocks, [&](const BuildingBlock& block) {
    return std::any_of(hidden.begin(), hidden.end(), [&](const std::vector<std::string>& path) {
      return path.empty() || (path.size() == 1 && path.front() == block.name);
    });
  });
}

void retain_blocks_matching(std::vector<BuildingBlock>& blocks, const std::vector<std::string>& names) {
  std::erase_if(blocks, [&](const BuildingBlock& block) {
    return std::find(names.begin(), names.end(), block.name) == names.end();
  });
}

void dedup_string_pairs(std::vector<DeepCycleEdge>& records) {
  auto same = [](const DeepCycleEdge& a, const DeepCycleEdge& b) { return a.from == b.from && a.to == b.to; };
  // Only neighbours are compared: pairs (a,b), (a,b), (c,d), (a,b) come out as three records. A
  // dropped record's references and texts go with it.
  records.erase(std::unique(records.begin(), records.end(), same), records.end());
}

void retain_loops_without_edge(std::vector<const std::vector<SnarvelEdge>*>& loops, std::string_view from,
                               std::string_view to) {
  std::erase_if(loops, [&](const std::vector<SnarvelEdge>* loop) {
    return std::any_of(loop->begin(), loop->end(),
                       [&](const SnarvelEdge& edge) { return edge.from == from && edge.to == to; });
  });
}

// With a->b accepted and candidates b->a, b->c, c->a: b->a stays, b->c moves over, and c->a then
// stays because a now reaches c through b.
void split_loop_closing_edges(std::vector<EdgeView>& candidates, std::vector<EdgeView>& accepted) {
  std::unordered_map<std::string_view, std::vector<std::string_view>> successors;
  for (const auto& [from, to] : accepted) successors[from].push_back(to);
  // Depth-first over the accepted edges, with an explicit stack.
  auto reaches = [&](std::string_view start, std::string_view target) {
    std::unordered_set<std::string_view> visited = {start};
    std::vector<std::string_view> stack = {start};
    while (!stack.empty()) {
      std::string_view node = stack.back();
      stack.pop_back();
      if (node == target) return true;
      auto it = successors.find(node);
      if (it == successors.end()) continue;
      for (std::string_view next : it->second) {
        // Marking a node when it is pushed keeps the search finite even if accepted already holds
        // a loop.
        if (visited.insert(next).second) stack.push_back(next);
      }
    }
    return false;
  };
  // The candidates are judged front to back, each with the edges accepted
  // before it in place, so this is a plain compaction loop.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const EdgeView edge = candidates[i];
    if (reaches(edge.second, edge.first)) {
      // kept never passes i, so this overwrites only slots already read.
      candidates[kept++] = edge;
    } else {
      accepted.push_back(edge);
      // Must grow along with accepted, as reaches reads successors alone.
      successors[edge.first].push_back(edge.second);
    }
  }
  candidates.resize(kept);
}

void retain_unsuggested_moves(std::vector<SymbolMove>& moves,
                              const std::set<std::pair<std::string, std::string>>& suggested) {
  std::erase_if(moves, [&](const SymbolMove& move) {
    return suggested.count(std::make_pair(move.module, move.symbol)) != 0;
  });
}

void retain_first_by_name(std::vector<std::pair<std::string, std::string>>& rows, std::set<std::string>& seen) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Keys recorded by an earlier call count too, so one set can span several lists.
    if (!seen.insert(rows[i].first).second) continue;
    // Skipped while nothing has been dropped, as moving a string onto itself could lose its text.
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

}  // namespace velkor::cycles
