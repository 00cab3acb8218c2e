#include "core/cycles/cycle_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/cycles/module_graph.h"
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

CycleVerdict find_cycle_path(const std::vector<BuildingBlock>& roots, std::string_view from, std::string_view to) {
  const std::string from_key = piece_key(from);
  if (from_key == piece_key(to)) return {{std::string(to)}, true};

  std::vector<std::pair<std::string, std::string>> edges = collect_module_edges(roots);
  // Edges by source, the sources sorted by key, so that the edges of a
  // module and of every module inside it are one range of sources.
  std::unordered_map<std::string_view, std::uint32_t> source_ids;
  std::vector<std::vector<std::uint32_t>> edges_of;
  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    auto [it, inserted] = source_ids.try_emplace(edges[e].first, static_cast<std::uint32_t>(edges_of.size()));
    if (inserted) edges_of.emplace_back();
    edges_of[it->second].push_back(e);
  }
  std::vector<std::pair<std::string, std::uint32_t>> sources;
  sources.reserve(source_ids.size());
  for (const auto& [path, id] : source_ids) sources.emplace_back(piece_key(path), id);
  std::sort(sources.begin(), sources.end());

  // Visited modules with their parents; the map doubles as the visited set.
  std::vector<std::string_view> nodes = {to};
  std::vector<std::uint32_t> parent = {UINT32_MAX};
  std::unordered_map<std::string_view, std::uint32_t> seen = {{to, 0}};
  std::vector<std::uint32_t> matching;
  for (std::size_t head = 0; head < nodes.size(); ++head) {
    const std::string cur_key = piece_key(nodes[head]);
    matching.clear();
    auto it = std::lower_bound(sources.begin(), sources.end(), cur_key,
                               [](const auto& entry, const std::string& key) { return entry.first < key; });
    for (; it != sources.end() && std::string_view(it->first).starts_with(cur_key); ++it) {
      const std::vector<std::uint32_t>& list = edges_of[it->second];
      matching.insert(matching.end(), list.begin(), list.end());
    }
    std::sort(matching.begin(), matching.end());  // back to edge-list order
    for (std::uint32_t e : matching) {
      std::string_view b = edges[e].second;
      auto [entry, inserted] = seen.try_emplace(b, static_cast<std::uint32_t>(nodes.size()));
      if (!inserted) continue;
      nodes.push_back(b);
      parent.push_back(static_cast<std::uint32_t>(head));
      if (related(piece_key(b), from_key)) {
        std::vector<std::string> path;
        for (std::uint32_t v = entry->second; v != UINT32_MAX; v = parent[v]) path.emplace_back(nodes[v]);
        std::reverse(path.begin(), path.end());
        return {std::move(path), true};
      }
    }
  }
  return {{}, false};
}

}  // namespace velkor::cycles
