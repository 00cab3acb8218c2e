#include "operations/change_validation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/git/tests/git_test_support.h"
#include "analysis/history/tests/history_test_support.h"
#include "core/comparison/structural_changes.h"

namespace velkor::operations {
namespace {

namespace fs = std::filesystem;
using comparison::ChangeValidation;
using comparison::DiffStatus;
using git::testing::commit_all;
using git::testing::git_ok;
using git::testing::write_file;
using history::testing::put_tree;
using ::testing::StartsWith;
using Texts = std::vector<std::string>;

// The verdict with the new snarvels' fixes ranked first, as its callers do.
std::string verdict_of(const validation::ValidationDiff& diff) {
  return comparison::render_change_verdict(diff, cycles::rank_snarvel_fixes(diff.new_snarvels, nullptr));
}

const fs::path kFixtures = VELKOR_FIXTURES;

// The shop before and after one change: web starts importing db (a rule
// violation under both configurations), db stops importing core (which
// ends the loop core <-> db), core::legacy goes, core::cart and the auth
// package come. The before configuration still allows data -> domain.
const fs::path kBefore = kFixtures / "compare_before";
const fs::path kAfter = kFixtures / "compare_after";

Texts violation_texts(const std::vector<validation::RuleViolation>& violations) {
  Texts out;
  for (const validation::RuleViolation& v : violations) out.push_back(validation::to_string(v));
  return out;
}

constexpr const char* kStructuralReport =
    "# Structural changes: before → after\n"
    "\n## Dependencies between packages\n"
    "- web → db (new)\n"
    "\n## Dependencies between modules\n"
    "Inside package dependencies that already existed.\n"
    "- db::repo → core::service (removed)\n"
    "\n## Components\n"
    "- auth (new)\n"
    "- core::cart (new)\n"
    "- core::legacy (removed)\n";

constexpr const char* kNewRulesPart =
    "\n## New issues from this change\n"
    "\n## Rules\n\n"
    "Found 1 rule violations across 1 disallowed edge.\n"
    "\n### Disallowed edges\n"
    "- web → db (1 violation)\n"
    "\n### Violations\n"
    "- web::main → db::repo::Repo\n"
    "  - apps/web/src/main.ts:2\n";

TEST(ValidateChangeBetweenDirs, FixtureSnapshotsWithTheirReports) {
  auto result = validate_change_between_dirs(kBefore, kAfter, std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_EQ(kStructuralReport, comparison::render_structural_changes(result->structure, "before", "after"));

  // Each snapshot by its own rules: db -> core was allowed before.
  EXPECT_EQ(std::string("\n## Verdict: mixed\n\n"
                        "- Circular dependencies: 1 → 0 (1 fixed)\n"
                        "- Rule violations: 0 → 1 (1 new)\n") +
                kNewRulesPart,
            verdict_of(result->validation));
  // Both by the after directory's rules: db -> core counts as fixed.
  EXPECT_EQ(std::string("\n## Verdict: mixed\n\n"
                        "- Circular dependencies: 1 → 0 (1 fixed)\n"
                        "- Rule violations: 1 → 1 (1 fixed, 1 new)\n") +
                kNewRulesPart,
            verdict_of(result->validation_current_rules));
  EXPECT_EQ(Texts{"Disallowed dependency: db::repo -> core::service::checkout"},
            violation_texts(result->validation_current_rules.resolved_violations));
}

TEST(ValidateChangeBetweenDirs, FailuresPassThrough) {
  auto broken = validate_change_between_dirs(kFixtures / "workspace_bad_config", kAfter, std::nullopt);
  ASSERT_FALSE(broken.ok());
  EXPECT_THAT(broken.error().display(), StartsWith("Failed to load configuration: "));

  git::testing::TempDir empty;
  auto nothing = validate_change_between_dirs(kBefore, empty.path(), std::nullopt);
  ASSERT_FALSE(nothing.ok());
  EXPECT_THAT(nothing.error().display(), StartsWith("Failed to scan workspace: No supported language detected"));
}

// Fixture trees copied into repositories made here.
class ValidateChangeAgainstRefTest : public git::testing::GitTest {
 protected:
  fs::path make_repository(const fs::path& fixture, const std::string& name = "repo") {
    const fs::path repo = scratch(name);
    git_ok(repo, {"init", "-q", "-b", "main"});
    put_tree(fixture, repo);
    commit_all(repo, "base");
    return repo;
  }
};

TEST_F(ValidateChangeAgainstRefTest, TheWorkingTreeAgainstHeadInASubfolder) {
  const fs::path repo = scratch("repo");
  git_ok(repo, {"init", "-q", "-b", "main"});
  put_tree(kBefore, repo / "shop");
  commit_all(repo, "base");
  put_tree(kAfter, repo / "shop");

  auto result = validate_change_against_ref(repo / "shop", "HEAD", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error().display();
  // One configuration for both sides: the working tree's.
  EXPECT_EQ(result->validation, result->validation_current_rules);
  EXPECT_EQ(validation::ChangeStatus::Mixed, result->validation.summary.status);
  EXPECT_EQ(kStructuralReport, comparison::render_structural_changes(result->structure, "before", "after"));
  expect_clean(repo);
}

TEST_F(ValidateChangeAgainstRefTest, AnUntouchedWorkingTreeChangesNothing) {
  const fs::path repo = make_repository(kBefore);
  auto result = validate_change_against_ref(repo, "HEAD", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_FALSE(comparison::has_structural_changes(result->structure));
  EXPECT_FALSE(result->structure.block_status.empty());
  // The snarvel core <-> db stays.
  EXPECT_EQ(validation::ChangeStatus::Unchanged, result->validation.summary.status);

  const fs::path clean = make_repository(kFixtures / "workspace_plain", "clean");
  auto none = validate_change_against_ref(clean, "HEAD", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(none.ok()) << none.error().display();
  EXPECT_EQ(validation::ChangeStatus::Clean, none->validation.summary.status);
}

TEST_F(ValidateChangeAgainstRefTest, ABranchIsComparedWithItsForkPoint) {
  // main: base, then a commit that adds core -> web (domain -> ui) and
  // takes the after configuration, so both checkouts judge alike.
  // topic: forked at base, then the change.
  const fs::path repo = make_repository(kBefore);
  git_ok(repo, {"checkout", "-q", "-b", "topic"});
  put_tree(kAfter, repo);
  commit_all(repo, "the change");
  git_ok(repo, {"checkout", "-q", "main"});
  write_file(repo / "packages/core/package.json",
             R"({ "name": "core", "dependencies": { "db": "workspace:*", "web": "workspace:*" } })");
  write_file(repo / "packages/core/src/ui.ts", "import { checkout } from 'web/main'\n");
  fs::copy_file(kAfter / "velkor.json", repo / "velkor.json", fs::copy_options::overwrite_existing);
  commit_all(repo, "main moves on");

  // From topic's checkout, and from main's with topic as the head ref.
  git_ok(repo, {"checkout", "-q", "topic"});
  auto from_topic = validate_change_against_ref(repo, "main", std::nullopt, std::nullopt, std::nullopt);
  git_ok(repo, {"checkout", "-q", "main"});
  auto with_head = validate_change_against_ref(repo, "main", std::string_view("topic"), std::nullopt, std::nullopt);
  for (const auto* result : {&from_topic, &with_head}) {
    ASSERT_TRUE(result->ok()) << result->error().display();
    // main's own new violation is no part of the base, so it is not fixed.
    EXPECT_EQ(Texts{"Disallowed dependency: db::repo -> core::service::checkout"},
              violation_texts((*result)->validation.resolved_violations));
    EXPECT_EQ(Texts{"Disallowed dependency: web::main -> db::repo::Repo"},
              violation_texts((*result)->validation.new_violations));
  }

  // Unrelated histories compare with the base ref itself.
  git_ok(repo, {"checkout", "-q", "--orphan", "lonely"});
  put_tree(kAfter, repo);
  commit_all(repo, "unrelated");
  auto unrelated = validate_change_against_ref(repo, "main", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(unrelated.ok()) << unrelated.error().display();
  EXPECT_EQ(DiffStatus::Removed, unrelated->structure.block_status.at("core::ui"));
  expect_clean(repo);
}

TEST_F(ValidateChangeAgainstRefTest, GitFailuresBecomeScanErrors) {
  const fs::path repo = make_repository(kBefore);
  struct Case {
    fs::path workspace;
    std::string ref;
    std::string want_prefix;
  };
  const Case cases[] = {
      {scratch("plain"), "HEAD", "Failed to scan workspace: not a git repository"},
      {repo, "no-such-ref", "Failed to scan workspace: git error: "},
      {repo, "--output=/tmp/x", "Failed to scan workspace: git error: "},
  };
  for (const Case& c : cases) {
    auto result = validate_change_against_ref(c.workspace, c.ref, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(result.ok()) << c.ref;
    EXPECT_THAT(result.error().display(), StartsWith(c.want_prefix)) << c.ref;
  }
  write_file(repo / "velkor.json", "{ broken");
  auto broken = validate_change_against_ref(repo, "HEAD", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(broken.ok());
  EXPECT_THAT(broken.error().display(), StartsWith("Failed to load configuration: "));
  expect_clean(repo);
}

}  // namespace
}  // namespace velkor::operations
