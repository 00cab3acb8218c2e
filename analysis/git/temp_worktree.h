#pragma once
// Temporary detached worktrees of a git ref, and where a directory lies
// inside its repository.
//
// `validate` with `since` reads the workspace as it was at a ref without
// touching the user's checkout:
//   prefix   = git_show_prefix(workspace)            // "apps/web/" or ""
//   worktree = TempWorktree::create(workspace, ref)
//   scan worktree.path() / prefix, compare, and let `worktree` go.
//
// Layout on disk: each worktree sits inside a private folder that only this
// user can enter (mkdtemp, mode 0700), made in the system temporary folder:
//   $TMPDIR/vk-worktree-<pid>-<n>-XXXXXX/vk-worktree-<pid>-<n>
// <n> is a process-wide counter, so names never repeat within a process and
// the pid keeps concurrent servers apart. The private folder keeps another
// user from planting a file or link at the predictable worktree path before
// git fills it.
//
// Nothing is left behind: releasing the owner runs `git worktree remove`;
// when that fails, our folder is deleted and `git worktree prune` drops the
// record. Worktrees still alive when the process exits are removed then; a
// process that ends on a signal or with _Exit calls
// remove_worktrees_for_exit first, and what a killed process left is
// removed by the next server's remove_abandoned_worktrees.
//
// Thread safety: one process-wide lock serialises every worktree add and
// remove of this process (git must not edit a repository's worktree records
// from two of our children at once); it is held around one git child at a
// time and never across a scan.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "analysis/git/git_error.h"
#include "model/result.h"

namespace velkor::git {

class TempWorktree {
 public:
  // Checks `revision` out, detached, into a new temporary worktree of the
  // repository that holds `directory`. The revision is passed to git as a
  // revision only: one that begins with "-" is refused before git runs. On
  // failure nothing is left on disk or in the repository.
  static Result<TempWorktree, GitError> create(const std::filesystem::path& directory,
                                               std::string_view revision);

  TempWorktree(TempWorktree&& other) noexcept;
  TempWorktree& operator=(TempWorktree&& other) noexcept;
  TempWorktree(const TempWorktree&) = delete;
  TempWorktree& operator=(const TempWorktree&) = delete;
  // Removes the worktree; a failure is ignored (the fallbacks above apply).
  ~TempWorktree();

  // The folder git checked the revision out into (absolute).
  const std::filesystem::path& path() const { return worktree_path_; }
  // The directory given at creation; every git command of this worktree runs
  // with -C and it.
  const std::filesystem::path& repository_directory() const { return repository_; }

 private:
  TempWorktree(std::size_t number, std::filesystem::path repository, std::filesystem::path worktree);
  void remove() noexcept;

  std::size_t number_ = 0;
  std::filesystem::path repository_;
  std::filesystem::path worktree_path_;
  bool owned_ = false;  // false once moved from or removed
};

// The directory's path relative to the top of its repository, as git prints
// it: "apps/web/" two levels down, "" at the top. NotARepository outside any
// repository.
Result<std::string, GitError> git_show_prefix(const std::filesystem::path& directory);

// Removes every worktree this process created and still holds; their owners'
// later release then does nothing. Runs by itself when the process exits
// normally (std::exit or a return from main), and from then on no worktree is
// created; the server may also call it at the end of serving. Safe to call
// more than once.
void remove_remaining_worktrees() noexcept;

// remove_remaining_worktrees, and no worktree is created from then on: for
// a process about to end by other means than exit (a signal, _Exit).
void remove_worktrees_for_exit() noexcept;

// Removes what servers that are gone left behind: every private folder of
// this user in the temporary folder whose name carries the pid of a process
// that no longer runs, with the worktree inside it unregistered from its
// repository. Folders of live processes, of other users, and anything not
// made as a private folder (a link, another mode) are left alone.
void remove_abandoned_worktrees() noexcept;

}  // namespace velkor::git
