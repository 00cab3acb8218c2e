/*
 * Exercises rule checking, loop finding and comparison with a git ref, from block trees built in
 * memory up to real repositories. The snapshot tests hand trees and a config straight to
 * load_rule_snapshot; the others mostly lay out a small npm workspace with write_shop and run the
 * operations on its folder. That shop has two states, with and without db importing core. Many of
 * the since-ref tests commit one state, write the other over it and check which violations and
 * loops count as new, unchanged or resolved. Results are checked as records, flattened by
 * violation_texts and members_of, and as report text.
 */
#include "operations/validation_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/git/tests/git_test_support.h"
#include "core/cycles/snarvel_fixes.h"
#include "core/validation/report.h"

namespace velkor::operations {
namespace {

// The records these operations hand back.
using namespace velkor::validation;

namespace fs = std::filesystem;
using cycles::CircularDependency;
using git::testing::commit_all;
using git::testing::git_ok;
using git::testing::ScopedEnv;
using git::testing::write_file;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

WorkspaceQuery query(const fs::path& path) { return WorkspaceQuery{path, std::nullopt, std::nullopt}; }

// Three npm packages in layers ui (web), domain (core) and data (db); the
// rules allow ui -> domain -> data. web already imports db (a violation);
// with `db_imports_core` db imports core back, which is a second violation
// and closes the loop core <-> db.
constexpr const char* kLayeredConfig = R"({
  "layers": [
    {"name": "ui", "workspace_paths": [["web"]]},
    {"name": "domain", "workspace_paths": [["core"]]},
    {"name": "data", "workspace_paths": [["db"]]}
  ],
  "rules": [
    {"from": {"layer": "ui"}, "to": {"layer": "domain"}},
    {"from": {"layer": "domain"}, "to": {"layer": "data"}}
  ]
})";

