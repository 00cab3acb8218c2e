#pragma once
// Which configured layer a module path belongs to, and the layer of every
// node of a visual graph.
//
// A workspace path of a layer covers its own module path and everything
// below it, segment by segment, '-' read as '_': the path [apps, web] covers
// apps::web and apps::web::api, but neither apps::webhooks nor apps. Layers
// are tried in configuration order and the first one that covers the path
// wins. An empty workspace path covers nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "model/result.h"

namespace velkor::visualization {

struct VisualGraph;  // core/visualization/visual_graph.h

struct NodeLayerAssignment {
  std::string node_id;
  std::string module_path;  // the node's path, or its label without one
  std::optional<std::string> layer;
  std::optional<std::string> layer_description;

  bool operator==(const NodeLayerAssignment&) const = default;
};

struct LayerStats {
  std::map<std::string, std::uint64_t> layer_counts;  // every configured layer, from 0
  std::uint64_t total_nodes = 0;
  std::uint64_t assigned_nodes = 0;
  std::uint64_t unassigned_nodes = 0;

  bool operator==(const LayerStats&) const = default;
};

struct LayerAssignments {
  std::vector<std::string> layer_names;                      // configuration order
  std::map<std::string, NodeLayerAssignment> assignments;    // by node id
  std::map<std::string, std::string> layer_descriptions;     // layers that have one
  LayerStats stats;

  bool operator==(const LayerAssignments&) const = default;
};

// The "::" pieces of a module path, empty ones kept.
ModulePath module_path_segments(std::string_view module_path);

// Whether `workspace_path` is a non-empty segment prefix of `segments`,
// '-' and '_' alike.
bool workspace_path_matches(const ModulePath& segments, const ModulePath& workspace_path);

// The first layer that covers the "::"-joined path (empty segments count),
// or null. The pointer points into `layers`.
const Layer* find_layer_for_module(std::string_view module_path, std::span<const Layer> layers);

std::optional<std::string> layer_name_for_module(std::string_view module_path, std::span<const Layer> layers);

// The same answer from a copy of the layers.
std::optional<std::string> layer_name_from_layers(std::string_view module_path, std::span<const Layer> layers);

// Whether the path lies strictly above some layer's workspace path: that
// path has more segments and starts with all of the module path's.
bool module_contains_layer_path(std::string_view module_path, std::span<const Layer> layers);

// Every node's layer, looked up by its path (or label), and the counts.
LayerAssignments assign_layers(std::span<const Layer> layers, const VisualGraph& graph);

// The JSON form of the records, with the field names above in snake_case.
// A value of the wrong shape fails with serde-like texts such as
// "invalid type: string, expected struct LayerAssignments".
std::string layer_assignments_to_json(const LayerAssignments& assignments);
Result<LayerAssignments> layer_assignments_from_json(std::string_view text);

}  // namespace velkor::visualization
