/*
 * Turns each side of a change into a list of root blocks and hands both lists to the structural
 * diff and to the rule validation. Both entry points keep one order: read configuration, merge the
 * ignore paths, scan before and after, add the declared dependencies to the scanned trees, then
 * compare. A failed read, git call or scan returns its error at once, so nothing is compared
 * unless both scans succeeded. The loaded configurations stay in locals of the entry point because
 * the rules pointers passed to the later steps point into them.
 */
#include "operations/change_validation.h"

#include <utility>

#include "analysis/git/temp_worktree.h"
#include "analysis/history/git_history.h"
#include "config/config_load.h"
#include "config/declared_dependencies.h"
#include "config/effective_config.h"
#include "operations/validation_run.h"
#include "operations/workspace_loading.h"

namespace velkor::operations {

namespace {

using ConfigRead = Result<std::optional<ConfigFile>, WorkspaceLoadError>;

// An ok result can still hold no configuration; pointer_to turns that into a null rules pointer.
// Only a failed load becomes an error.
ConfigRead read_config(const std::filesystem::path& dir) {
  auto read = config::load_workspace_config(dir);
  if (!read.ok()) return Err(WorkspaceLoadError::config_load(read.error().display()));
  return std::move(read).value();
}

// The pointer aims into the caller's optional, so that optional must outlive each use of it.
// Passing a temporary would leave it dangling.
const ConfigFile* pointer_to(const std::optional<ConfigFile>& config) { return config ? &*config : nullptr; }

}  // namespace

Result<std::vector<BuildingBlock>, WorkspaceLoadError> scan_at_revision(
    const std::filesystem::path& workspace, std::string_view revision, std::string_view prefix,
    std::optional<Language> language, const std::optional<std::vector<std::string>>& ignore_paths) {
  auto worktree = git::TempWorktree::create(workspace, revision);
  if (!worktree.ok()) return Err(git_error_to_load_error(worktree.error()));
  // The worktree goes when `worktree` does, after the scan either way.
  return scan_workspace(worktree_scan_directory(worktree->path(), prefix), language, ignore_paths);
}

Result<comparison::ChangeValidation, WorkspaceLoadError> validate_change_against_ref(
    const std::filesystem::path& workspace, std::string_view base_ref, std::optional<std::string_view> head_ref,
    std::optional<Language> language, std::optional<std::vector<std::string>> ignore_paths) {
  ConfigRead config = read_config(workspace);
  if (!config.ok()) return Err(std::move(config).error());
  const ConfigFile* rules = pointer_to(*config);
  const std::optional<std::vector<std::string>> ignored = config::merge_ignore_paths(ignore_paths, rules);

  // A worktree is checked out from the repository root, while the workspace may be a folder below
  // it. For a workspace at `apps/web` inside the repository, the scan of the worktree has to start
  // at `apps/web` too, or the two sides would not line up.
  auto prefix = git::git_show_prefix(workspace);
  if (!prefix.ok()) return Err(git_error_to_load_error(prefix.error()));
  auto merge_base = history::git_merge_base(workspace, base_ref, head_ref.value_or("HEAD"));
  if (!merge_base.ok()) return Err(git_error_to_load_error(merge_base.error()));
  // No common ancestor (unrelated histories): the base ref itself.
  const std::string base_revision =
      merge_base->has_value() && !(*merge_base)->empty() ? **merge_base : std::string(base_ref);

  auto before = scan_at_revision(workspace, base_revision, *prefix, language, ignored);
  if (!before.ok()) return Err(std::move(before).error());
  auto after = head_ref ? scan_at_revision(workspace, *head_ref, *prefix, language, ignored)
                        : scan_workspace(workspace, language, ignored);
  if (!after.ok()) return Err(std::move(after).error());

  // Refused declarations do not change what the change did.
  (void)config::apply_config_declared_dependencies(*before, workspace, rules);
  (void)config::apply_config_declared_dependencies(*after, workspace, rules);

  comparison::ChangeValidation result;
  result.validation = validate_both_snapshots(*before, rules, *after, rules, language);
  result.structure = comparison::diff_workspaces(*before, *after);
  // Both sides were already judged by the working tree's rules, so a second validation would take
  // the same arguments; the copy stands in for it.
  result.validation_current_rules = result.validation;
  return result;
}

Result<comparison::ChangeValidation, WorkspaceLoadError> validate_change_between_dirs(
    const std::filesystem::path& before_dir, const std::filesystem::path& after_dir, std::optional<Language> language) {
  ConfigRead before_config = read_config(before_dir);
  if (!before_config.ok()) return Err(std::move(before_config).error());
  ConfigRead after_config = read_config(after_dir);
  if (!after_config.ok()) return Err(std::move(after_config).error());
  const ConfigFile* before_rules = pointer_to(*before_config);
  const ConfigFile* after_rules = pointer_to(*after_config);
  // One ignore list serves both scans. With a list per side, a path that only one side ignores
  // would show up in the diff as blocks added or removed.
  const std::optional<std::vector<std::string>> ignored = config::merge_ignore_paths(std::nullopt, after_rules);

  auto before = scan_workspace(before_dir, language, ignored);
  if (!before.ok()) return Err(std::move(before).error());
  auto after = scan_workspace(after_dir, language, ignored);
  if (!after.ok()) return Err(std::move(after).error());

  (void)config::apply_config_declared_dependencies(*before, after_dir, after_rules);
  (void)config::apply_config_declared_dependencies(*after, after_dir, after_rules);

  comparison::ChangeValidation result;
  result.structure = comparison::diff_workspaces(*before, *after);
  // This call and the next differ only in the rules for the before side. If the change adds a rule
  // that the old code already breaks, the before side is judged here without that rule and in the
  // next call with it.
  result.validation = validate_both_snapshots(*before, before_rules, *after, after_rules, language);
  result.validation_current_rules = validate_both_snapshots(*before, after_rules, *after, after_rules, language);
  return result;
}

}  // namespace velkor::operations
