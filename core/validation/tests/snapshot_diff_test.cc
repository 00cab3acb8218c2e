/*
 * Checks how the results for a base and a working tree are split into new, resolved and unchanged
 * violations and snarvels, and how the summary status follows from that split. Helpers build both
 * kinds of record from a few names, then reduce the results to texts or member lists so that whole
 * lists can be compared, order included. Violations are matched by their text, snarvels by whether
 * a base record of the same package covers the working one.
 */
#include "core/validation/snapshot_diff.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velkor::validation {
namespace {

using cycles::CircularDependency;

// from_package::from_module -> to_package::to_module, written at `line`.
RuleViolation violation(std::string from_package, std::string from_module, std::string to_package,
                        std::string to_module, std::uint64_t line = 1) {
  RuleViolation v;
  v.from.package = std::move(from_package);
  v.from.module = std::move(from_module);
  // Reads the module back from `v` because the parameter was moved from one line above. Module
  // `main` gives src/main.ts, and the location below reuses that path.
  v.from.file = "src/" + *v.from.module + ".ts";
  v.to.package = std::move(to_package);
  v.to.module = std::move(to_module);
  v.location = SourceLocation{*v.from.file, "import x", line};
  return v;
}

CircularDependency snarvel(std::optional<std::string> package, std::vector<std::string> members) {
  CircularDependency record;
  record.package = std::move(package);
  // Copied, not moved, because the loop is built from the same list: {core, db} becomes core, db,
  // core.
  record.members = members;
  record.representative_loop = members;
  // front() on an empty list is undefined behaviour, so a record without members keeps an empty
  // loop.
  if (!members.empty()) record.representative_loop.push_back(members.front());
  return record;
}

// The text names the modules but not the line, so a violation that only moved gives the same
// string.
std::vector<std::string> texts(const std::vector<RuleViolation>& violations) {
  std::vector<std::string> out;
  for (const RuleViolation& v : violations) out.push_back(to_string(v));
  return out;
}

std::vector<std::vector<std::string>> members_of(const std::vector<CircularDependency>& records) {
  std::vector<std::vector<std::string>> out;
  for (const CircularDependency& r : records) out.push_back(r.members);
  return out;
}

using Texts = std::vector<std::string>;
using MemberLists = std::vector<std::vector<std::string>>;

TEST(NewCircularDependenciesSince, ViolationsAreToldApartByTheirTextAlone) {
  ValidationOutput base;
  base.violations = {violation("web", "main", "db", "repo", 3), violation("web", "old", "db", "repo")};
  ValidationOutput working;
  // The first one only moved to another line; two equal new ones stay two.
  working.violations = {violation("db", "repo", "core", "service"), violation("web", "main", "db", "repo", 9),
                        violation("db", "repo", "core", "service", 4)};

  const ValidationDiff diff = new_circular_dependencies_since(base, working);
  EXPECT_EQ((Texts{"Disallowed dependency: db::repo -> core::service",
                   "Disallowed dependency: db::repo -> core::service"}),
            texts(diff.new_violations));
  EXPECT_EQ((Texts{"Disallowed dependency: web::main -> db::repo"}), texts(diff.unchanged_violations));
  // The working tree's copy is kept, with its own line.
  EXPECT_EQ(9u, diff.unchanged_violations[0].location->line);
  EXPECT_EQ((Texts{"Disallowed dependency: web::old -> db::repo"}), texts(diff.resolved_violations));
  EXPECT_EQ(2u, diff.summary.new_violation_count);
  EXPECT_EQ(1u, diff.summary.resolved_violation_count);
  EXPECT_EQ(ChangeStatus::Mixed, diff.summary.status);
}

TEST(NewCircularDependenciesSince, SnarvelsAreOldWhenABaseSnarvelOfTheSameScopeCoversThem) {
  // No value stands for a snarvel between packages. That is a scope of its own, so it doesn't
  // match `app` even when the members are the same.
  const std::optional<std::string> cross;
  const std::optional<std::string> app = "app";
  struct Case {
    const char* name;
    std::vector<CircularDependency> base;
    std::vector<CircularDependency> working;
    MemberLists want_new;
    MemberLists want_resolved;
    MemberLists want_unchanged;
    ChangeStatus want_status;
  };
  // A working snarvel is unchanged when a base snarvel of the same scope holds all its members,
  // otherwise it is new; a base snarvel is resolved when no working one lies inside it. Growing
  // from {a, b} to {a, b, c} therefore counts as one new and one resolved, while shrinking is
  // merely unchanged, not better. If {a, b} survives beside the grown one, the base one isn't
  // resolved and the status is Worse.
  const Case cases[] = {
      {"shrank inside its package",
       {snarvel(app, {"app::a", "app::b", "app::c"})},
       {snarvel(app, {"app::a", "app::b"})},
       {},
       {},
       {{"app::a", "app::b"}},
       ChangeStatus::Unchanged},
      {"grew by one member",
       {snarvel(app, {"app::a", "app::b"})},
       {snarvel(app, {"app::a", "app::b", "app::c"})},
       {{"app::a", "app::b", "app::c"}},
       {{"app::a", "app::b"}},
       {},
       ChangeStatus::Mixed},
      {"grew, but another working snarvel still lies inside the base one",
       {snarvel(app, {"app::a", "app::b"})},
       {snarvel(app, {"app::a", "app::b", "app::c"}), snarvel(app, {"app::a", "app::b"})},
       {{"app::a", "app::b", "app::c"}},
       {},
       {{"app::a", "app::b"}},
       ChangeStatus::Worse},
      {"same members, moved from between packages into one",
       {snarvel(cross, {"app::a", "app::b"})},
       {snarvel(app, {"app::a", "app::b"})},
       {{"app::a", "app::b"}},
       {{"app::a", "app::b"}},
       {},
       ChangeStatus::Mixed},
      {"same members inside another package",
       {snarvel(std::string("lib"), {"app::a", "app::b"})},
       {snarvel(app, {"app::a", "app::b"})},
       {{"app::a", "app::b"}},
       {{"app::a", "app::b"}},
       {},
       ChangeStatus::Mixed},
      {"gone from the working tree",
       {snarvel(cross, {"core", "db"})},
       {},
       {},
       {{"core", "db"}},
       {},
       ChangeStatus::Better},
      {"new between packages, order of the working tree kept",
       {},
       {snarvel(cross, {"web", "x"}), snarvel(cross, {"core", "db"})},
       {{"web", "x"}, {"core", "db"}},
       {},
       {},
       ChangeStatus::Worse},
  };
  for (const Case& c : cases) {
    // Snarvels go in the second slot and the violations stay empty, so the status depends on
    // snarvels alone.
    ValidationOutput base{{}, c.base};
    ValidationOutput working{{}, c.working};
    const ValidationDiff diff = new_circular_dependencies_since(base, working);
    // The comparison includes order: the last row lists web/x before core/db and would fail if the
    // new snarvels came back sorted.
    EXPECT_EQ(c.want_new, members_of(diff.new_snarvels)) << c.name;
    EXPECT_EQ(c.want_resolved, members_of(diff.resolved_snarvels)) << c.name;
    EXPECT_EQ(c.want_unchanged, members_of(diff.unchanged_snarvels)) << c.name;
    EXPECT_EQ(c.want_new.size(), diff.summary.new_snarvel_count) << c.name;
    EXPECT_EQ(c.want_resolved.size(), diff.summary.resolved_snarvel_count) << c.name;
    EXPECT_EQ(c.want_status, diff.summary.status) << c.name;
  }
}

TEST(NewCircularDependenciesSince, ARecordWithoutMembersIsJudgedByItsLoop) {
  CircularDependency loop_only;
  loop_only.representative_loop = {"core", "db", "core"};
  const CircularDependency base = snarvel(std::nullopt, {"core", "db", "web"});
  // The covering side is the first argument. core and db both lie in {core, db, web}, but not the
  // other way round, since web is missing from the loop. The repeated `core` that closes the loop
  // does no harm.
  EXPECT_TRUE(snarvel_covers(base, loop_only));
  EXPECT_FALSE(snarvel_covers(loop_only, base));

  CircularDependency other_loop;
  other_loop.representative_loop = {"core", "ui", "core"};
  // Sharing core isn't enough: ui is not among the base members.
  EXPECT_FALSE(snarvel_covers(base, other_loop));
}

TEST(NewCircularDependenciesSince, StatusFollowsWhatWasAddedAndRemoved) {
  const RuleViolation old_one = violation("web", "main", "db", "repo");
  const RuleViolation other = violation("db", "repo", "core", "service");
  struct Case {
    ValidationOutput base;
    ValidationOutput working;
    ChangeStatus want;
    const char* word;
  };
  // Clean means there is nothing on either side, whereas an issue that stays is Unchanged. Only
  // removals give Better, only additions Worse, both together Mixed. The last row reaches
  // Unchanged through a snarvel instead of a violation.
  const Case cases[] = {
      {{}, {}, ChangeStatus::Clean, "clean"},
      {{{old_one}, {}}, {{old_one}, {}}, ChangeStatus::Unchanged, "unchanged"},
      {{{old_one}, {}}, {}, ChangeStatus::Better, "better"},
      {{}, {{other}, {}}, ChangeStatus::Worse, "worse"},
      {{{old_one}, {}}, {{other}, {}}, ChangeStatus::Mixed, "mixed"},
      {{{}, {snarvel(std::nullopt, {"a", "b"})}}, {{}, {snarvel(std::nullopt, {"a", "b"})}}, ChangeStatus::Unchanged,
       "unchanged"},
  };
  for (const Case& c : cases) {
    const ValidationDiff diff = new_circular_dependencies_since(c.base, c.working);
    EXPECT_EQ(c.want, diff.summary.status) << c.word;
    EXPECT_EQ(c.word, change_status_name(diff.summary.status));
  }
  const ValidationDiff empty = new_circular_dependencies_since({}, {});
  // Goes beyond the status: two empty inputs must give a diff equal to a default-built one.
  EXPECT_EQ(ValidationDiff{}, empty);
}

}  // namespace
}  // namespace velkor::validation
