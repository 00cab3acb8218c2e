#pragma once
// Finding the repository that encloses a path, without running git.
//
// The walk starts at the path (made absolute and lexically normalised) and
// goes up through its parent folders to the root. In each folder it looks,
// in this order, for
//   1. a `.git` directory that is a git directory: a work tree, the folder;
//   2. a `.git` file "gitdir: <path>": a linked worktree or a submodule; the
//      named folder (relative to the folder holding the file) must be a git
//      directory, and the folder holding the file is the work tree;
//   3. the folder itself being a git directory: a bare repository (or the
//      inside of a `.git` folder), with no work tree.
// The first hit wins. For /r/src/main.c inside a checkout at /r that gives
// git directory /r/.git and work tree /r.
//
// A git directory holds a HEAD file, and objects/ and refs/ folders; in a
// linked worktree's git directory a `commondir` file names the folder that
// holds the shared objects/ and refs/.
//
// Parents are taken as text ("/a/b/.." is "/a"), so a link among them can
// never send the walk round in a loop. Nothing is logged and no process runs.

#include <filesystem>
#include <optional>

#include "analysis/git/git_error.h"
#include "model/result.h"

namespace velkor::git {

// An open repository: where its git data and its checkout are. All paths are
// absolute and lexically normal, without a trailing separator.
struct GitRepository {
  std::filesystem::path git_dir;
  // Where the shared data (objects, refs, config) lives: git_dir itself,
  // except for a linked worktree, whose git_dir holds only its own HEAD.
  std::filesystem::path common_dir;
  // Absent for a bare repository.
  std::optional<std::filesystem::path> work_tree;

  bool is_bare() const { return !work_tree.has_value(); }
  bool operator==(const GitRepository&) const = default;
};

// The repository that encloses `path`, looked up as described above. Fails
// (always GitError::Failed) with
//   "could not find repository at '<path>'"           when no folder matches;
//   "the .git file at '<file>' is malformed"           for a .git file without
//                                                      "gitdir: <path>";
//   "the .git file at '<file>' names '<dir>', which is not a git directory";
// and for a path holding a NUL byte or a .git file that cannot be read.
Result<GitRepository, GitError> discover_git_repository(const std::filesystem::path& path);

}  // namespace velkor::git