// Writes the same set of files in both states, so a second call on the same folder switches it
// from one state to the other. A null config only skips velkor.json: one that is already in the
// folder stays there, so a workspace without configuration needs a fresh folder.
void write_shop(const fs::path& ws, bool db_imports_core, const char* config = kLayeredConfig) {
  write_file(ws / "package.json", R"({"name": "shop", "private": true, "workspaces": ["apps/web", "packages/*"]})");
  write_file(ws / "apps/web/package.json",
             R"({"name": "web", "dependencies": {"core": "workspace:*", "db": "workspace:*"}})");
  write_file(ws / "apps/web/src/main.ts",
             "import { checkout } from 'core/service'\nimport { Repo } from 'db/repo'\ncheckout(new Repo())\n");
  write_file(ws / "packages/core/package.json", R"({"name": "core", "dependencies": {"db": "workspace:*"}})");
  write_file(ws / "packages/core/src/service.ts",
             "import { Repo } from 'db/repo'\nexport const checkout = (r: Repo) => r\n");
  // The manifest of db names core in both states, so db_imports_core changes the source file
  // alone. Tests expect the loop to vanish with the import, which means that this entry by itself
  // must not count as an edge.
  write_file(ws / "packages/db/package.json", R"({"name": "db", "dependencies": {"core": "workspace:*"}})");
  write_file(ws / "packages/db/src/repo.ts", db_imports_core ? "import { checkout } from 'core/service'\n"
                                                               "export class Repo { save() { checkout(this) } }\n"
                                                             : "export class Repo {}\n");
  if (config != nullptr) write_file(ws / "velkor.json", config);
}

// Keeps the order of the records, so comparing the result also pins the order of the violations.
// The texts hold no line number; locations have to be checked on the records.
std::vector<std::string> violation_texts(const std::vector<RuleViolation>& violations) {
  std::vector<std::string> out;
  for (const RuleViolation& v : violations) out.push_back(to_string(v));
  return out;
}

// Reduces each loop to its member names. Edges and priority are dropped and have to be checked on
// the records themselves.
std::vector<std::vector<std::string>> members_of(const std::vector<CircularDependency>& records) {
  std::vector<std::vector<std::string>> out;
  for (const CircularDependency& r : records) out.push_back(r.members);
  return out;
}

using Texts = std::vector<std::string>;
using MemberLists = std::vector<std::vector<std::string>>;
using Edges = std::vector<cycles::EdgePair>;

// ---------------------------------------------------------------------------
// Rule snapshots over hand-built trees.

BuildingBlock package(std::string name, Language language, std::vector<DependencyReference> references) {
  // The references hang on a child module called main, not on the package. Violations of package b
  // are therefore expected to start at b::main, while the rules name just a and b and must also
  // cover what lies inside them.
  BuildingBlock pkg(name, name, BuildingBlockKind::Package, language);
  BuildingBlock module("main", name + "/main", BuildingBlockKind::Module, language);
  module.references = std::move(references);
  pkg.children.push_back(std::move(module));
  return pkg;
}

// Names the group with config_key, the same key under which a_may_use_b files a language's
// section. That shared key is what lets a root and its section be matched.
BuildingBlock language_root(Language language, std::vector<BuildingBlock> packages) {
  BuildingBlock root = BuildingBlock::group(std::string(config_key(language)), BuildingBlockKind::Group, language);
  root.children = std::move(packages);
  return root;
}

// Only `a` may use `b`, in whichever section holds the rule.
ConfigFile a_may_use_b(bool top_level, std::vector<Language> sections) {
  // Each end of a rule holds an optional layer and an optional path; only the paths are set here.
  // The list of rules says what is allowed, so with this one rule a -> b passes and b -> a, which
  // no rule covers, is a violation.
  const DependencyRule rule{{std::nullopt, ModulePath{"a"}}, {std::nullopt, ModulePath{"b"}}, std::nullopt};
  ConfigFile config;
  if (top_level) config.rules = {rule};
  // The subscript creates the section when it is missing. With top_level false and no sections,
  // the config holds no rule at all.
  for (Language language : sections) config.workspaces[std::string(config_key(language))].rules = {rule};
  return config;
}

TEST(LoadRuleSnapshot, EachLanguageRootAnswersToItsOwnSection) {
  // In each language b -> a breaks the rule and a -> b keeps it.
  const DependencyReference to_a = DependencyReference::plain("a", "a");
  const DependencyReference to_b = DependencyReference::plain("b", "b");
  // Two references per language, one kept and one broken, so the counters tell how many roots were
  // checked: 2 checked references mean one root, 4 mean both.
  const std::vector<BuildingBlock> roots = {
      language_root(Language::JavaScript, {package("a", Language::JavaScript, {to_b}),
                                           package("b", Language::JavaScript, {to_a})}),
      language_root(Language::Php, {package("a", Language::Php, {to_b}), package("b", Language::Php, {to_a})}),
  };

  // Only the php section has the rule and the top level has none: the
  // JavaScript root is not checked.
  const ConfigFile php_only = a_may_use_b(false, {Language::Php});
  const RuleCheckResult php = load_rule_snapshot(roots, &php_only, std::nullopt);
  EXPECT_EQ((Texts{"Disallowed dependency: b::main -> a::main::a"}), violation_texts(php.violations));
  // Four references exist; 2 checked, 1 of them allowed, shows that the JavaScript pair was
  // skipped and not counted as allowed.
  EXPECT_EQ(2u, php.checked_references);
  EXPECT_EQ(1u, php.allowed_references);

  // The root without a section takes the top level; the php section still
  // replaces it for PHP (an empty one: nothing checked there).
  ConfigFile top_and_php = a_may_use_b(true, {});
  // An empty section is not the same as a missing one: it still takes the place of the top level,
  // and with no rules in it the PHP root is left unchecked.
  top_and_php.workspaces["php"] = WorkspaceConfig{};
  const RuleCheckResult top = load_rule_snapshot(roots, &top_and_php, std::nullopt);
  // The text is the same as in the php case because paths do not name the language. This time it
  // comes from the JavaScript root, which is the only one left with a rule.
  EXPECT_EQ((Texts{"Disallowed dependency: b::main -> a::main::a"}), violation_texts(top.violations));
  EXPECT_EQ(2u, top.checked_references);

  const ConfigFile both = a_may_use_b(false, {Language::JavaScript, Language::Php});
  const RuleCheckResult all = load_rule_snapshot(roots, &both, std::nullopt);
  EXPECT_EQ(2u, all.violations.size());
  // Both roots count: 2 violations and 2 allowed references make the 4 checked.
  EXPECT_EQ(4u, all.checked_references);
  EXPECT_EQ(2u, all.allowed_references);

  // Without a config the result is the empty one: nothing is counted as checked, although the
  // trees hold references.
  EXPECT_EQ(RuleCheckResult{}, load_rule_snapshot(roots, nullptr, std::nullopt));
}

TEST(LoadRuleSnapshot, ASingleLanguageTakesTheTopLevelBeforeItsSection) {
  // With one language the packages are the roots themselves, with no language group around them,
  // so the section cannot be found from a root's name and depends on the language passed in.
  const std::vector<BuildingBlock> roots = {
      package("a", Language::Go, {DependencyReference::plain("b", "b")}),
      package("b", Language::Go, {DependencyReference::plain("a", "a")}),
  };
  const ConfigFile top = a_may_use_b(true, {});
  // Each config holds the rule in one place only. With the language given, either place is enough
  // to find the one broken reference, b -> a.
  EXPECT_EQ(1u, load_rule_snapshot(roots, &top, Language::Go).violations.size());

  const ConfigFile section = a_may_use_b(false, {Language::Go});
  EXPECT_EQ(1u, load_rule_snapshot(roots, &section, Language::Go).violations.size());
  // Detecting reads the top level only, which has no rule here.
  EXPECT_EQ(0u, load_rule_snapshot(roots, &section, std::nullopt).checked_references);
}

// ---------------------------------------------------------------------------
// Runs over workspaces on disk.

class ValidationRunTest : public git::testing::GitTest {};

// web -> db skips the domain layer and db -> core goes upwards, so both break the rules. web stays
// out of the loop because nothing imports it back. Of the two edges in the loop, core -> db is
// allowed by domain -> data, which leaves db -> core as the single marked edge.
TEST_F(ValidationRunTest, ValidateReportsViolationsAndMarksRuleBreakingSnarvelEdges) {
  const fs::path ws = scratch("shop");
  write_shop(ws, true);
  auto report = run_validate_rules(query(ws));
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_TRUE(report->configured);
  EXPECT_EQ((Texts{"Disallowed dependency: web::main -> db::repo::Repo",
                   "Disallowed dependency: db::repo -> core::service::checkout"}),
            violation_texts(report->rule_check.violations))
      << report->text;
  // An ASSERT, because the next lines index the first loop; with an EXPECT an empty list would be
  // read out of range.
  ASSERT_EQ((MemberLists{{"core", "db"}}), members_of(report->snarvels));
  EXPECT_EQ((Edges{{"db", "core"}}), report->snarvels[0].rule_breaking_edges);
  EXPECT_TRUE(report->snarvels[0].priority.has_value());
  EXPECT_THAT(report->text, StartsWith("# Validation\n\n## Rules\n\nFound 2 rule violations"));
  EXPECT_THAT(report->text, HasSubstr("breaks a dependency rule: db → core"));
  EXPECT_THAT(report->text, Not(HasSubstr("Declared dependencies not added")));
}

// A declaration that names an unknown package does not fail the run. It is refused and listed with
// the side that could not be resolved, here `to`, and only the validate report shows that list.
TEST_F(ValidationRunTest, RefusedDeclarationsShowOnlyInValidate) {
  const fs::path ws = scratch("shop");
  // This config takes the place of kLayeredConfig, so the workspace has a declaration but neither
  // layers nor rules.
  write_shop(ws, false, R"({"dependencies": [{"from": ["web"], "to": ["billing"]}]})");

  auto validate = run_validate_rules(query(ws));
  ASSERT_TRUE(validate.ok()) << validate.error();
  EXPECT_THAT(validate->text,
              HasSubstr("\n## Declared dependencies not added\n- web → billing: `to`: no package `billing`\n"));

  auto circles = run_find_circular_dependencies(query(ws));
  ASSERT_TRUE(circles.ok()) << circles.error();
  EXPECT_THAT(circles->text, Not(HasSubstr("Declared dependencies")));
}

// Finding and ranking loops needs no rules: the loop core, db comes from the imports and still
// gets a priority. With no rules no edge can break one, so the list of marked edges must be empty.
TEST_F(ValidationRunTest, WithoutConfigurationNothingIsCheckedButSnarvelsAreRanked) {
  const fs::path ws = scratch("shop");
  write_shop(ws, true, nullptr);

  auto report = run_validate_rules(query(ws));
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_FALSE(report->configured);
  // Compared with a default result, so the counters must be zero too, not just the list of
  // violations.
  EXPECT_EQ(RuleCheckResult{}, report->rule_check);
  EXPECT_EQ(1u, report->snarvels.size());

  auto circles = run_find_circular_dependencies(query(ws));
  ASSERT_TRUE(circles.ok()) << circles.error();
  ASSERT_EQ((MemberLists{{"core", "db"}}), members_of(circles->value));
  EXPECT_TRUE(circles->value[0].priority.has_value());
  EXPECT_TRUE(circles->value[0].rule_breaking_edges.empty());
  EXPECT_THAT(circles->text, StartsWith("# Circular Dependencies\n\nFound 1 circular dependency.\n"));
}

// The loop finder returns no rule check, yet it has to consult the rules to mark edges; the same
// edge is expected as in the validate run on this shop.
TEST_F(ValidationRunTest, FindCircularDependenciesMarksRuleBreakingEdges) {
  const fs::path ws = scratch("shop");
  write_shop(ws, true);
  auto circles = run_find_circular_dependencies(query(ws));
  ASSERT_TRUE(circles.ok()) << circles.error();
  ASSERT_EQ(1u, circles->value.size());
  EXPECT_EQ((Edges{{"db", "core"}}), circles->value[0].rule_breaking_edges);
  EXPECT_THAT(circles->text, HasSubstr("breaks a dependency rule: db → core"));
}

// The answers the tools pass on unchanged: the evidence option appends the
// edge evidence to the report, the rule check renders only its section, and
// a workspace without configuration has no rule check at all.
TEST_F(ValidationRunTest, OperationsGiveTheWholeAnswer) {
  const fs::path ws = scratch("shop");
  write_shop(ws, true);
  auto plain = run_find_circular_dependencies(query(ws));
  auto with_evidence = run_find_circular_dependencies(query(ws), true);
  ASSERT_TRUE(plain.ok() && with_evidence.ok());
  // Pins that the evidence is a pure suffix: the text before it is the plain report, unchanged.
  EXPECT_EQ(plain->text + validation::render_snarvel_edge_evidence(plain->value), with_evidence->text);
  EXPECT_THAT(with_evidence->text, HasSubstr("\n## Edges inside each snarvel\n"));

  auto rules = run_rule_validation(query(ws));
  ASSERT_TRUE(rules.ok()) << rules.error();
  // The two levels mean different things. The outer result fails when the workspace cannot be
  // loaded; the inner optional is empty when the load went well but there is no configuration to
  // check against.
  ASSERT_TRUE(rules.value().has_value());
  EXPECT_EQ(validation::render_rule_validation_report(rules.value()->value), rules.value()->text);
  // Both entry points must give the same check for the same folder.
  EXPECT_EQ(run_validate_rules(query(ws))->rule_check, rules.value()->value);

  // A second folder is needed, because write_shop with a null config would leave the velkor.json
  // of ws in place.
  const fs::path plain_ws = scratch("plain");
  write_shop(plain_ws, true, nullptr);
  auto none = run_rule_validation(query(plain_ws));
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none.value().has_value());
}

// Covers the two stages of loading: a folder without sources fails in the scan, and a folder with
// good sources but unreadable JSON fails on the configuration.
TEST_F(ValidationRunTest, LoadFailuresAreReturned) {
  const fs::path empty = scratch("empty");
  auto report = run_validate_rules(query(empty));
  ASSERT_FALSE(report.ok());
  EXPECT_THAT(report.error().display(), StartsWith("Failed to scan workspace: No supported language detected"));

  const fs::path broken = scratch("broken");
  write_shop(broken, false, "{ not json");
  auto circles = run_find_circular_dependencies(query(broken));
  ASSERT_FALSE(circles.ok());
  EXPECT_THAT(circles.error().display(), StartsWith("Failed to load configuration: "));
}

// ---------------------------------------------------------------------------
// Comparison with a git ref, on repositories made here.

class SinceRefTest : public git::testing::GitTest {
 protected:
  // A repository whose committed state is the shop without db -> core.
  fs::path make_shop_repository(const std::string& name = "repo", const std::string& subdir = "") {
    const fs::path repo = scratch(name);
    // The branch name is given because the default depends on the user's git settings, and a later
    // test uses main as a ref.
    git_ok(repo, {"init", "-q", "-b", "main"});
    // With a subdir the shop lies below the top of the repository, while the returned path is
    // still the top, so the caller has to add the subdir itself.
    write_shop(subdir.empty() ? repo : repo / subdir, false);
    commit_all(repo, "shop");
    return repo;
  }
};

TEST_F(SinceRefTest, OnlyWhatTheWorkingTreeAddsIsNew) {
  const fs::path repo = make_shop_repository();
  // db now imports core: a new violation and a new loop. The old violation
  // of web moves down a line, which does not make it new.
  write_shop(repo, true);
  write_file(repo / "apps/web/src/main.ts",
             "// moved\nimport { checkout } from 'core/service'\nimport { Repo } from 'db/repo'\n");

  auto diff = run_validate_since_ref(query(repo), "HEAD");
  ASSERT_TRUE(diff.ok()) << diff.error();
  // The old violation has a new line number but the same ends, so it must be matched with the one
  // at the ref and stay out of this list.
  EXPECT_EQ((Texts{"Disallowed dependency: db::repo -> core::service::checkout"}),
            violation_texts(diff->new_violations));
  EXPECT_EQ((Texts{"Disallowed dependency: web::main -> db::repo::Repo"}),
            violation_texts(diff->unchanged_violations));
  EXPECT_TRUE(diff->resolved_violations.empty());
  ASSERT_EQ((MemberLists{{"core", "db"}}), members_of(diff->new_snarvels));
  // The new snarvel comes ranked and marked, as the report prints it.
  EXPECT_EQ((Edges{{"db", "core"}}), diff->new_snarvels[0].rule_breaking_edges);
  EXPECT_TRUE(diff->new_snarvels[0].priority.has_value());
  EXPECT_EQ(ChangeStatus::Worse, diff->summary.status);
  // The reported locations are the working tree's.
  ASSERT_TRUE(diff->unchanged_violations[0].location);
  EXPECT_EQ(3u, diff->unchanged_violations[0].location->line);
  // The whole answer, as the tool passes it on.
  auto answer = run_validate_since(query(repo), "HEAD");
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The text must equal what the renderer gives for the ranked new loops of the same diff, so the
  // shorter operation adds nothing of its own.
  EXPECT_EQ(validation::render_new_issues_since(*diff, cycles::rank_snarvel_fixes(diff->new_snarvels, nullptr), "HEAD"),
            answer->text);
  expect_clean(repo);
}

// Goes through three states: the loop committed and untouched, then removed in the working tree,
// then that same tree compared with other refs.
TEST_F(SinceRefTest, NothingIsNewWhenTheWorkingTreeOnlyKeepsOrFixes) {
  const fs::path repo = make_shop_repository();
  // Keeps a name for the commit without the loop, since HEAD moves on to the commit with it.
  git_ok(repo, {"tag", "before"});
  // Commit the loop, then take it back out in the working tree.
  write_shop(repo, true);
  commit_all(repo, "loop");

  auto same = run_validate_since_ref(query(repo), "HEAD");
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_TRUE(same->new_violations.empty());
  EXPECT_TRUE(same->new_snarvels.empty());
  EXPECT_EQ(ChangeStatus::Unchanged, same->summary.status);

  auto answer = run_validate_since(query(repo), "HEAD");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ("# No new architecture issues since `HEAD`\n", answer->text);

  // HEAD still holds the loop, so taking out the import of core resolves one violation, db ->
  // core, and one loop. The violation of web exists on both sides and does not count.
  write_shop(repo, false);
  auto fixed = run_validate_since_ref(query(repo), "HEAD");
  ASSERT_TRUE(fixed.ok()) << fixed.error();
  EXPECT_TRUE(fixed->new_violations.empty());
  EXPECT_TRUE(fixed->new_snarvels.empty());
  EXPECT_EQ(1u, fixed->summary.resolved_violation_count);
  EXPECT_EQ(1u, fixed->summary.resolved_snarvel_count);
  EXPECT_EQ(ChangeStatus::Better, fixed->summary.status);

  // Any revision git takes: a tag, a commit expression.
  for (const char* ref : {"before", "HEAD~1", "main"}) {
    // "before" and HEAD~1 name the commit without the loop, which equals the working tree; main
    // names the commit with it, which the tree has fixed. Neither kind of base may yield a new
    // violation.
    auto diff = run_validate_since_ref(query(repo), ref);
    ASSERT_TRUE(diff.ok()) << ref << ": " << diff.error();
    EXPECT_TRUE(diff->new_violations.empty()) << ref;
  }
  expect_clean(repo);
}

TEST_F(SinceRefTest, AWorkspaceInASubfolderIsComparedWithTheSameSubfolder) {
  const fs::path repo = make_shop_repository("mono", "services/shop");
  // A second copy at the top of the repository would hide a wrong base.
  write_shop(repo / "elsewhere", true);
  commit_all(repo, "elsewhere");
  const fs::path ws = repo / "services/shop";
  // Only the shop in the subfolder gains the loop. The copy in elsewhere already has it in the
  // commit, so a comparison with the wrong folder would call it old and the counts below would be
  // 0.
  write_shop(ws, true);

  auto diff = run_validate_since_ref(query(ws), "HEAD");
  ASSERT_TRUE(diff.ok()) << diff.error();
  EXPECT_EQ(1u, diff->new_violations.size());
  EXPECT_EQ(1u, diff->new_snarvels.size());
  expect_clean(repo);
}

TEST_F(SinceRefTest, AnUnnamedPackageAtTheTopKeepsItsNameAtTheRef) {
  // The package takes its folder's name; at the ref that folder is the
  // worktree's, which must not turn the old loop a <-> b into a new one.
  const fs::path repo = scratch("app");
  git_ok(repo, {"init", "-q", "-b", "main"});
  // No name is given, so the package is called after its folder, app, and that name becomes the
  // first part of each member path.
  write_file(repo / "package.json", R"({"private": true})");
  write_file(repo / "src/a.ts", "import { b } from './b'\nexport const a = 1\n");
  write_file(repo / "src/b.ts", "import { a } from './a'\nexport const b = 1\n");
  write_file(repo / "src/c.ts", "export const c = 1\n");
  write_file(repo / "src/d.ts", "export const d = 1\n");
  commit_all(repo, "loop");
  // This second loop, c <-> d, exists in the working tree only, so the test has one loop of each
  // kind: one to report and one to recognise.
  write_file(repo / "src/c.ts", "import { d } from './d'\nexport const c = 1\n");
  write_file(repo / "src/d.ts", "import { c } from './c'\nexport const d = 1\n");

  auto diff = run_validate_since_ref(query(repo), "HEAD");
  ASSERT_TRUE(diff.ok()) << diff.error();
  EXPECT_EQ((MemberLists{{"app::c", "app::d"}}), members_of(diff->new_snarvels));
  // Were the names at the ref built from another folder, this loop would turn up twice, as new
  // under app and as resolved under the other name. That is why all three lists are checked.
  EXPECT_EQ((MemberLists{{"app::a", "app::b"}}), members_of(diff->unchanged_snarvels));
  EXPECT_TRUE(diff->resolved_snarvels.empty());
  expect_clean(repo);
}

TEST_F(SinceRefTest, TheBaseIsJudgedByTheWorkingTreesRulesAndDeclarations) {
  // The ref has no configuration at all; the working tree adds rules and
  // declares db -> core, which closes the loop in both snapshots.
  const fs::path repo = scratch("repo");
  git_ok(repo, {"init", "-q", "-b", "main"});
  write_shop(repo, false, nullptr);
  commit_all(repo, "no rules yet");
  // Position 1 is just after the opening brace, and the inserted text ends with a comma, so the
  // declaration becomes the first key ahead of "layers" and the JSON stays valid.
  const std::string config = std::string(kLayeredConfig).insert(1, R"("dependencies": [{"from": ["db", "repo"], "to": ["core", "service"]}],)");
  // Written after the commit, so the ref itself has no velkor.json to judge by.
  write_file(repo / "velkor.json", config);

  auto diff = run_validate_since_ref(query(repo), "HEAD");
  ASSERT_TRUE(diff.ok()) << diff.error();
  // web -> db breaks today's rules at the ref too: old, not new.
  EXPECT_TRUE(diff->new_violations.empty()) << ::testing::PrintToString(violation_texts(diff->new_violations));
  // The two are web -> db, from the imports, and db -> core, from the declaration. Both count as
  // old only if today's rules and declarations are applied to the ref as well.
  EXPECT_EQ(2u, diff->unchanged_violations.size());
  EXPECT_TRUE(diff->new_snarvels.empty());
  EXPECT_EQ((MemberLists{{"core", "db"}}), members_of(diff->unchanged_snarvels));
  expect_clean(repo);
}

// The added import of core would be a violation under the layered config. With no rules on either
// side it shows up only as a new loop.
TEST_F(SinceRefTest, WithoutAnyConfigurationOnlySnarvelsAreCompared) {
  const fs::path repo = scratch("repo");
  git_ok(repo, {"init", "-q", "-b", "main"});
  write_shop(repo, false, nullptr);
  commit_all(repo, "plain");
  write_shop(repo, true, nullptr);

  auto diff = run_validate_since_ref(query(repo), "HEAD");
  ASSERT_TRUE(diff.ok()) << diff.error();
  EXPECT_TRUE(diff->new_violations.empty());
  EXPECT_TRUE(diff->unchanged_violations.empty());
  EXPECT_EQ((MemberLists{{"core", "db"}}), members_of(diff->new_snarvels));
  expect_clean(repo);
}

TEST_F(SinceRefTest, EveryFailureBecomesItsErrorText) {
  const fs::path repo = make_shop_repository();
  // A complete, valid shop, so the only thing that can go wrong is that the folder is not in a
  // repository.
  const fs::path plain = scratch("plain");
  write_shop(plain, false);
  // This folder is not in a repository either. Were git asked first, the error would be the one
  // about the repository, so the expected text also pins the order of the steps.
  const fs::path broken = scratch("broken");
  write_shop(broken, false, "{ not json");
  // A folder that exists now but not at the ref.
  const fs::path added = repo / "later";
  // Lies inside the repository but is not committed: it loads in the working tree, while at the
  // ref there is nothing to scan.
  write_shop(added, false);

  struct Case {
    fs::path workspace;
    std::string since;
    std::string want_prefix;
  };
  // The refs that cannot be resolved include an empty one and one that looks like a command-line
  // option; all of them have to come back as git errors, not as a comparison with some default.
  const std::vector<Case> cases = {
      {plain, "HEAD", "Failed to scan workspace: not a git repository"},
      {repo, "no-such-ref", "Failed to scan workspace: git error: "},
      {repo, "", "Failed to scan workspace: git error: "},
      {repo, "--orphan=x", "Failed to scan workspace: git error: "},
      // The configuration is read before git is asked anything.
      {broken, "HEAD", "Failed to load configuration: "},
      {added, "HEAD", "Failed to scan workspace: No supported language detected in workspace: "},
  };
  for (const Case& c : cases) {
    auto diff = run_validate_since_ref(query(c.workspace), c.since);
    ASSERT_FALSE(diff.ok()) << c.workspace << " since " << c.since;
    EXPECT_THAT(diff.error().display(), StartsWith(c.want_prefix)) << c.since;
  }
  {
    // PATH changes for the whole process: the cleaner's git of the runs
    // above must be done first.
    git::wait_for_background_removals();
    // An empty folder used as the whole PATH, so no git program can be found in it.
    const fs::path no_git = scratch("no-git-here");
    // Restores PATH at the end of this block, which the run after it relies on.
    ScopedEnv path("PATH", no_git.string());
    auto diff = run_validate_since_ref(query(repo), "HEAD");
    ASSERT_FALSE(diff.ok());
    EXPECT_EQ("Failed to scan workspace: git is not installed or not on PATH", diff.error().display());
  }
  // Fails on the ref, not on a missing git, so PATH is back; the message also has to name the ref
  // that was asked for.
  auto unknown = run_validate_since_ref(query(repo), "no-such-ref");
  ASSERT_FALSE(unknown.ok());
  EXPECT_THAT(unknown.error().display(), HasSubstr("no-such-ref"));
  expect_clean(repo);
}

// Runs overlap on one repository, and failing runs are mixed in, so that both ways out of an
// operation are tried while others are still at work.
TEST_F(SinceRefTest, OverlappingRunsLeaveNothingBehind) {
  const fs::path repo = make_shop_repository();
  write_shop(repo, true);
  constexpr int kRuns = 8;
  // Sized before the threads start, so each thread writes its own element and no lock is needed;
  // growing the vector while they run would break that.
  std::vector<std::string> outcomes(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    // i is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because the threads are joined before these locals go away.
    threads.emplace_back([&, i] {
      // Runs 3 and 7 ask for a ref that does not exist; the other six compare with HEAD.
      auto diff = run_validate_since_ref(query(repo), i % 4 == 3 ? "no-such-ref" : "HEAD");
      outcomes[i] = diff.ok() ? std::to_string(diff->new_violations.size()) + " new" : diff.error().display();
    });
  }
  // All threads have to finish before outcomes is read. The checks are made here, on the main
  // thread, from the texts that the runs left.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kRuns; ++i) {
    if (i % 4 == 3) {
      EXPECT_THAT(outcomes[i], StartsWith("Failed to scan workspace: git error: ")) << i;
    } else {
      // The one new violation is db -> core; web -> db was already in the commit. A different
      // number would mean that one run had seen another run's state.
      EXPECT_EQ("1 new", outcomes[i]) << i;
    }
  }
  expect_clean(repo);
}

}  // namespace
}  // namespace velkor::operations
