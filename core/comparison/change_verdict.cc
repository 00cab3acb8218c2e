/*
 * Renders the outcome of comparing two states as text: a verdict with one count line for cycles
 * and one for rule violations, then details of what is new. The counts come from the sizes of the
 * diff's lists, and resolved issues appear only as numbers. The details are left out when the
 * change adds nothing.
 */
#include "core/comparison/change_verdict.h"

#include <vector>

#include "core/validation/report.h"
#include "core/validation/validator.h"

namespace velkor::comparison {

std::string render_count_line(std::string_view label, std::uint64_t unchanged, std::uint64_t fixed,
                              std::uint64_t added) {
  // Unchanged issues count on both sides, fixed ones only before and added ones only after. With 3
  // unchanged, 2 fixed and 1 added, the line ends in "5 → 4 (2 fixed, 1 new)".
  std::string line =
      "- " + std::string(label) + ": " + std::to_string(unchanged + fixed) + " → " + std::to_string(unchanged + added);
  // Returning here avoids an empty pair of brackets.
  if (fixed == 0 && added == 0) return line;
  std::vector<std::string> parts;
  if (fixed != 0) parts.push_back(std::to_string(fixed) + " fixed");
  if (added != 0) parts.push_back(std::to_string(added) + " new");
  line += " (";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) line += ", ";
    line += parts[i];
  }
  line += ")";
  return line;
}

std::string render_change_verdict(const validation::ValidationDiff& diff,
                                  const std::vector<cycles::SnarvelFixes>& new_snarvel_fixes) {
  std::string out = "\n## Verdict: ";
  out += validation::change_status_name(diff.summary.status);
  out += "\n\n";
  out += render_count_line("Circular dependencies", diff.unchanged_snarvels.size(), diff.resolved_snarvels.size(),
                           diff.new_snarvels.size());
  out += "\n";
  out += render_count_line("Rule violations", diff.unchanged_violations.size(), diff.resolved_violations.size(),
                           diff.new_violations.size());
  out += "\n";
  // A change that only fixes issues, or alters none, ends after the counts.
  if (diff.new_violations.empty() && diff.new_snarvels.empty()) return out;

  out += "\n## New issues from this change\n";
  if (!diff.new_violations.empty()) {
    out += "\n## Rules\n\n";
    // Only the new violations are listed, so the checked and allowed counts
    // of a whole snapshot do not apply.
    validation::render_rules_section(out, validation::RuleCheckResult{diff.new_violations, 0, 0});
  }
  if (!diff.new_snarvels.empty()) {
    out += "\n## Circular dependencies\n\n";
    validation::render_snarvel_section(out, diff.new_snarvels, new_snarvel_fixes, false);
  }
  return out;
}

}  // namespace velkor::comparison
