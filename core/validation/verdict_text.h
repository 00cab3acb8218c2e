#pragma once
// The Markdown sections of the preflight answers: the rule verdict, the
// cycle check and the placement report. Each builds a fresh text from its
// arguments; `from`, `to` and `node` are printed as the caller wants them
// shown.

#include <string>
#include <string_view>
#include <vector>

#include "core/cycles/snarvel.h"
#include "core/validation/validator.h"

namespace velkor::validation {

// The texts below show the endpoints, steps and layers with their control
// characters escaped; the explanation of a verdict is escaped where it is
// written (check_dependency_rule) and copied as it is.

// "## Allowed: a → b\n\n{explanation}\n" (or "Denied").
std::string render_rule_verdict(const DependencyVerdict& verdict, std::string_view from, std::string_view to);

// "## Would create a cycle: a → b\n\nAdding this edge closes the loop:\na → b → c → a\n"
// or "## No cycle: a → b is safe to add\n\n..." when the edge closes none.
std::string render_cycle_check(const cycles::CycleVerdict& verdict, std::string_view from, std::string_view to);

// "## Placement: {node}\n\n- Layer: ...\n" and the two titled lists.
std::string render_placement_report(const LayerPlacement& placement, std::string_view node);

// "- {title}: nothing\n", or "- {title}:\n" and one "  - {endpoint} ({rule})\n"
// per entry. The block context prints the same lists.
std::string render_placement_list(std::string_view title, const std::vector<PlacementEntry>& entries);

}  // namespace velkor::validation
