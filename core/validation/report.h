#pragma once
// The Markdown of the validation tools: the rules section (rule violations
// grouped by disallowed edge) and the snarvel section (each circular
// dependency with its priority, representative loop, rule-breaking edges,
// ranked cuts and symbols to move), and the five documents built of them.
//
// The renderers only format, count and group values that are already
// computed and ranked (the cuts and symbol moves of each snarvel come in as
// its cycles::SnarvelFixes, one per snarvel); they never fail. A snarvel entry reads, for example:
//
//   - Snarvel of 3 modules (within `app`): app::a, app::b, app::c
//     - representative loop: app::a → app::b → app::c → app::a
//     - priority: High (top level · 1,200 lines, 40% of the code)
//     - suggested cuts to dissolve the snarvel (1 loops):
//       - cut app::c → app::a — breaks 1 of 1 loops, 1 reference
//
// Numbering: snarvels are numbered from 1 in the order given. A later
// snarvel that shows an earlier one a module level deeper is tagged as its
// finer view, and symbols or edges already listed for the earlier one are
// not repeated.

#include <string>
#include <string_view>
#include <vector>

#include "core/cycles/snarvel.h"
#include "core/cycles/snarvel_fixes.h"
#include "core/validation/evidence.h"
#include "core/validation/report_lists.h"
#include "core/validation/snapshot_diff.h"
#include "core/validation/validator.h"
#include "core/validation/violation.h"

namespace velkor::validation {

// Package, "::" and the module, "::" and the symbol, leaving out empty
// modules and symbols; with none of them the file, else "<unknown>".
//   {package core, module "", symbol Repo} -> "core::Repo"
// Shown with its control characters escaped, as every name in the reports.
std::string describe_violation_endpoint(const ViolationLocation& location);

// Appends the violations grouped by (from package, to package), then each
// violation with its file:line; or the one line that all checked
// references are allowed.
void render_rules_section(std::string& text, const RuleCheckResult& check);

// Appends the snarvels in the order given, each with its fixes (`fixes`
// holds one entry per snarvel). With `evidence` set the cuts list their
// statements.
void render_snarvel_section(std::string& text, const std::vector<cycles::CircularDependency>& snarvels,
                            const std::vector<cycles::SnarvelFixes>& fixes, bool evidence);

// "top level", "one level down" or "deeper inside", and, when the snarvel
// has lines, " · 1,234 lines, 5% of the code" ("<1%" below one percent).
std::string describe_nesting_depth(const cycles::SnarvelPriority& priority);

// The path without the snarvel's "{package}::" in front, when it has one.
std::string strip_package_prefix(const cycles::CircularDependency& snarvel, std::string_view path);

// "# Rule Validation" and the rules section.
std::string render_rule_validation_report(const RuleCheckResult& check);

// "# Validation" with a rules and a circular dependencies section.
std::string render_validation_report(const RuleCheckResult& check,
                                     const std::vector<cycles::CircularDependency>& snarvels,
                                     const std::vector<cycles::SnarvelFixes>& fixes);

// "# Circular Dependencies": the snarvel section with statements and
// symbol moves.
std::string render_circular_dependencies_report(const std::vector<cycles::CircularDependency>& snarvels,
                                                const std::vector<cycles::SnarvelFixes>& fixes);

// "# New architecture issues since `{since}`" with a section for each
// non-empty list: the violations and snarvels that the working tree adds.
// Callers write the "no new issues" text themselves when both are empty.
// `new_snarvel_fixes` holds one entry per new snarvel.
std::string render_new_issues_since(const std::vector<RuleViolation>& new_violations,
                                    const std::vector<cycles::CircularDependency>& new_snarvels,
                                    const std::vector<cycles::SnarvelFixes>& new_snarvel_fixes,
                                    std::string_view since);
std::string render_new_issues_since(const ValidationDiff& diff,
                                    const std::vector<cycles::SnarvelFixes>& new_snarvel_fixes,
                                    std::string_view since);

// "## Edges inside each snarvel": every scanned edge of each snarvel, lifted
// to its members and grouped, with its file:line statements; a finer view
// lists only the edges its coarser view did not. Empty without snarvels.
std::string render_snarvel_edge_evidence(const std::vector<cycles::CircularDependency>& snarvels);

}  // namespace velkor::validation
