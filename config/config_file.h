#pragma once
// The workspace configuration file: the records a velkor.yaml, velkor.json
// or velkor.toml holds once read, whatever its format.
//
// Every reader (JSON, YAML, TOML) fills these records and follows the same
// rules: keys match exactly (case counts), a key a record does not have is
// skipped, a known key given twice is refused, absent keys take the defaults
// written beside each field below, and absent required keys are refused in
// declaration order. The field order of each record is also the order a
// writer emits its keys and the order of the record's positional (array)
// form, so keep it when adding to a record. The keys of every record, and
// which of them are required, are written once, in config_schema.h, which
// all three readers walk.
//
// Readers and writers, one pair per format:
//   Result<ConfigFile, ConfigError> read_config_json(std::string_view text);  // json_form.h
//   Result<ConfigFile, ConfigError> read_config_yaml(std::string_view text);  // yaml_form.h
//   Result<ConfigFile, ConfigError> read_config_toml(std::string_view text);  // toml_form.h
//   std::string write_config_json(const ConfigFile&);                         // json_form.h
//   std::string write_config_yaml(const ConfigFile&);                         // yaml_form.h
//   std::string write_config_toml(const ConfigFile&);                         // toml_form.h
// Every text a writer produces reads back through the same format's reader
// into an equal ConfigFile. The records below live in `velkor` (every library
// uses them); ConfigError, the readers, writers and loaders in
// `velkor::config`.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// A module path as the file stores it: the names of nested blocks from the
// package inwards. The tool argument "billing::api" is {"billing", "api"};
// the file never holds the "::"-joined form.
using ModulePath = std::vector<std::string>;

// Written in the file as the key in the comment; required unless a default
// is named.
struct Layer {
  std::string name;                          // name (required)
  std::optional<std::string> description;    // description
  std::vector<ModulePath> workspace_paths;   // workspace_paths (default empty)

  bool operator==(const Layer&) const = default;
};

// One side of a rule: a layer by name, one block by path, both or neither;
// what that selects is the rule checker's business.
struct DependencySelector {
  std::optional<std::string> layer;          // layer
  std::optional<ModulePath> workspace_path;  // workspace_path

  bool operator==(const DependencySelector&) const = default;
};

// One allowed dependency.
struct DependencyRule {
  DependencySelector from;                   // from (required)
  DependencySelector to;                     // to (required)
  std::optional<std::string> description;    // description

  bool operator==(const DependencyRule&) const = default;
};

// A dependency that no import shows (a network call, a queue, ...).
struct DeclaredDependency {
  ModulePath from;                           // from (required)
  ModulePath to;                             // to (required)
  std::optional<std::string> via;            // via: the channel
  std::optional<std::string> description;    // description

  bool operator==(const DeclaredDependency&) const = default;
};

// How a saved view draws edges; all four flags are required.
struct DependencyGraphConfig {
  bool cross_packages = false;               // crossPackages
  bool local = false;                        // local
  bool deduplicate_edges = false;            // deduplicateEdges
  bool enable_edge_propagation = false;      // enableEdgePropagation

  bool operator==(const DependencyGraphConfig&) const = default;
};

struct ViewConfig {
  std::uint32_t depth = 0;                              // depth (required)
  std::vector<std::string> selected_packages;           // selectedPackages (default empty)
  std::optional<std::vector<ModulePath>> deselected_nodes;  // deselectedNodes
  std::optional<std::uint32_t> min_loc;                 // minLoc
  std::optional<std::uint32_t> max_loc;                 // maxLoc
  bool show_only_circular_deps = false;                 // showOnlyCircularDeps (default false)
  DependencyGraphConfig dependency_config;              // dependencyConfig (required)
  std::optional<std::vector<ModulePath>> expanded_nodes;    // expandedNodes

  bool operator==(const ViewConfig&) const = default;
};

struct SavedView {
  std::string name;                          // name (required); looked up ignoring ASCII case
  ViewConfig config;                         // config (required)

  bool operator==(const SavedView&) const = default;
};

struct NodeLayout {
  std::int32_t x = 0;                        // x (required)
  std::int32_t y = 0;                        // y (required)
  std::optional<std::int32_t> width;         // width
  std::optional<std::int32_t> height;        // height

  bool operator==(const NodeLayout&) const = default;
};

// Node positions by node id. Kept in an ordered map so that a write-back
// lists the nodes in ascending id order and never reshuffles the file.
struct EditorLayout {
  std::map<std::string, NodeLayout> nodes;   // nodes (default empty)

  bool operator==(const EditorLayout&) const = default;
};

// The layers, rules and layout that apply to one selection (a language, a
// module, or every language at once). Owns copies; changing it never changes
// the ConfigFile it came from.
struct EffectiveConfig {
  std::vector<Layer> layers;
  std::vector<DependencyRule> rules;
  std::optional<EditorLayout> layout;

  bool operator==(const EffectiveConfig&) const = default;
};

// One per-language section under `workspaces`.
struct WorkspaceConfig {
  std::vector<Layer> layers;                 // layers (default empty)
  std::vector<DependencyRule> rules;         // rules (default empty)
  std::optional<EditorLayout> layout;        // layout
  std::vector<SavedView> views;              // views (default empty)

  bool operator==(const WorkspaceConfig&) const = default;
};

// The whole file. Every key is optional: an empty document declares nothing.
struct ConfigFile {
  std::vector<Layer> layers;                       // layers
  std::vector<DependencyRule> rules;               // rules
  std::optional<EditorLayout> layout;              // layout
  std::vector<std::string> ignore_paths;           // ignore_paths
  std::vector<SavedView> views;                    // views
  std::vector<DeclaredDependency> dependencies;    // dependencies
  // Keyed by a language's configuration key ("rust", "javascript", ...).
  // Any key is read, held and written back; only the nine language keys
  // are ever looked up. Byte order.
  std::map<std::string, WorkspaceConfig> workspaces;  // workspaces

  bool operator==(const ConfigFile&) const = default;

  // Copies of the top-level layers, rules and layout.
  EffectiveConfig root_config() const;
  // Copies of the section under exactly `key`; empty when there is none.
  EffectiveConfig workspace_config(std::string_view key) const;
  // The top level followed by every section's layers and rules in key
  // order; the layout stays the top-level one.
  EffectiveConfig merged_config() const;
  // The views of the section under exactly `key`; empty when there is none.
  const std::vector<SavedView>& workspace_views(std::string_view key) const;
  std::vector<std::string> ignore_paths_copy() const { return ignore_paths; }
};

// The format of a configuration file, decided by its extension. Yaml is the
// format of a newly created file.
enum class ConfigFormat : std::uint8_t { Yaml = 0, Json = 1, Toml = 2 };

}  // namespace velkor
