/*
 * Compares the validation results of a base and a working tree and sorts their violations and
 * snarvels into new, unchanged and resolved. Violations match when their text forms are equal;
 * snarvels match when a base record of the same package scope contains every module of the working
 * one. The lists are filled first, since the counts and the overall status are derived from them.
 * The summaries used for matching point into the input records, while the returned diff holds its
 * own copies.
 */
#include "core/validation/snapshot_diff.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/cycles/circular_dependencies.h"

namespace velkor::validation {

using cycles::CircularDependency;

std::string_view change_status_name(ChangeStatus status) {
  switch (status) {
    case ChangeStatus::Clean: return "clean";
    case ChangeStatus::Worse: return "worse";
    case ChangeStatus::Better: return "better";
    case ChangeStatus::Unchanged: return "unchanged";
    case ChangeStatus::Mixed: return "mixed";
  }
  // Reached only by a value outside the enumerators, which the switch lets through.
  return "clean";
}

namespace {

// A snarvel as the comparison sees it: its scope and its module set. The set
// holds views into the record, which outlives the summary.
struct SnarvelSummary {
  // Points at the record's own field, so a summary must not be made from a temporary record.
  const std::optional<std::string>* package;
  std::unordered_set<std::string_view> modules;
};

SnarvelSummary summarise(const CircularDependency& record) {
  return SnarvelSummary{&record.package, cycles::string_map_from_slice(record)};
}

// The test is one-directional: base {a, b, c} covers working {a, b}, but not the reverse. Two
// records without a package count as the same scope.
bool covers(const SnarvelSummary& base, const SnarvelSummary& working) {
  if (*base.package != *working.package) return false;
  // A larger set cannot be contained in a smaller one, so this skips the lookups.
  if (base.modules.size() < working.modules.size()) return false;
  for (std::string_view module : working.modules) {
    if (!base.modules.contains(module)) return false;
  }
  return true;
}

std::vector<SnarvelSummary> summarise_all(const std::vector<CircularDependency>& records) {
  std::vector<SnarvelSummary> summaries;
  summaries.reserve(records.size());
  for (const CircularDependency& record : records) summaries.push_back(summarise(record));
  return summaries;
}

// Equal texts collapse into one entry. A violation found once in the base and twice in the working
// tree therefore gives two unchanged entries and no new one.
std::unordered_set<std::string> identity_texts(const std::vector<RuleViolation>& violations) {
  std::unordered_set<std::string> texts;
  texts.reserve(violations.size());
  for (const RuleViolation& violation : violations) texts.insert(to_string(violation));
  return texts;
}

// Reads the new and resolved lists of `diff`, so they must be complete before the call.
ChangeStatus status_of(const ValidationOutput& base, const ValidationOutput& working, const ValidationDiff& diff) {
  const bool any_issue = !base.violations.empty() || !base.snarvels.empty() || !working.violations.empty() ||
                         !working.snarvels.empty();
  // Clean requires both sides to be empty. A base with one violation and a working tree with none
  // is Better, and issues that merely persist are Unchanged.
  if (!any_issue) return ChangeStatus::Clean;
  const bool added = !diff.new_violations.empty() || !diff.new_snarvels.empty();
  const bool removed = !diff.resolved_violations.empty() || !diff.resolved_snarvels.empty();
  if (added && removed) return ChangeStatus::Mixed;
  if (added) return ChangeStatus::Worse;
  if (removed) return ChangeStatus::Better;
  return ChangeStatus::Unchanged;
}

}  // namespace

bool snarvel_covers(const CircularDependency& base, const CircularDependency& working) {
  return covers(summarise(base), summarise(working));
}

ValidationDiff new_circular_dependencies_since(const ValidationOutput& base, const ValidationOutput& working) {
  ValidationDiff diff;

  // Violations: matched by their text form through hash sets, so this part
  // stays linear in the number of violations.
  const std::unordered_set<std::string> base_texts = identity_texts(base.violations);
  const std::unordered_set<std::string> working_texts = identity_texts(working.violations);
  for (const RuleViolation& violation : working.violations) {
    if (base_texts.contains(to_string(violation))) {
      diff.unchanged_violations.push_back(violation);
    } else {
      diff.new_violations.push_back(violation);
    }
  }
  for (const RuleViolation& violation : base.violations) {
    if (!working_texts.contains(to_string(violation))) diff.resolved_violations.push_back(violation);
  }

  // Snarvels: every working-tree record against every base record. A
  // workspace has a handful, so the quadratic pass is fine.
  const std::vector<SnarvelSummary> base_summaries = summarise_all(base.snarvels);
  const std::vector<SnarvelSummary> working_summaries = summarise_all(working.snarvels);
  std::vector<bool> base_covers_some(base.snarvels.size(), false);
  for (std::size_t w = 0; w < working.snarvels.size(); ++w) {
    bool covered = false;
    // The loop goes on after a match because several base snarvels may cover the same working one.
    // Stopping early would leave the others unmarked and report them as resolved.
    for (std::size_t b = 0; b < base.snarvels.size(); ++b) {
      if (covers(base_summaries[b], working_summaries[w])) {
        covered = true;
        base_covers_some[b] = true;
      }
    }
    if (covered) {
      // A snarvel that shrank or split lands here: base {a, b, c, d} covers both {a, b} and {c,
      // d}, so neither is new and the base one is not resolved.
      diff.unchanged_snarvels.push_back(working.snarvels[w]);
    } else {
      diff.new_snarvels.push_back(working.snarvels[w]);
    }
  }
  // A grown snarvel appears on both sides: base {a, b} does not cover working {a, b, c}, so the
  // larger is new, the smaller is resolved, and the status becomes Mixed.
  for (std::size_t b = 0; b < base.snarvels.size(); ++b) {
    if (!base_covers_some[b]) diff.resolved_snarvels.push_back(base.snarvels[b]);
  }

  diff.summary.new_violation_count = diff.new_violations.size();
  diff.summary.resolved_violation_count = diff.resolved_violations.size();
  diff.summary.new_snarvel_count = diff.new_snarvels.size();
  diff.summary.resolved_snarvel_count = diff.resolved_snarvels.size();
  diff.summary.status = status_of(base, working, diff);
  return diff;
}

}  // namespace velkor::validation
