/*
 * Checks a workspace's references against its layer rules, finds its dependency loops, and
 * compares both results with those of a git ref. load_rule_snapshot and ranked_snarvels compute
 * the two halves, and validate_rules_core joins them, marks the edges and renders. The run_ entry
 * points put loading in front and pass a load failure on as their error. The comparison loads for
 * itself instead of calling load_workspace, because one configuration has to serve two trees.
 * Configurations travel as plain pointers into the loaded result, which must therefore outlive the
 * check.
 */
#include "operations/validation_run.h"

#include <filesystem>
#include <utility>

#include "analysis/git/temp_worktree.h"
#include "config/config_load.h"
#include "config/declared_dependencies.h"
#include "config/effective_config.h"
#include "core/cycles/circular_dependencies.h"
#include "core/cycles/priority.h"
#include "core/cycles/rule_breaking.h"
#include "core/cycles/snarvel_fixes.h"
#include "core/cycles/symbol_moves.h"
#include "model/block_lookup.h"
#include "model/escaping.h"
#include "core/validation/evidence.h"
#include "core/validation/report.h"
#include "operations/workspace_loading.h"

namespace velkor::operations {

using validation::collect_dependency_evidence;
using validation::DependencyEvidence;
using validation::EvidenceReference;
using validation::is_violating_edge;
using validation::new_circular_dependencies_since;
using validation::render_circular_dependencies_report;
using validation::render_new_issues_since;
using validation::render_snarvel_edge_evidence;
using validation::render_validation_report;
using validation::RuleCheckResult;
using validation::RuleViolation;
using validation::validate_workspace_rules;
using validation::ValidationDiff;
using validation::ValidationOutput;

namespace fs = std::filesystem;
using cycles::CircularDependency;

namespace {

// Only violations between two layered modules mark a snarvel edge: code in
// no layer breaks a rule by being unplaced, and cutting the loop there would
// not be the obvious first step.
void mark_rule_breaking_edges(std::vector<CircularDependency>& snarvels, const RuleCheckResult& check) {
  // The first callback selects the violations that count, the second tests whether an edge is one
  // of them. A violation from a layered module to an unplaced one has no `to.layer`, so it marks
  // nothing.
  cycles::mark_rule_breaking_cycle_edges(
      snarvels, check.violations,
      [](const RuleViolation& violation) { return violation.from.layer.has_value() && violation.to.layer.has_value(); },
      [](std::string_view from, std::string_view to, const std::vector<RuleViolation>& violations) {
        return is_violating_edge(from, to, violations);
      });
}

// Finds the loops and orders them in place. Callers mark edges afterwards, on the ranked list.
std::vector<CircularDependency> ranked_snarvels(const std::vector<BuildingBlock>& roots) {
  std::vector<CircularDependency> snarvels = cycles::find_circular_dependencies(roots);
  cycles::rank_circular_dependencies(roots, snarvels);
  return snarvels;
}

}  // namespace

// A null configuration returns the default result, so callers can pass it on to the marking step
// without a check of their own; with no violations in it, no edge gets marked.
RuleCheckResult load_rule_snapshot(const std::vector<BuildingBlock>& roots, const ConfigFile* config,
                                   std::optional<Language> language) {
  RuleCheckResult result;
  if (config == nullptr) return result;

  const std::vector<const BuildingBlock*> languages = language_roots(roots);
  // Without language roots the tree belongs to a single language, so the roots themselves are
  // checked in one go and the caller's `language` picks the configuration. With language roots
  // that argument is not used, since each root's name picks its own.
  if (languages.empty()) return validate_workspace_rules(roots, config::effective_config_for_language(*config, language));

  // Each language root answers to its own `workspaces` entry, or to the top
  // level when it has none.
  for (const BuildingBlock* root : languages) {
    // The children are passed, not the language root itself, so each language is checked as a tree
    // of its own.
    RuleCheckResult part =
        validate_workspace_rules(root->children, config::config_for_language_root(*config, root->name));
    // Moves the violations out of `part`, which is dropped at the end of the iteration. Appending
    // keeps them grouped by language, in root order.
    result.violations.insert(result.violations.end(), std::make_move_iterator(part.violations.begin()),
                             std::make_move_iterator(part.violations.end()));
    // The counts are sums over the languages: roots with 10 and 5 checked references give 15.
    result.checked_references += part.checked_references;
    result.allowed_references += part.allowed_references;
  }
  return result;
}

ValidationReport validate_rules_core(const std::vector<BuildingBlock>& roots, const ConfigFile* config,
                                     std::optional<Language> language) {
  ValidationReport report;
  report.rule_check = load_rule_snapshot(roots, config, language);
  report.snarvels = ranked_snarvels(roots);
  // Needs both earlier steps, and must come before rendering so that the text is made from marked
  // edges.
  mark_rule_breaking_edges(report.snarvels, report.rule_check);
  // The null argument means no symbol index: this report ranks its fixes without symbol records,
  // unlike run_find_circular_dependencies.
  report.text = render_validation_report(report.rule_check, report.snarvels,
                                         cycles::rank_snarvel_fixes(report.snarvels, nullptr));
  // Without a configuration the rule check has no violations, just as when every rule is kept;
  // this flag tells the two apart.
  report.configured = config != nullptr;
  return report;
}

Result<ValidationReport, WorkspaceLoadError> run_validate_rules(const WorkspaceQuery& query) {
  auto loaded = load_workspace(query.path, query.language, query.ignore_paths);
  if (!loaded.ok()) return Err(std::move(loaded).error());
  // Points into `loaded`, so it is valid only while `loaded` lives and its configuration is not
  // moved out.
  const ConfigFile* config = loaded->config ? &*loaded->config : nullptr;
  ValidationReport report = validate_rules_core(loaded->roots, config, query.language);
  // The refused declarations are known only from loading, so their section is added here and not
  // in validate_rules_core.
  report.text += config::render_declared_dependency_problems(loaded->declared_not_added);
  return report;
}

Result<std::optional<Answer<RuleCheckResult>>, WorkspaceLoadError> run_rule_validation(const WorkspaceQuery& query) {
  auto loaded = load_workspace(query.path, query.language, query.ignore_paths);
  if (!loaded.ok()) return Err(std::move(loaded).error());
  // A missing configuration is a success holding an empty optional, distinct from a load error.
  if (!loaded->config) return std::optional<Answer<RuleCheckResult>>();
  RuleCheckResult check = load_rule_snapshot(loaded->roots, &*loaded->config, query.language);
  // Rendered in its own statement, before `check` is moved into the answer.
  std::string text = validation::render_rule_validation_report(check);
  return std::optional<Answer<RuleCheckResult>>(Answer<RuleCheckResult>{std::move(check), std::move(text)});
}

Result<Answer<std::vector<CircularDependency>>, WorkspaceLoadError> run_find_circular_dependencies(
    const WorkspaceQuery& query, bool evidence) {
  auto loaded = load_workspace(query.path, query.language, query.ignore_paths);
  if (!loaded.ok()) return Err(std::move(loaded).error());
  const ConfigFile* config = loaded->config ? &*loaded->config : nullptr;

  // The loops come from the tree alone, so they are found even without a configuration; only the
  // marking on the next line depends on one.
  std::vector<CircularDependency> snarvels = ranked_snarvels(loaded->roots);
  mark_rule_breaking_edges(snarvels, load_rule_snapshot(loaded->roots, config, query.language));
  // Every reference of the workspace: the symbol moves are read from them.
  const DependencyEvidence references = collect_dependency_evidence(loaded->roots, {}, {});
  // One index over the workspace's references serves every snarvel.
  std::optional<cycles::SymbolIndex> index;
  // With no references the index stays unset and the ranking gets a null pointer, as in the plain
  // validation report.
  if (!references.references.empty()) {
    // The callback reads `references` by position. That object is declared before `index`, so it
    // is also destroyed after it.
    index.emplace(references.references.size(), [&](std::size_t i) {
      const EvidenceReference& r = references.references[i];
      return cycles::SymbolRecord{r.from, r.to, r.symbol};
    });
  }
  const std::vector<cycles::SnarvelFixes> fixes = cycles::rank_snarvel_fixes(snarvels, index ? &*index : nullptr);
  std::string text = render_circular_dependencies_report(snarvels, fixes);
  if (evidence) text += render_snarvel_edge_evidence(snarvels);
  // The list is moved out last, because the fixes, the report and the evidence section are all
  // made from it.
  return Answer<std::vector<CircularDependency>>{std::move(snarvels), std::move(text)};
}

ValidationDiff validate_both_snapshots(const std::vector<BuildingBlock>& base_roots, const ConfigFile* base_config,
                                       const std::vector<BuildingBlock>& working_roots,
                                       const ConfigFile* working_config, std::optional<Language> language) {
  ValidationReport base = validate_rules_core(base_roots, base_config, language);
  ValidationReport working = validate_rules_core(working_roots, working_config, language);
  // Only violations and loops enter the comparison; the reference counts and the rendered texts of
  // both runs are dropped.
  const ValidationOutput base_output{std::move(base.rule_check.violations), std::move(base.snarvels)};
  const ValidationOutput working_output{std::move(working.rule_check.violations), std::move(working.snarvels)};
  return new_circular_dependencies_since(base_output, working_output);
}

// The folder of the ref's snapshot that corresponds to the workspace: git
// prints the prefix with '/' separators and a trailing '/' ("apps/web/"),
// which is appended component by component so that no trailing separator
// ends up in the scanned root.
fs::path worktree_scan_directory(const fs::path& worktree, std::string_view prefix) {
  // For "apps/web/" the loop appends "apps" (0 to 4) and "web" (5 to 8), then finds an empty piece
  // at 9 and stops. Empty pieces are skipped, so an empty prefix returns the worktree itself, and
  // a leading '/' cannot turn into an absolute path that replaces `base`.
  fs::path base = worktree;
  std::size_t start = 0;
  while (start <= prefix.size()) {
    std::size_t end = prefix.find('/', start);
    if (end == std::string_view::npos) end = prefix.size();
    if (end > start) base /= fs::path(std::string(prefix.substr(start, end - start)));
    start = end + 1;
  }
  return base;
}

// Git failures share the scan kind of error, so callers handle them like a failed scan.
WorkspaceLoadError git_error_to_load_error(const git::GitError& error) {
  return WorkspaceLoadError::scan(error.display());
}

Result<ValidationDiff, WorkspaceLoadError> run_validate_since_ref(const WorkspaceQuery& query,
                                                                  std::string_view since) {
  // A broken configuration ends the run before git is asked anything.
  auto read = config::load_workspace_config(query.path);
  if (!read.ok()) return Err(WorkspaceLoadError::config_load(read.error().display()));
  // A reference into `read`, which must stay unmoved until the last use of `config` at the return.
  const std::optional<ConfigFile>& config_file = read.value();
  const ConfigFile* config = config_file ? &*config_file : nullptr;
  // Merged once and copied into both scans, so a folder ignored on one side is ignored on the
  // other and does not show up as a difference.
  const std::optional<std::vector<std::string>> ignore_paths = config::merge_ignore_paths(query.ignore_paths, config);

  // Asked before the checkout is made, so a path outside a repository fails without creating one.
  auto prefix = git::git_show_prefix(query.path);
  if (!prefix.ok()) return Err(git_error_to_load_error(prefix.error()));
  // Owned until the base is scanned, then handed to the cleaner; every
  // return in between removes it.
  auto worktree = git::TempWorktree::create(query.path, since);
  if (!worktree.ok()) return Err(git_error_to_load_error(worktree.error()));

  const fs::path base_dir = worktree_scan_directory(worktree->path(), *prefix);
  auto base = scan_workspace(base_dir, query.language, ignore_paths);
  // The checkout has served: it goes while the answer is made and sent.
  std::move(worktree.value()).release_in_background();
  // Tested only after the checkout was handed over, so a failed base scan releases it too.
  if (!base.ok()) return Err(std::move(base).error());
  auto working = scan_workspace(query.path, query.language, ignore_paths);
  if (!working.ok()) return Err(std::move(working).error());

  // Both sides get today's declared dependencies; refusals do not matter
  // for what is new.
  (void)config::apply_config_declared_dependencies(*base, query.path, config);
  (void)config::apply_config_declared_dependencies(*working, query.path, config);

  // The same configuration goes in twice, so differences come from the trees and not from changed
  // rules.
  return validate_both_snapshots(*base, config, *working, config, query.language);
}

Result<Answer<ValidationDiff>, WorkspaceLoadError> run_validate_since(const WorkspaceQuery& query,
                                                                     std::string_view since) {
  Result<ValidationDiff, WorkspaceLoadError> diff = run_validate_since_ref(query, since);
  if (!diff.ok()) return Err(std::move(diff).error());
  std::string text;
  // Both lists must be empty: a new violation that closes no loop still gets the full report.
  if (diff->new_violations.empty() && diff->new_snarvels.empty()) {
    text = "# No new architecture issues since `" + escape_control_characters(since) + "`\n";
  } else {
    text = render_new_issues_since(*diff, cycles::rank_snarvel_fixes(diff->new_snarvels, nullptr), since);
  }
  // The text was rendered from `diff` above, so its value can be moved out here.
  return Answer<ValidationDiff>{std::move(diff).value(), std::move(text)};
}

}  // namespace velkor::operations
