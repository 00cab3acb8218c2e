#pragma once
// The verdict on a whole change: what it did to the workspace's structure,
// and which rule violations and snarvels it adds, removes or leaves.
//
//   ## Verdict: mixed
//
//   - Circular dependencies: 1 → 0 (1 fixed)
//   - Rule violations: 2 → 3 (1 new)
//
//   ## New issues from this change
//   ## Rules
//   ...
//
// The verdict word comes from the two validated snapshots (clean, worse,
// better, unchanged, mixed); the count lines read "before → after" with
// the fixed and new counts in brackets.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/comparison/workspace_diff.h"
#include "core/cycles/snarvel_fixes.h"
#include "core/validation/snapshot_diff.h"

namespace velkor::comparison {

struct ChangeValidation {
  WorkspaceDiff structure;
  // Each snapshot judged by its own configuration.
  validation::ValidationDiff validation;
  // Both snapshots judged by the after snapshot's configuration; an equal
  // copy of `validation` when both share one configuration.
  validation::ValidationDiff validation_current_rules;

  bool operator==(const ChangeValidation&) const = default;
};

// "- {label}: {b} → {a}" with b = unchanged + fixed and a = unchanged + new,
// then " ({fixed} fixed, {new} new)" leaving out the zero parts, or nothing
// when both are 0. No line feed.
std::string render_count_line(std::string_view label, std::uint64_t unchanged, std::uint64_t fixed,
                              std::uint64_t added);

// The verdict, the two count lines, and the new violations and snarvels in
// the sections of the validation report; `new_snarvel_fixes` holds one
// entry per new snarvel.
std::string render_change_verdict(const validation::ValidationDiff& diff,
                                  const std::vector<cycles::SnarvelFixes>& new_snarvel_fixes);

}  // namespace velkor::comparison
