/*
 * Builds the Markdown by appending to one string. A refusal yields a single sentence and ends
 * there; a suggestion yields layers with their evidence, rules, any cycles and a closing note.
 * Text taken from the outcome is escaped on its way in.
 */
#include "core/architecture/suggested_layers.h"

#include "core/architecture/name_indexes.h"
#include "model/escaping.h"

namespace velkor::architecture {

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string render_suggested_layers(const InferenceOutcome& outcome) {
  std::string out = "# Suggested layers\n\n";
  if (const LayerRefusal* refusal = std::get_if<LayerRefusal>(&outcome)) {
    out += "Not enough structure to suggest layers: " + escape_control_characters(refusal->reason) + "\n";
    return out;
  }
  // The refusal has returned by now; std::get would throw on any alternative but a suggestion.
  const LayerSuggestion& suggestion = std::get<LayerSuggestion>(outcome);
  if (suggestion.config_declares_layers) {
    out += "Warning: the config already declares layers — applying this suggestion replaces them.\n\n";
  }

  out += "## Layers (top → bottom)\n\n";
  const auto rows = str_map_from_iter_suggest(suggestion.evidence);
  for (const Layer& layer : suggestion.layers) {
    out += "- **" + escape_control_characters(layer.name) + "**\n";
    for (const ModulePath& segments : layer.workspace_paths) {
      // The lookup needs the unescaped name: {"P", "web"} is searched as "P::web". The escaped
      // form is for output only, and a name with control characters would miss its row if it were
      // used as the key.
      const std::string name = join(segments, "::");
      const std::string path = escape_control_characters(name);
      auto row = rows.find(name);
      // A path without evidence is still listed, just without figures.
      if (row == rows.end()) {
        out += "  - " + path + "\n";
        continue;
      }
      const UnitEvidence& evidence = *row->second;
      out += "  - " + path + " (fan-in " + std::to_string(evidence.fan_in) + ", fan-out " +
             std::to_string(evidence.fan_out);
      // An unknown count is left out rather than shown as 0: "(fan-in 2, fan-out 1, 900 LOC)"
      // against "(fan-in 0, fan-out 2)".
      if (evidence.line_count) out += ", " + std::to_string(*evidence.line_count) + " LOC";
      out += ")\n";
    }
  }

  out += "\n## Implied rules (observed dependencies only)\n\n";
  for (const DependencyRule& rule : suggestion.rules) {
    // A rule without a description leaves no line here.
    if (rule.description) out += "- " + escape_control_characters(*rule.description) + "\n";
  }

  if (!suggestion.shared_layer_groups.empty()) {
    out += "\n## Cycles sharing a layer\n\n";
    for (const std::vector<std::string>& group : suggestion.shared_layer_groups) {
      out += "- " + escape_control_characters(join(group, " ↔ ")) +
             " — mutually dependent, placed in one layer. Unsnarvel first (`check-circles`).\n";
    }
  }

  out +=
      "\n## Apply\n\n"
      "The `--format json` output contains ready-to-use `layers` and `rules` for `velkor.json` (apply via "
      "`write-config` or accept in the desktop app). Derived from the actual dependency graph, this layering "
      "validates without violations.\n";
  return out;
}

}  // namespace velkor::architecture
