#pragma once
// Comparing two scans of one workspace.
//
// A comparison merges a before snapshot and an after snapshot into one tree
// (the union of both) and records, for every package and module and for
// every dependency edge, whether it exists only before, only after, or in
// both:
//   block key  the module path as the comparison walks the tree: "pkg",
//              "pkg::a", "pkg::a::b". Grouping blocks (kind Group) carry
//              their parent's key and get no entry of their own.
//   edge key   the key of the block that holds the reference, "=>", and the
//              reference target: "web::api=>core::db::Pool".
// Blocks match by their exact name at each level; a reference target spells
// a package the way the after snapshot does ('-' and '_' read alike).
//
// The status maps are ordered by key, so everything that reads them sees the
// same order on every run.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"

namespace velkor::comparison {

enum class DiffStatus : std::uint8_t {
  New = 0,      // only in the after snapshot
  Removed = 1,  // only in the before snapshot
  InBoth = 2,
};

// "new" or "removed"; InBoth is never printed and gives "".
std::string_view diff_status_word(DiffStatus status);

struct WorkspaceDiff {
  // The merged package blocks of both snapshots (the grouping blocks above
  // the packages are not part of it).
  std::vector<BuildingBlock> blocks;
  std::map<std::string, DiffStatus> block_status;
  std::map<std::string, DiffStatus> edge_status;

  bool operator==(const WorkspaceDiff&) const = default;
};

// Package name with every '-' read as '_' -> the name as spelled.
using PackageNameMap = std::map<std::string, std::string>;

// `before` is always the first argument.
WorkspaceDiff diff_workspaces(const std::vector<BuildingBlock>& before, const std::vector<BuildingBlock>& after);

// The reference's target as an edge key ends: the package as the name map
// spells it when the whole target names a package (after '-' -> '_'), else
// the target as written; then "::" and the module path when there is one.
//   my_pkg with {my_pkg: my-pkg} and module util::io -> "my-pkg::util::io"
std::string lookup_by_normalized_name(const DependencyReference& reference, const PackageNameMap& names);

// Whether any block or edge is New or Removed.
bool has_structural_changes(const WorkspaceDiff& diff);
// Whether any block or edge is New.
bool has_new_entries(const WorkspaceDiff& diff);

// The comparison narrowed to the packages that the change touches (a
// changed block inside them, or a changed edge from or to them) and the
// packages directly linked to those by an edge of either snapshot. The
// status maps are copied whole.
WorkspaceDiff changed_packages_view(const WorkspaceDiff& diff);

// The first "::" segment of a key: "pkg::a::b" -> "pkg".
std::string_view first_segment(std::string_view key);

}  // namespace velkor::comparison
