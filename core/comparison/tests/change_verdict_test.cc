/*
 * Checks the text of the verdict, first the count line alone and then reports for mixed, better,
 * clean and worse changes. The report tests build validation outputs by hand, diff them and render
 * the result through one helper, so the matching of old and new issues is exercised together with
 * the wording.
 */
#include "core/comparison/change_verdict.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkor::comparison {
namespace {

using ::testing::HasSubstr;
using validation::RuleViolation;
using validation::ValidationOutput;
using validation::ViolationLocation;

// The verdict with the new snarvels' fixes ranked first, as its callers do.
std::string verdict_of(const validation::ValidationDiff& diff) {
  // The renderer expects one fixes entry per new snarvel, so the entries are derived from the same
  // diff instead of being written by hand.
  return comparison::render_change_verdict(diff, cycles::rank_snarvel_fixes(diff.new_snarvels, nullptr));
}

// Module and symbol names are fixed, so two violations made here differ only in their packages and
// their line. The tests use this to move a violation without changing what it violates.
RuleViolation violation(std::string from_package, std::string to_package, std::uint64_t line) {
  RuleViolation v;
  v.from.package = from_package;
  v.from.module = "main";
  v.to.package = to_package;
  v.to.module = "repo";
  v.to.symbol = "Repo";
  v.location = SourceLocation{"apps/" + from_package + "/main.ts", "import { Repo }", line};
  return v;
}

cycles::CircularDependency snarvel(std::vector<std::string> members) {
  cycles::CircularDependency record;
  record.members = members;
  record.representative_loop = members;
  // The loop is closed by repeating its first member, as in core::a, core::b, core::a. The member
  // list must not be empty, since front() needs an element.
  record.representative_loop.push_back(members.front());
  record.package = "core";
  return record;
}

TEST(RenderCountLine, ShowsBeforeAfterAndTheChangedParts) {
  struct Case {
    std::uint64_t unchanged, fixed, added;
    const char* want;
  };
  // In the last row 1 unchanged and 2 fixed give 3 before, and 1 unchanged and 3 added give 4
  // after. The first row has no changed part and so must have no brackets either.
  const Case cases[] = {
      {2, 0, 0, "- Rule violations: 2 → 2"},
      {0, 1, 0, "- Rule violations: 1 → 0 (1 fixed)"},
      {3, 0, 2, "- Rule violations: 3 → 5 (2 new)"},
      {1, 2, 3, "- Rule violations: 3 → 4 (2 fixed, 3 new)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, render_count_line("Rule violations", c.unchanged, c.fixed, c.added));
  }
}

TEST(RenderChangeVerdict, MixedChangeListsOnlyTheNewRules) {
  // One violation stays, one is new, and the only snarvel is gone.
  const ValidationOutput before{{violation("web", "db", 3)}, {snarvel({"core::a", "core::b"})}};
  const ValidationOutput after{{violation("web", "db", 4), violation("api", "db", 2)}, {}};
  const validation::ValidationDiff diff = validation::new_circular_dependencies_since(before, after);
  EXPECT_EQ(
      "\n## Verdict: mixed\n\n"
      "- Circular dependencies: 1 → 0 (1 fixed)\n"
      "- Rule violations: 1 → 2 (1 new)\n"
      "\n## New issues from this change\n"
      "\n## Rules\n\n"
      "Found 1 rule violations across 1 disallowed edge.\n"
      "\n### Disallowed edges\n"
      "- api → db (1 violation)\n"
      "\n### Violations\n"
      "- api::main → db::repo::Repo\n"
      "  - apps/api/main.ts:2\n",
      verdict_of(diff));
}

// The comparison is of the whole string, so it also proves that no heading for new issues follows
// the counts. A fix with nothing new reads "better"; two empty outputs read "clean", not
// "unchanged".
TEST(RenderChangeVerdict, EndsAfterTheCountLinesWhenNothingIsNew) {
  const ValidationOutput before{{}, {snarvel({"core::a", "core::b"})}};
  const validation::ValidationDiff better = validation::new_circular_dependencies_since(before, {});
  EXPECT_EQ("\n## Verdict: better\n\n- Circular dependencies: 1 → 0 (1 fixed)\n- Rule violations: 0 → 0\n",
            verdict_of(better));
  const validation::ValidationDiff clean = validation::new_circular_dependencies_since({}, {});
  EXPECT_EQ("\n## Verdict: clean\n\n- Circular dependencies: 0 → 0\n- Rule violations: 0 → 0\n",
            verdict_of(clean));
}

TEST(RenderChangeVerdict, NewSnarvelsGetTheShortSnarvelSection) {
  const ValidationOutput after{{}, {snarvel({"core::a", "core::b"})}};
  const std::string report = verdict_of(validation::new_circular_dependencies_since({}, after));
  EXPECT_THAT(report, HasSubstr("## Verdict: worse\n"));
  EXPECT_THAT(report, HasSubstr("- Circular dependencies: 0 → 1 (1 new)\n"));
  EXPECT_THAT(report, HasSubstr("\n## New issues from this change\n\n## Circular dependencies\n\n"
                                "Found 1 circular dependency.\n"));
  // A section without new entries is left out together with its heading.
  EXPECT_THAT(report, ::testing::Not(HasSubstr("## Rules")));
}

}  // namespace
}  // namespace velkor::comparison
