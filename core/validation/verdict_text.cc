#include "core/validation/verdict_text.h"

#include "model/escaping.h"

namespace velkor::validation {

// The endpoints, loop steps, layers and rule texts below name modules and
// layers of the workspace or come from the arguments; each is shown with its
// control characters escaped, so it keeps to the line it stands on.

std::string render_rule_verdict(const DependencyVerdict& verdict, std::string_view from, std::string_view to) {
  std::string text = "## ";
  text += verdict.allowed ? "Allowed" : "Denied";
  text += ": ";
  text += escape_control_characters(from);
  text += " → ";
  text += escape_control_characters(to);
  text += "\n\n";
  text += verdict.explanation;
  text += "\n";
  return text;
}

std::string render_cycle_check(const cycles::CycleVerdict& verdict, std::string_view from, std::string_view to) {
  std::string text;
  if (verdict.closes_loop) {
    // A dependency the workspace already has lies on a loop that exists:
    // it is not the edge that would create it.
    text += verdict.already_exists ? "## Already in a cycle: " : "## Would create a cycle: ";
    text += escape_control_characters(from);
    text += " → ";
    text += escape_control_characters(to);
    text += verdict.already_exists ? "\n\nThis dependency exists already and lies on the loop:\n"
                                   : "\n\nAdding this edge closes the loop:\n";
    text += escape_control_characters(from);
    for (const std::string& step : verdict.path) {
      text += " → ";
      text += escape_control_characters(step);
    }
    text += "\n";
    return text;
  }
  text += "## No cycle: ";
  text += escape_control_characters(from);
  text += " → ";
  text += escape_control_characters(to);
  text += " is safe to add\n\n`";
  text += escape_control_characters(from);
  text += "` is not reachable from `";
  text += escape_control_characters(to);
  text += "`, so this dependency would not close a loop.\n";
  return text;
}

std::string render_placement_list(std::string_view title, const std::vector<PlacementEntry>& entries) {
  std::string text = "- ";
  text += title;
  if (entries.empty()) {
    text += ": nothing\n";
    return text;
  }
  text += ":\n";
  for (const PlacementEntry& entry : entries) {
    text += "  - " + escape_control_characters(entry.endpoint) + " (" + escape_control_characters(entry.rule) + ")\n";
  }
  return text;
}

std::string render_placement_report(const LayerPlacement& placement, std::string_view node) {
  std::string text = "## Placement: ";
  text += escape_control_characters(node);
  text += "\n\n";
  if (placement.layer) {
    text += "- Layer: " + escape_control_characters(*placement.layer) + "\n";
  } else {
    text += "- Layer: none (not in any declared layer)\n";
  }
  text += render_placement_list("May depend on", placement.may_depend_on);
  text += render_placement_list("May be depended on by", placement.may_be_depended_on_by);
  return text;
}

}  // namespace velkor::validation
