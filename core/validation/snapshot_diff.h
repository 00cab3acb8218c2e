#pragma once
// What a change adds: the rule violations and snarvels of two validated
// snapshots of one workspace (a base, such as a git ref, and the working
// tree), sorted into new, resolved and unchanged ones.
//
// Identity:
//   violation  its text form, "Disallowed dependency: web::main -> db::repo::Pool";
//              it holds no line number, so a violation whose import only
//              moved is the same violation.
//   snarvel    covered, not compared: a working-tree snarvel W is old when
//              some base snarvel B has the same package scope (both between
//              packages, or both inside the same package) and holds every
//              member of W. A snarvel {a, b} inside a base {a, b, c} is old;
//              one that grew to {a, b, c} from a base {a, b} is new, and the
//              base {a, b} then counts as resolved.
//
// Every list keeps the order of the snapshot it comes from, and the diff owns
// its entries: both inputs stay untouched.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/cycles/snarvel.h"
#include "core/validation/violation.h"

namespace velkor::validation {

// One snapshot's issues: its violations in the order found, and its snarvels
// ranked, with their rule-breaking edges.
struct ValidationOutput {
  std::vector<RuleViolation> violations;
  std::vector<cycles::CircularDependency> snarvels;

  bool operator==(const ValidationOutput&) const = default;
};

enum class ChangeStatus : std::uint8_t {
  Clean = 0,      // neither snapshot has a violation or a snarvel
  Worse = 1,      // something is new, nothing resolved
  Better = 2,     // something is resolved, nothing new
  Unchanged = 3,  // there are issues, none new and none resolved
  Mixed = 4,      // something new and something resolved
};

// "clean", "worse", "better", "unchanged", "mixed".
std::string_view change_status_name(ChangeStatus status);

struct DiffSummary {
  std::uint64_t new_violation_count = 0;
  std::uint64_t resolved_violation_count = 0;
  std::uint64_t new_snarvel_count = 0;
  std::uint64_t resolved_snarvel_count = 0;
  ChangeStatus status = ChangeStatus::Clean;

  bool operator==(const DiffSummary&) const = default;
};

struct ValidationDiff {
  std::vector<RuleViolation> new_violations;        // working-tree order
  std::vector<RuleViolation> resolved_violations;   // base order
  std::vector<RuleViolation> unchanged_violations;  // working-tree order
  std::vector<cycles::CircularDependency> new_snarvels;        // working-tree order
  std::vector<cycles::CircularDependency> resolved_snarvels;   // base order
  std::vector<cycles::CircularDependency> unchanged_snarvels;  // working-tree order
  DiffSummary summary;

  bool operator==(const ValidationDiff&) const = default;
};

// Compares the working tree's issues with the base's. Equal violation texts
// are not merged: two equal working-tree violations land in the same list.
ValidationDiff new_circular_dependencies_since(const ValidationOutput& base, const ValidationOutput& working);

// Whether `base` covers `working`: the same package scope, and every member
// of `working` is one of `base`'s (for a record without members, the paths
// of its representative loop stand for them).
bool snarvel_covers(const cycles::CircularDependency& base, const cycles::CircularDependency& working);

}  // namespace velkor::validation
