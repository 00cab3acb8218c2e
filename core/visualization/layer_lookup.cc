/*
 * Finds the configured layer that a module path lies in, assigns the nodes of a graph to layers,
 * and turns the assignments into JSON and back. Lookups split the path at "::" and go through the
 * layers in their configured order, so the first match decides. assign_layers uses that lookup for
 * each node and keeps the statistics alongside. The writer and the Reader share their key names
 * only by spelling, so a renamed key must change in both.
 */
#include "core/visualization/layer_lookup.h"

#include <nlohmann/json.hpp>

#include "core/validation/validator.h"
#include "core/visualization/visual_graph.h"
#include "model/text_split.h"

namespace velkor::visualization {

// Package names are written with '-' in one manifest and '_' in another;
// the layers match both, as the rule checker does.
ModulePath module_path_segments(std::string_view module_path) {
  // Splitting lets the matching compare segments rather than raw text: app::io::read becomes app,
  // io, read.
  ModulePath segments;
  for (std::string_view piece : collect_split_segments(module_path, "::")) segments.emplace_back(piece);
  return segments;
}

// An empty workspace path matches nothing. Without the first test it could act as a prefix of any
// path and claim modules that no one assigned to the layer.
bool workspace_path_matches(const ModulePath& segments, const ModulePath& workspace_path) {
  return !workspace_path.empty() && validation::path_has_selector_prefix(segments, workspace_path);
}

// The first match wins, not the longest: if a layer with app comes before one with app::io, the
// module app::io::read goes to the former. The pointer leads into the caller's layers and is null
// when none matches.
const Layer* find_layer_for_module(std::string_view module_path, std::span<const Layer> layers) {
  const ModulePath segments = module_path_segments(module_path);
  for (const Layer& layer : layers) {
    for (const ModulePath& workspace_path : layer.workspace_paths) {
      if (workspace_path_matches(segments, workspace_path)) return &layer;
    }
  }
  return nullptr;
}

std::optional<std::string> layer_name_for_module(std::string_view module_path, std::span<const Layer> layers) {
  const Layer* layer = find_layer_for_module(module_path, layers);
  if (layer == nullptr) return std::nullopt;
  return layer->name;
}

// Gives the answer of layer_name_for_module, worked out on a copy of the layers. The name is
// returned by value, so it outlives that copy.
std::optional<std::string> layer_name_from_layers(std::string_view module_path, std::span<const Layer> layers) {
  const std::vector<Layer> copy(layers.begin(), layers.end());
  return layer_name_for_module(module_path, copy);
}

// The reverse of the lookup: whether some layer path lies strictly below the module. With the
// layer path app::io, app gives true, while app::io itself gives false because the layer path must
// have more segments.
bool module_contains_layer_path(std::string_view module_path, std::span<const Layer> layers) {
  const ModulePath segments = module_path_segments(module_path);
  for (const Layer& layer : layers) {
    for (const ModulePath& workspace_path : layer.workspace_paths) {
      if (workspace_path.size() > segments.size() && validation::path_has_selector_prefix(workspace_path, segments)) {
        return true;
      }
    }
  }
  return false;
}

LayerAssignments assign_layers(std::span<const Layer> layers, const VisualGraph& graph) {
  LayerAssignments out;
  // Every configured layer is counted from 0, so a layer no node lies in
  // still shows in the statistics.
  for (const Layer& layer : layers) {
    out.layer_names.push_back(layer.name);
    // A layer without a description gets no entry here, rather than an empty text.
    if (layer.description) out.layer_descriptions[layer.name] = *layer.description;
    out.stats.layer_counts[layer.name] = 0;
  }
  for (const Node& node : graph.nodes) {
    const std::string& key = node.data.path ? *node.data.path : node.data.label;
    const Layer* layer = find_layer_for_module(key, layers);
    // The key is stored as the module path even when it is really the label. Nodes without a layer
    // get an entry too, with both optional fields left empty.
    NodeLayerAssignment assignment{node.data.id, key, std::nullopt, std::nullopt};
    if (layer == nullptr) {
      ++out.stats.unassigned_nodes;
    } else {
      assignment.layer = layer->name;
      assignment.layer_description = layer->description;
      ++out.stats.assigned_nodes;
      ++out.stats.layer_counts[layer->name];
    }
    // Keyed by node id, so a repeated id keeps the last assignment, although the counters above
    // have counted each node.
    out.assignments.insert_or_assign(node.data.id, std::move(assignment));
  }
  // Equals assigned plus unassigned, since each turn of the loop raises exactly one of the two.
  out.stats.total_nodes = graph.nodes.size();
  return out;
}

// ---- JSON form -------------------------------------------------------------

using Json = nlohmann::ordered_json;

// Writes a missing text as null; the Reader's optional() turns null back into no value.
static Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

static Json assignment_json(const NodeLayerAssignment& a) {
  Json j = Json::object();
  j["node_id"] = a.node_id;
  j["module_path"] = a.module_path;
  j["layer"] = optional_text(a.layer);
  j["layer_description"] = optional_text(a.layer_description);
  return j;
}

// The ordered JSON type keeps keys in the order in which they are set here. The maps are created
// as objects before their loops run, so an empty one is written as {}; otherwise its key would be
// missing and the reader would refuse the text.
std::string layer_assignments_to_json(const LayerAssignments& assignments) {
  Json stats = Json::object();
  stats["layer_counts"] = Json::object();
  for (const auto& [name, count] : assignments.stats.layer_counts) stats["layer_counts"][name] = count;
  stats["total_nodes"] = assignments.stats.total_nodes;
  stats["assigned_nodes"] = assignments.stats.assigned_nodes;
  stats["unassigned_nodes"] = assignments.stats.unassigned_nodes;

  Json j = Json::object();
  j["layer_names"] = assignments.layer_names;
  j["assignments"] = Json::object();
  for (const auto& [id, a] : assignments.assignments) j["assignments"][id] = assignment_json(a);
  j["layer_descriptions"] = Json::object();
  for (const auto& [name, text] : assignments.layer_descriptions) j["layer_descriptions"][name] = text;
  j["stats"] = std::move(stats);
  // Gives compact text without line breaks. The library throws here if a string is not valid
  // UTF-8.
  return j.dump();
}

// The reader: every failure is a text in the words a serde reader uses,
// "invalid type: <kind>, expected <what>" and "missing field `<name>`".
namespace {

// Signed and unsigned numbers both end in the default case and are called "integer".
std::string kind_word(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::number_float:
      return "floating point";
    default:
      return "integer";
  }
}

// Each reading method returns false after recording an error and true otherwise. Output may be
// half filled after a failure, so it is to be used only on success.
struct Reader {
  std::optional<std::string> error;

