#pragma once
// The git command lines of the history features: merge bases, the working
// tree's changed paths, the commit log with or without the files of each
// commit, the names of files that differ between two revisions, and the
// local branch names.
//
// Every command goes through run_git (git -C <dir> ..., an argument vector,
// never a shell). Path lists are read NUL-separated (-z), so names holding
// blanks, " -> ", quotes, line feeds or non-ASCII characters come back whole
// and unquoted. Revisions stand behind --end-of-options, so one that begins
// with "-" is never read as an option.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/git/git_error.h"
#include "analysis/git/git_runner.h"
#include "model/result.h"

namespace velkor::history {

// hash (%H), committer date (%cI, strict ISO 8601) and subject (%s).
using CommitRecord = git::CommitLine;

struct CommitWithFiles {
  std::string hash;
  std::string date;
  std::string subject;
  // The paths the commit changed, relative to the repository root, in git's
  // order.
  std::vector<std::string> files;

  bool operator==(const CommitWithFiles&) const = default;
};

// The format of both log commands: hash, date and subject with U+001F
// between them.
inline constexpr std::string_view kLogFormat = "--pretty=format:%H%x1f%cI%x1f%s";

// The common ancestor of a and b, trimmed; none when the two histories are
// unrelated (git fails without a message then).
Result<std::optional<std::string>, git::GitError> git_merge_base(const std::filesystem::path& dir, std::string_view a,
                                                                 std::string_view b);

// The paths of `git status --porcelain -z --untracked-files=all`: one per
// entry, a rename or copy giving its old path and then its new one.
Result<std::vector<std::string>, git::GitError> git_status_porcelain(const std::filesystem::path& dir);

// The newest `count` commits of HEAD.
Result<std::vector<CommitRecord>, git::GitError> git_log(const std::filesystem::path& dir, std::uint64_t count);

// The files that differ between two revisions.
Result<std::vector<std::string>, git::GitError> git_diff_names(const std::filesystem::path& dir, std::string_view from,
                                                               std::string_view to);

// The short names of the local branches.
Result<std::vector<std::string>, git::GitError> git_local_branches(const std::filesystem::path& dir);

// The newest `count` commits along the first parents of `revision` (HEAD
// when none), each with the files it changed; `since` is any date git
// accepts and is passed on unchanged.
Result<std::vector<CommitWithFiles>, git::GitError> git_log_with_files(const std::filesystem::path& dir,
                                                                       std::uint64_t count,
                                                                       std::optional<std::string_view> since,
                                                                       std::optional<std::string_view> revision);

// The same command as git_log_with_files without a revision; the file lists
// are dropped.
Result<std::vector<CommitRecord>, git::GitError> git_log_first_parent(const std::filesystem::path& dir,
                                                                      std::uint64_t count,
                                                                      std::optional<std::string_view> since);

// The argument lists behind the commands above (after "-C" and the
// directory), for the callers that run them elsewhere.
std::vector<std::string> log_with_files_arguments(std::uint64_t count, std::optional<std::string_view> since,
                                                  std::optional<std::string_view> revision);

// Parsers of the NUL-separated outputs.
std::vector<std::string> parse_status_entries(std::string_view output);
std::vector<CommitWithFiles> parse_log_with_files(std::string_view output);
// Lines split at "\n" (a "\r" before it dropped); a last line feed adds no
// empty line.
std::vector<std::string> split_output_lines(std::string_view output);

}  // namespace velkor::history
