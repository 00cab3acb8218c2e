#pragma once
// Commits with a fixed date of their own, and fixture trees copied into a
// test repository, for the history and change tests.

#include <filesystem>
#include <string>

#include "analysis/git/tests/git_test_support.h"

namespace velkor::history::testing {

namespace fs = std::filesystem;

// Commits everything (or nothing, with `allow_empty`) with `date` as both
// the author and the committer date.
inline void commit_at(const fs::path& repo, const std::string& message, const std::string& date,
                      bool allow_empty = false) {
  git::testing::ScopedEnv author("GIT_AUTHOR_DATE", date);
  git::testing::ScopedEnv committer("GIT_COMMITTER_DATE", date);
  if (!allow_empty) {
    git::testing::commit_all(repo, message);
    return;
  }
  git::testing::git_ok(repo, {"-c", "user.name=Velkor Test", "-c", "user.email=test@velkor.invalid", "commit", "-q",
                              "--allow-empty", "--no-verify", "-m", message});
}

// Replaces everything in `dir` but .git by a copy of `fixture`.
inline void put_tree(const fs::path& fixture, const fs::path& dir) {
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() != ".git") fs::remove_all(entry.path());
  }
  fs::copy(fixture, dir, fs::copy_options::recursive);
}

}  // namespace velkor::history::testing
