#pragma once
// Judging a whole change: two snapshots of one workspace, before and after,
// compared by structure and validated against the layer rules, with the
// violations and snarvels the change adds, removes or leaves.
//
// Against a git ref:
//   base   = merge-base(ref, head or HEAD), or the ref itself when the two
//            histories share no commit
//   before = the workspace scanned at `base`, checked out into a temporary
//            worktree (at the workspace's place inside the repository)
//   after  = the head ref scanned the same way, or the working tree itself
//            (uncommitted edits included) without a head ref
// Both snapshots are judged by the working tree's configuration (rules,
// ignore paths, declared dependencies); the file stored at the base is not
// read. Between two directories each snapshot has its own configuration,
// and `validation_current_rules` judges both by the after directory's.
//
// Every failure is a WorkspaceLoadError; git failures read "Failed to scan
// workspace: not a git repository" and the like. No worktree outlives the
// call.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comparison/change_verdict.h"
#include "model/building_block.h"
#include "model/language.h"
#include "model/result.h"
#include "model/workspace_load_error.h"

namespace velkor::operations {

// `language`: none asks for detection.
Result<comparison::ChangeValidation, WorkspaceLoadError> validate_change_against_ref(
    const std::filesystem::path& workspace, std::string_view base_ref, std::optional<std::string_view> head_ref,
    std::optional<Language> language, std::optional<std::vector<std::string>> ignore_paths);

Result<comparison::ChangeValidation, WorkspaceLoadError> validate_change_between_dirs(
    const std::filesystem::path& before, const std::filesystem::path& after, std::optional<Language> language);

// The workspace as it is at `revision`: checked out into a temporary
// worktree of the repository that holds `workspace`, scanned at `prefix`
// inside it, and the worktree removed again whatever the scan gave.
Result<std::vector<BuildingBlock>, WorkspaceLoadError> scan_at_revision(
    const std::filesystem::path& workspace, std::string_view revision, std::string_view prefix,
    std::optional<Language> language, const std::optional<std::vector<std::string>>& ignore_paths);

}  // namespace velkor::operations