  bool fail(std::string text) {
    // The first error is kept; a later one cannot replace it.
    if (!error) error = std::move(text);
    return false;
  }
  bool expect(const Json& j, bool ok, std::string_view what) {
    if (ok) return true;
    // The number 3 in place of a text gives "invalid type: integer, expected a string".
    return fail("invalid type: " + kind_word(j) + ", expected " + std::string(what));
  }
  // Returns a pointer into the parsed document, or null with the error already set, so callers
  // need only pass the failure on.
  const Json* field(const Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) {
      fail(std::string("missing field `") + name + "`");
      return nullptr;
    }
    return &*it;
  }
  bool text(const Json& j, std::string& out) {
    if (!expect(j, j.is_string(), "a string")) return false;
    out = j.get<std::string>();
    return true;
  }
  // A missing key and a null both succeed and leave the output as it was; a value of another type
  // is an error.
  bool optional(const Json& object, const char* name, std::optional<std::string>& out) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return true;
    std::string value;
    if (!text(*it, value)) return false;
    out = std::move(value);
    return true;
  }
  bool count(const Json& j, std::uint64_t& out) {
    // The parser stores whole numbers from 0 up as unsigned. So -1 is refused as an integer and
    // 2.0 as a floating point number, and so is a whole number too large for 64 bits, which the
    // parser turns into a float.
    if (!expect(j, j.is_number_unsigned(), "u64")) return false;
    out = j.get<std::uint64_t>();
    return true;
  }
  bool count_field(const Json& object, const char* name, std::uint64_t& out) {
    const Json* j = field(object, name);
    return j != nullptr && count(*j, out);
  }

  // Fields are checked in a fixed order, which decides which error is reported when several are
  // wrong. Keys not asked for are ignored.
  bool assignment(const Json& j, NodeLayerAssignment& out) {
    if (!expect(j, j.is_object(), "struct NodeLayerAssignment")) return false;
    const Json* id = field(j, "node_id");
    if (id == nullptr || !text(*id, out.node_id)) return false;
    const Json* path = field(j, "module_path");
    if (path == nullptr || !text(*path, out.module_path)) return false;
    return optional(j, "layer", out.layer) && optional(j, "layer_description", out.layer_description);
  }

  bool stats(const Json& j, LayerStats& out) {
    if (!expect(j, j.is_object(), "struct LayerStats")) return false;
    const Json* counts = field(j, "layer_counts");
    if (counts == nullptr || !expect(*counts, counts->is_object(), "a map")) return false;
    for (auto it = counts->begin(); it != counts->end(); ++it) {
      // The subscript creates the entry before its value is checked, so a refused count leaves a
      // zero entry behind.
      if (!count(it.value(), out.layer_counts[it.key()])) return false;
    }
    // The totals are taken as written and not compared with the layer counts.
    return count_field(j, "total_nodes", out.total_nodes) && count_field(j, "assigned_nodes", out.assigned_nodes) &&
           count_field(j, "unassigned_nodes", out.unassigned_nodes);
  }

  // All five keys must be present, even when their lists or maps are empty.
  bool assignments(const Json& j, LayerAssignments& out) {
    if (!expect(j, j.is_object(), "struct LayerAssignments")) return false;
    const Json* names = field(j, "layer_names");
    if (names == nullptr || !expect(*names, names->is_array(), "a sequence")) return false;
    for (const Json& name : *names) {
      // The new element is added first and then filled in place, so a failure leaves an empty name
      // at the end.
      if (!text(name, out.layer_names.emplace_back())) return false;
    }
    const Json* entries = field(j, "assignments");
    if (entries == nullptr || !expect(*entries, entries->is_object(), "a map")) return false;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
      // The entry is filed under its JSON key; the node_id inside is read but not compared with
      // it.
      if (!assignment(it.value(), out.assignments[it.key()])) return false;
    }
    const Json* descriptions = field(j, "layer_descriptions");
    if (descriptions == nullptr || !expect(*descriptions, descriptions->is_object(), "a map")) return false;
    for (auto it = descriptions->begin(); it != descriptions->end(); ++it) {
      if (!text(it.value(), out.layer_descriptions[it.key()])) return false;
    }
    const Json* s = field(j, "stats");
    return s != nullptr && stats(*s, out.stats);
  }
};

}  // namespace

// Malformed text and well-formed JSON of the wrong shape both come back as an error text: the
// first in the parser's words, the second in the Reader's.
Result<LayerAssignments> layer_assignments_from_json(std::string_view text) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return Err(std::string(e.what()));
  }
  Reader reader;
  LayerAssignments out;
  // Every false from the Reader comes with an error set, which is what allows the dereference. The
  // half-filled output is dropped here.
  if (!reader.assignments(j, out)) return Err(*reader.error);
  return out;
}

}  // namespace velkor::visualization
