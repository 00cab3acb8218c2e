#pragma once
// Text rules for module paths ("pkg::net::client").
//
// A path splits into pieces at "::" from left to right without overlaps;
// empty pieces count ("" is one empty piece, "p::::x" is p, "", x). Paths
// compare as exact bytes except where a function says that '-' and '_' are
// treated alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velkor::cycles {

// The pieces of a path, as views into it.
std::vector<std::string_view> split_path_pieces(std::string_view path);

// Pieces minus one: "a" is 0, "a::b::c" is 2.
std::uint64_t path_piece_depth(std::string_view path);

// All pieces but the last, joined with "::"; none for a one-piece path.
std::optional<std::string_view> parent_path_view(std::string_view path);
std::optional<std::string> parent_module_path(std::string_view path);

// 0 for the package's own name, else pieces minus one.
std::uint64_t module_path_depth(std::string_view path, std::string_view package);

// True when `prefix` has no more pieces than `path` and every piece of it
// equals the path's piece at the same position, '-' and '_' alike:
//   ("a::b", "a") true, ("a::bc", "a::b") false, ("my-pkg::x", "my_pkg") true,
//   ("a", "") false (the empty prefix is one empty piece), ("", "") true.
bool module_path_has_prefix(std::string_view path, std::string_view prefix);

// Walks `path` up to its ancestors until it equals `target`, has at most
// `depth` + 1 pieces, or its parent is in `stop`. With depth 1, p::a::b
// becomes p::a; with the largest depth it stays as it is.
std::string lift_path_to_level(std::string_view path, std::string_view target, std::uint64_t depth,
                               const std::unordered_set<std::string>& stop);

// The first member (in byte order) that `path` equals or extends by "::":
// the shortest such prefix of the path, since a prefix sorts before every
// longer text. "p::a::x" lifts to member "p::a"; "p::ab" does not.
template <typename Set>
std::optional<std::string_view> lift_to_member(std::string_view path, const Set& members) {
  for (std::size_t i = path.find("::"); i != std::string_view::npos; i = path.find("::", i + 1)) {
    std::string_view head = path.substr(0, i);
    if (members.find(head) != members.end()) return head;
  }
  if (members.find(path) != members.end()) return path;
  return std::nullopt;
}

}  // namespace velkor::cycles
