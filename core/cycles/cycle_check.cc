#include "core/cycles/cycle_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "core/cycles/internal/graph_core.h"
#include "core/cycles/module_path.h"

namespace velkor::cycles {

namespace {

// A path as a sortable key of its pieces, '-' read as '_': every piece ends
// with a 0 byte, and the bytes 0 and 1 inside a piece are escaped as 1 1 and
// 1 2. One path lies inside another exactly when the other's key is a
// prefix of its key, and all paths inside one form a run of sorted keys.
// "a::b" is "a\0b\0"; "a::bc" is "a\0bc\0", which "a\0b\0" does not prefix.
std::string piece_key(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 2);
  for (std::string_view piece : split_path_pieces(path)) {
    for (char c : piece) {
      if (c == '\0' || c == '\1') {
        key += '\1';
        key += static_cast<char>(c + 2);
      } else {
        key += c == '-' ? '_' : c;
      }
    }
    key += '\0';
  }
  return key;
}

bool related(std::string_view a_key, std::string_view b_key) {
  return a_key.starts_with(b_key) || b_key.starts_with(a_key);
}

}  // namespace

CycleIndex::CycleIndex(const std::vector<BuildingBlock>& roots) {
  detail::PathInterner& ids = names_;
  std::vector<std::uint32_t> edge_source;
  std::string last_from;
  std::uint32_t last_id = detail::kNone;  // a block's edges come together
  detail::for_each_module_edge(roots, [&](std::string_view from, std::string_view to) {
    if (last_id == detail::kNone || from != last_from) {
      last_from.assign(from);
      last_id = ids.intern(last_from);
    }
    edge_source.push_back(last_id);
    edge_target_.push_back(ids.intern(to));
  });

  // Edges by source, in walk order.
  const std::size_t n = names_.size();
  edges_begin_.assign(n + 1, 0);
  for (std::uint32_t s : edge_source) ++edges_begin_[s + 1];
  for (std::size_t v = 0; v < n; ++v) edges_begin_[v + 1] += edges_begin_[v];
  edges_.resize(edge_source.size());
  std::vector<std::uint32_t> fill(edges_begin_.begin(), edges_begin_.end() - 1);
  for (std::uint32_t e = 0; e < edge_source.size(); ++e) edges_[fill[edge_source[e]]++] = e;

  keys_.reserve(n);
  for (std::uint32_t v = 0; v < n; ++v) keys_.push_back(piece_key(names_.text(v)));
  for (std::uint32_t v = 0; v < n; ++v) {
    if (edges_begin_[v + 1] != edges_begin_[v]) sources_.push_back(v);
  }
  std::sort(sources_.begin(), sources_.end(), [&](std::uint32_t a, std::uint32_t b) { return keys_[a] < keys_[b]; });
  // Keys inside v's key start with it; since every key ends with a 0 byte,
  // they sort from that key up to (not including) the key with its last
  // byte raised to 1.
  inside_begin_.resize(n);
  inside_end_.resize(n);
  std::string bound;
  auto first_not_below = [&](std::string_view key) {
    return static_cast<std::uint32_t>(
        std::lower_bound(sources_.begin(), sources_.end(), key,
                         [&](std::uint32_t s, std::string_view k) { return std::string_view(keys_[s]) < k; }) -
        sources_.begin());
  };
  for (std::uint32_t v = 0; v < n; ++v) {
    bound = keys_[v];
    inside_begin_[v] = first_not_below(bound);
    bound.back() = '\1';
    inside_end_[v] = first_not_below(bound);
  }
}

std::pair<std::uint32_t, std::uint32_t> CycleIndex::sources_inside(std::string_view key) const {
  auto first_not_below = [&](std::string_view k) {
    return static_cast<std::uint32_t>(
        std::lower_bound(sources_.begin(), sources_.end(), k,
                         [&](std::uint32_t s, std::string_view bound) { return std::string_view(keys_[s]) < bound; }) -
        sources_.begin());
  };
  std::string bound(key);
  const std::uint32_t begin = first_not_below(bound);
  bound.back() = '\1';
  return {begin, first_not_below(bound)};
}

bool CycleIndex::has_edge(std::string_view from_key, std::string_view to_key) const {
  auto [begin, end] = sources_inside(from_key);
  for (std::uint32_t i = begin; i < end; ++i) {
    const std::uint32_t s = sources_[i];
    for (std::uint32_t k = edges_begin_[s]; k < edges_begin_[s + 1]; ++k) {
      if (std::string_view(keys_[edge_target_[edges_[k]]]).starts_with(to_key)) return true;
    }
  }
  return false;
}

CycleVerdict CycleIndex::find_cycle_path(std::string_view from, std::string_view to) const {
  const std::string from_key = piece_key(from);
  const std::string to_key = piece_key(to);
  if (from_key == to_key) return {{std::string(to)}, true};

  // Visited modules with their parents, in the order found; node 0 is `to`,
  // which need not be an edge end. Ids map to their node once visited.
  std::vector<std::uint32_t> node_of(names_.size(), detail::kNone);
  std::vector<std::uint32_t> nodes = {detail::kNone};  // ids; kNone stands for `to`
  std::vector<std::uint32_t> parent = {detail::kNone};
  if (std::uint32_t v = names_.find(to); v != detail::kNone) node_of[v] = 0;  // the same text, the same node
  auto name_of = [&](std::uint32_t node) -> std::string_view {
    return nodes[node] == detail::kNone ? to : std::string_view(names_.text(nodes[node]));
  };
  std::vector<std::uint32_t> matching;
  for (std::size_t head = 0; head < nodes.size(); ++head) {
    // The sources at or inside the module, found by key for `to` and read
    // from the table for every other node.
    std::uint32_t begin, end;
    if (head == 0) {
      std::tie(begin, end) = sources_inside(to_key);
    } else {
      begin = inside_begin_[nodes[head]];
      end = inside_end_[nodes[head]];
    }
    matching.clear();
    for (std::uint32_t i = begin; i < end; ++i) {
      std::uint32_t s = sources_[i];
      matching.insert(matching.end(), edges_.begin() + edges_begin_[s], edges_.begin() + edges_begin_[s + 1]);
    }
    if (end - begin > 1) std::sort(matching.begin(), matching.end());  // back to walk order
    for (std::uint32_t e : matching) {
      std::uint32_t b = edge_target_[e];
      if (node_of[b] != detail::kNone) continue;
      node_of[b] = static_cast<std::uint32_t>(nodes.size());
      nodes.push_back(b);
      parent.push_back(static_cast<std::uint32_t>(head));
      if (related(keys_[b], from_key)) {
        std::vector<std::string> path;
        for (std::uint32_t v = node_of[b]; v != detail::kNone; v = parent[v]) path.emplace_back(name_of(v));
        std::reverse(path.begin(), path.end());
        return {std::move(path), true, has_edge(from_key, to_key)};
      }
    }
  }
  return {{}, false};
}

CycleVerdict find_cycle_path(const CycleIndex& index, std::string_view from, std::string_view to) {
  return index.find_cycle_path(from, to);
}

CycleVerdict find_cycle_path(const std::vector<BuildingBlock>& roots, std::string_view from, std::string_view to) {
  if (piece_key(from) == piece_key(to)) return {{std::string(to)}, true};
  return CycleIndex(roots).find_cycle_path(from, to);
}

}  // namespace velkor::cycles
