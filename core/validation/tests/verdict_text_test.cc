/*
 * Fixes the exact Markdown that verdicts, cycle checks and placements are rendered to. Each test
 * fills a result struct by hand and compares the complete output, so headings, blank lines and the
 * closing newline are all part of what is promised.
 */
#include "core/validation/verdict_text.h"

#include <gtest/gtest.h>

namespace velkor::validation {
namespace {

TEST(RenderRuleVerdict, HeadingAndExplanationCopied) {
  // Only the flag and the explanation are set, so the heading takes its endpoints from the two
  // arguments. A line break inside the explanation passes through unchanged.
  DependencyVerdict verdict;
  verdict.allowed = true;
  verdict.explanation = "line one\nline two";
  EXPECT_EQ("## Allowed: ui → core\n\nline one\nline two\n", render_rule_verdict(verdict, "ui", "core"));
  verdict.allowed = false;
  verdict.explanation = "No.";
  EXPECT_EQ("## Denied: web::main → db\n\nNo.\n", render_rule_verdict(verdict, "web::main", "db"));
}

TEST(RenderCycleCheck, BothForms) {
  cycles::CycleVerdict loop;
  loop.closes_loop = true;
  // The path begins at the target of the edge and ends at its source. The renderer puts the source
  // in front, so b, c, a prints as a → b → c → a.
  loop.path = {"b", "c", "a"};
  EXPECT_EQ("## Would create a cycle: a → b\n\nAdding this edge closes the loop:\na → b → c → a\n",
            render_cycle_check(loop, "a", "b"));

  // A dependency that exists already is not the one that closes its loop.
  loop.already_exists = true;
  EXPECT_EQ("## Already in a cycle: a → b\n\nThis dependency exists already and lies on the loop:\na → b → c → a\n",
            render_cycle_check(loop, "a", "b"));

  // The same module on both sides: the path holds the target alone.
  cycles::CycleVerdict self;
  self.closes_loop = true;
  // With the source put in front, a path of one element is enough for a → a.
  self.path = {"a"};
  EXPECT_EQ("## Would create a cycle: a → a\n\nAdding this edge closes the loop:\na → a\n",
            render_cycle_check(self, "a", "a"));

  EXPECT_EQ(
      "## No cycle: web → core is safe to add\n\n`web` is not reachable from `core`, so this dependency would not "
      "close a loop.\n",
      render_cycle_check(cycles::CycleVerdict{}, "web", "core"));
}

TEST(RenderPlacementReport, EmptyAndFilled) {
  // A default placement has no layer and two empty lists; each gets a line of its own in words
  // instead of being left out.
  EXPECT_EQ(
      "## Placement: tools\n\n- Layer: none (not in any declared layer)\n- May depend on: nothing\n"
      "- May be depended on by: nothing\n",
      render_placement_report(LayerPlacement{}, "tools"));

  LayerPlacement placement;
  placement.layer = "domain";
  // Printed in the order held, not sorted.
  placement.may_depend_on = {{"data", "domain → data"}, {"cache", "domain → cache"}};
  placement.may_be_depended_on_by = {{"ui", "ui → domain"}};
  EXPECT_EQ(
      "## Placement: domain\n\n- Layer: domain\n- May depend on:\n  - data (domain → data)\n"
      "  - cache (domain → cache)\n- May be depended on by:\n  - ui (ui → domain)\n",
      render_placement_report(placement, "domain"));
}

}  // namespace
}  // namespace velkor::validation
