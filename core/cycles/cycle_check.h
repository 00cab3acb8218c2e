#pragma once
// Would a new dependency close a loop?
//
// The search runs breadth-first from the proposed target over the module
// edges of the workspace and follows the edges of every module inside a
// visited one, so depending on a package takes all its modules into
// account. It stops at the first module that lies inside the proposed
// source or contains it. With edges b -> c and c -> a, the proposed a -> b
// closes the loop a -> b -> c -> a and the verdict's path is [b, c, a].

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cycles/internal/graph_core.h"
#include "core/cycles/snarvel.h"
#include "model/building_block.h"

namespace velkor::cycles {

// The module edges of a workspace, read once, so that any number of
// proposed edges can be checked against the same tree: module paths are
// numbered, edges listed per source in walk order, and sources sorted so
// that a module and everything inside it form one range.
class CycleIndex {
 public:
  explicit CycleIndex(const std::vector<BuildingBlock>& roots);

  CycleVerdict find_cycle_path(std::string_view from, std::string_view to) const;

 private:
  // sources_[first, second): the sources at or inside the path of `key`.
  std::pair<std::uint32_t, std::uint32_t> sources_inside(std::string_view key) const;
  bool has_edge(std::string_view from_key, std::string_view to_key) const;

  detail::PathInterner names_;              // every edge end, by id
  std::vector<std::uint32_t> edge_target_;  // by edge, walk order
  std::vector<std::uint32_t> edges_begin_;  // source s's edges: edges_[edges_begin_[s], edges_begin_[s + 1])
  std::vector<std::uint32_t> edges_;        // edge numbers, ascending per source
  std::vector<std::string> keys_;           // by id: the path as a key of its pieces
  std::vector<std::uint32_t> sources_;      // ids with edges, sorted by key
  // Id v's module and everything inside it: sources_[inside_begin_[v], inside_end_[v]).
  std::vector<std::uint32_t> inside_begin_, inside_end_;
};

// `from` and `to` are module paths; naming the same module (also with '-'
// against '_') closes a loop with path [to].
CycleVerdict find_cycle_path(const std::vector<BuildingBlock>& roots, std::string_view from, std::string_view to);
CycleVerdict find_cycle_path(const CycleIndex& index, std::string_view from, std::string_view to);

}  // namespace velkor::cycles
