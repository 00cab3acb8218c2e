/*
 * Works out pieces, depth, parents and prefixes of module paths by scanning for "::" from the
 * left. Splitting, depth and parent all resume two characters past a separator, so they agree on
 * the pieces even in a run of colons. Lifting climbs by repeated parent steps.
 */
#include "core/cycles/module_path.h"

#include "model/block_lookup.h"

namespace velkor::cycles {

std::vector<std::string_view> split_path_pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = path.find("::"); i != std::string_view::npos; i = path.find("::", start)) {
    pieces.push_back(path.substr(start, i - start));
    start = i + 2;
  }
  // The text after the last separator is a piece even when empty, so the result has at least one:
  // "a::" gives "a" and "".
  pieces.push_back(path.substr(start));
  return pieces;
}

std::uint64_t path_piece_depth(std::string_view path) {
  std::uint64_t depth = 0;
  for (std::size_t i = path.find("::"); i != std::string_view::npos; i = path.find("::", i + 2)) ++depth;
  return depth;
}

std::optional<std::string_view> parent_path_view(std::string_view path) {
  // The start of the last separator that the left-to-right split finds.
  std::size_t last = std::string_view::npos;
  // Searching from the right would differ in a run of colons: for "a:::b" it would leave "a:",
  // while this scan leaves "a".
  for (std::size_t i = path.find("::"); i != std::string_view::npos; i = path.find("::", i + 2)) last = i;
  if (last == std::string_view::npos) return std::nullopt;
  return path.substr(0, last);
}

std::optional<std::string> parent_module_path(std::string_view path) {
  std::optional<std::string_view> parent = parent_path_view(path);
  if (!parent) return std::nullopt;
  return std::string(*parent);
}

std::uint64_t module_path_depth(std::string_view path, std::string_view package) {
  if (path == package) return 0;
  return path_piece_depth(path);
}

bool module_path_has_prefix(std::string_view path, std::string_view prefix) {
  std::vector<std::string_view> path_pieces = split_path_pieces(path);
  std::vector<std::string_view> prefix_pieces = split_path_pieces(prefix);
  if (prefix_pieces.size() > path_pieces.size()) return false;
  for (std::size_t i = 0; i < prefix_pieces.size(); ++i) {
    if (!equal_underscore_form(path_pieces[i], prefix_pieces[i])) return false;
  }
  return true;
}

std::string lift_path_to_level(std::string_view path, std::string_view target, std::uint64_t depth,
                               const std::unordered_set<std::string>& stop) {
  std::string_view cur = path;
  while (true) {
    if (cur == target) break;
    if (path_piece_depth(cur) <= depth) break;
    std::optional<std::string_view> parent = parent_path_view(cur);
    if (!parent) break;
    // The parent is tested before the step, so the result stays just below the stopping ancestor:
    // with depth 0 and p in stop, p::a::b lifts to p::a.
    if (!stop.empty() && stop.count(std::string(*parent)) != 0) break;
    cur = *parent;
  }
  return std::string(cur);
}

}  // namespace velkor::cycles
