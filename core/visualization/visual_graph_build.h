#pragma once
// Building the visual dependency graph of a workspace.
//
// Nodes: one per group root ("ws:" key), per package and per module that
// the options open, in tree order, each module before its children. A node
// at level n shows its children when n <= depth or its key is expanded; a
// group or a top package is level 1.
//
// Module keys: the parent key and the block name joined with "::", where a
// package's direct children have the package name as parent key. A block
// named "mod" is keyed "<package>::lib::mod" directly under the package and
// "<parent>::mod" further down. A key whose first two segments are equal
// (app::app::db) is also found under the alias without the repeat (app::db).
//
// Edges: one per reference of a shown module that points into the
// workspace and resolves to a node; then, as the options ask, propagated
// edges, merging (sorted by source, then target, renumbered), circle and
// violation marks, the circular-only filter, canonical package names in
// the qualified targets, and counts and weights.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/validation/shown_block.h"
#include "core/visualization/visual_graph.h"
#include "model/block_lookup.h"
#include "model/building_block.h"

namespace velkor::visualization {

// Module keys and their aliases -> node id.
using ModuleKeyMap = std::unordered_map<std::string, std::string>;

VisualGraph visual_graph_from_workspace(const std::vector<BuildingBlock>& workspace,
                                        const VisualGraphOptions& options);

// The build, then the view tree's hidden blocks removed (hide_view_blocks).
VisualGraph visual_graph_for_view(const std::vector<BuildingBlock>& workspace, const VisualGraphOptions& options,
                                  const std::vector<validation::ShownBuildingBlock>& view_tree);

std::string module_key(std::string_view block_name, std::string_view package, std::string_view parent_key);
std::string module_key_alias(std::string_view key);

// Whether a module at `level` with `key` shows its children. Besides the
// depth and an expanded key, a key of two equal segments (core::core) opens
// with an expanded entry of one segment that is a proper text prefix of it.
bool module_children_shown(std::uint64_t level, std::uint64_t depth, std::string_view key,
                           const std::set<std::string>& expanded);

// Appends the module nodes of `blocks` (the children of the node
// `parent_id` at level - 1) and records their keys.
void add_module_nodes(const std::vector<BuildingBlock>& blocks, std::string_view parent_id, std::uint64_t level,
                      std::string_view package, std::string_view parent_key, const VisualGraphOptions& options,
                      IdCounter& ids, ModuleKeyMap& keys, std::vector<Node>& nodes);

// Appends one edge per kept reference of the shown modules of `blocks`.
void add_module_edges(const std::vector<BuildingBlock>& blocks, std::uint64_t level, std::string_view package,
                      std::string_view parent_key, const ModuleKeyMap& keys, const VisualGraphOptions& options,
                      const ModulePathSet& packages, std::vector<Edge>& edges, IdCounter& ids);

// The node a reference points at: the first of its candidate keys that has
// a node. The candidates try the package as written, with '_' as '-' (A)
// and with '-' as '_' (B), with and without a "lib" root module:
//   same package, no module path:  F::s
//   other package, no module path: A::s, B::s, A::lib::s, B::lib::s, A::lib,
//                                  B::lib, A::A::s, B::B::s, A::A, B::B, F::s
//   with module path t:            A::t, B::t, A::lib::t, B::lib::t, A::A::t,
//                                  B::B::t, then for each head P of t's
//                                  segments, t itself first: A::lib::P,
//                                  B::lib::P, A::P, B::P; then A::lib, B::lib,
//                                  F::t::s
// External references point nowhere.
std::optional<std::string> resolve_reference_target(const DependencyReference& reference, const ModuleKeyMap& keys,
                                                    std::string_view package, const ModulePathSet& packages);

}  // namespace velkor::visualization
