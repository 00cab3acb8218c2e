#pragma once
// The visual dependency graph: a plain value for an interactive viewer.
//
// Vocabulary:
//   node      one shown group, package, module or layer; nodes nest through
//             `parent` ids and form a forest.
//   node key  what a node stands for: "ws:" and the group name for a group,
//             the package name for a package, the module key for a module
//             ("app::net::client"); stored in NodeData::path.
//   edge      one dependency between two nodes with the references behind it
//             (DependencyDetails), possibly lifted to visible ancestors
//             (`propagated`) and marked as circular or rule-breaking.
//
// Ids are "node_" and "edge_" followed by a per-build counter that is
// incremented before use, so the first node is node_1. The order of both
// lists is part of the result: it follows the block tree and the reference
// lists, and merged edges are sorted by source, then target.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "core/cycles/snarvel.h"
#include "core/validation/violation.h"
#include "model/block_lookup.h"
#include "model/building_block.h"

namespace velkor::visualization {

// A fixed number per kind of node, not a name: 0 a group, 1 a package, 2 a
// module, 3 to 5 the other block kinds (kinds 3 and 5 swap), 6 a layer.
using NodeType = std::uint8_t;
inline constexpr NodeType kGroupNodeType = 0;
inline constexpr NodeType kLayerNodeType = 6;

// Block kind 1, 2, 3, 4, 5 -> node type 1, 2, 5, 4, 3; kind 0 -> 0. Kinds no
// scanner writes keep their own number.
NodeType node_type_for_kind(BuildingBlockKind kind);

struct NodeData {
  std::optional<std::uint64_t> lines_of_code;  // the block's count; absent on layer nodes
  std::string id;
  std::string label;                   // module names show "::" as "."
  std::optional<std::string> parent;   // id of the enclosing node
  std::optional<std::string> path;     // the node key
  std::optional<std::string> layer;    // set by layer grouping only
  std::optional<std::string> file_path;  // the block's path when not empty
  std::optional<bool> collapsed;       // present (true) when children exist but are not shown
  std::optional<bool> expanded;        // present (true) when the key is in expandedNodes
  NodeType node_type = kGroupNodeType;

  bool operator==(const NodeData&) const = default;
};

struct Node {
  NodeData data;
  std::optional<std::string> classes;  // "workspace", "package", "module" or "layer"

  bool operator==(const Node&) const = default;
};

// One reference behind an edge.
struct DependencyDetails {
  std::string from_module;       // the source path without its package segment
  std::string to_module;         // the middle segments of qualified_target, or "root"
  std::string imported_name;     // the reference's symbol
  std::string reference_kind;    // "local" or "cross-package"
  std::string qualified_target;  // target::[module_path::]symbol
  std::optional<SourceLocation> location;
  bool declared = false;         // added from a declaration in the configuration

  bool operator==(const DependencyDetails&) const = default;
};

struct EdgeData {
  std::string id;
  std::string source;
  std::string target;
  std::vector<DependencyDetails> dependencies;  // in the order they were added
  std::uint64_t count = 1;
  float weight = 1.0f;
  bool propagated = false;
  bool circular = false;
  bool violation = false;
  bool allowed_by_rule = false;

  bool operator==(const EdgeData&) const = default;
};

struct Edge {
  EdgeData data;
  std::optional<std::string> classes;  // "module-dependency", "propagated-dependency", ...

  bool operator==(const Edge&) const = default;
};

struct VisualGraph {
  std::vector<Node> nodes;
  std::vector<Edge> edges;

  bool operator==(const VisualGraph&) const = default;
};

// What one build shows and marks. The two lists are borrowed: they must
// outlive the build.
struct VisualGraphOptions {
  std::span<const cycles::CircularDependency> circular_dependencies;
  std::span<const validation::RuleViolation> rule_violations;
  std::uint64_t depth = 0;               // levels opened; a group or top package is level 1
  std::set<std::string> expanded_nodes;  // node keys opened regardless of depth
  DependencyGraphConfig dependency_config;
  bool show_only_circular_deps = false;
  bool highlight_circular = false;
  bool highlight_violations = false;
};

// "local", "cross-package" or "external", by the reference's class.
std::string_view edge_type_word(ReferenceClass reference_class);

// Hands out "<prefix>1", "<prefix>2", ...: the counter is incremented before
// it is formatted. One build owns one for nodes and one for edges; edge
// propagation draws from the build's edge counter.
class IdCounter {
 public:
  explicit IdCounter(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string next();

 private:
  std::string prefix_;
  std::uint32_t value_ = 0;
};

// The details of one reference from the module at `from_path` (whose first
// segment is its package), with its to_module given: what module edges and
// propagated edges share.
DependencyDetails make_dependency_details(std::string_view from_path, std::string to_module,
                                          const DependencyReference& reference, ReferenceClass reference_class);

// A path without its first "::" segment; the path itself when it has one.
//   "app::net::client" -> "net::client", "app" -> "app"
std::string drop_first_segment(std::string_view path);

// The segments between the first and the last: "a::b::c::d" -> "b::c",
// "a::b" -> "", "a" -> "root".
std::string middle_segments(std::string_view path);

// Whether a location's evidence marks a declared dependency: it begins with
// "declared: ".
bool is_declared_location(const std::optional<SourceLocation>& location);

}  // namespace velkor::visualization
