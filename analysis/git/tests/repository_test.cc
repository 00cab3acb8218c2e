/*
 * Checks which repository `discover_git_repository` finds from a starting path, and what it
 * reports when it finds none. Real git builds the ordinary, linked and bare repositories, while
 * odd `.git` files and folders are written by hand; tables then pair starting paths with the
 * expected directories or the exact error text. Everything must be on disk before the lookups,
 * because the search reads the file system. Paths can be compared exactly because the fixture
 * resolves its root folder to canonical form first.
 */
#include "analysis/git/repository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "analysis/git/tests/git_test_support.h"

namespace velkor::git {
namespace {

namespace fs = std::filesystem;

using testing::git_ok;
using testing::GitTest;
using testing::write_file;

// Runs the scope in another working directory, then goes back.
class ScopedCwd {
 public:
  // The old folder is saved before the change. If the change throws, the object was never
  // constructed, its destructor does not run, and the working directory is still the old one. The
  // working directory belongs to the whole process, so other threads would see the change too.
  explicit ScopedCwd(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  ~ScopedCwd() {
    std::error_code ignored;
    // Uses the overload that reports through an error code, since an exception leaving a
    // destructor would end the process.
    fs::current_path(old_, ignored);
  }

 private:
  fs::path old_;
};

// The first folder at or above `path` that looks like part of a repository,
// judged without the code under test; empty when there is none.
static fs::path enclosing_repository_guess(fs::path path) {
  // Each folder is tested before the stop condition, so the root is looked at too: "/a" goes to
  // "/", which has no relative part, and the loop ends there. Without that stop it would never
  // end, as the parent of "/" is "/".
  for (;; path = path.parent_path()) {
    std::error_code ignored;
    // A bare repository has no `.git` entry but holds `HEAD` directly, hence the second test. This
    // may match a folder that is no repository, which at worst skips a test.
    if (fs::exists(path / ".git", ignored) || fs::exists(path / "HEAD", ignored)) return path;
    if (!path.has_relative_path()) return {};
  }
}

// Gives failure messages for either outcome, so a test that expected an error can show what was
// found instead.
static std::string describe(const Result<GitRepository, GitError>& found) {
  if (!found.ok()) return found.error().display();
  return "git_dir=" + found->git_dir.string() + " common_dir=" + found->common_dir.string() +
         " work_tree=" + (found->work_tree ? found->work_tree->string() : "(none)");
}

TEST_F(GitTest, DiscoverFindsTheEnclosingRepository) {
  const fs::path repo = make_repository();
  const fs::path git_dir = repo / ".git";

  // A linked worktree: its .git file names .git/worktrees/<name>, whose
  // commondir points back at the main git directory.
  const fs::path linked = scratch("linked");
  // The target folder already exists, which git accepts as long as it is empty.
  git_ok(repo, {"worktree", "add", "-q", "--detach", linked.string(), "v1"});
  // Git is asked for the record's path instead of assuming the name it chose. `run_git` keeps the
  // final line feed, so it has to be stripped before the text can serve as a path.
  std::string printed = git_ok(linked, {"rev-parse", "--absolute-git-dir"});
  while (!printed.empty() && printed.back() == '\n') printed.pop_back();
  const fs::path linked_git_dir = printed;
  EXPECT_EQ(linked_git_dir.parent_path(), git_dir / "worktrees");

  const fs::path bare = scratch("bare.git");
  git_ok(bare, {"init", "-q", "--bare"});

  // A submodule-style .git file with a relative gitdir, no space after the
  // colon and a CRLF ending.
  const fs::path module = scratch("module");
  // The relative path counts from the folder that holds the `.git` file:
  // `work/module/../repo/.git` is `work/repo/.git`, so the expected git directory below is the
  // main repository's, without the dots.
  write_file(module / ".git", "gitdir:../repo/.git\r\n");
  write_file(module / "lib/code.txt", "x");

  // An empty .git folder is no repository: the walk goes on to the parent.
  write_file(repo / "nested/.git/README", "not a repository");

  struct Case {
    const char* name;
    fs::path start;
    fs::path git_dir;
    fs::path common_dir;
    std::optional<fs::path> work_tree;
  };
  // Only the linked worktree has a git directory different from its common directory. Starting
  // points may be files or may not exist at all; `no/such/folder` still leads up to the repository
  // root.
  const std::vector<Case> cases = {
      {"root", repo, git_dir, git_dir, repo},
      {"root with a trailing slash", repo.string() + "/", git_dir, git_dir, repo},
      {"subfolder", repo / "apps/web", git_dir, git_dir, repo},
      {"file", repo / "src/a.txt", git_dir, git_dir, repo},
      {"dot-dot components", repo / "src/../apps/./web/..", git_dir, git_dir, repo},
      {"a path that does not exist", repo / "no/such/folder", git_dir, git_dir, repo},
      {"below an empty .git folder", repo / "nested", git_dir, git_dir, repo},
      {"inside the git directory", git_dir / "refs/heads", git_dir, git_dir, std::nullopt},
      {"linked worktree", linked / "src", linked_git_dir, git_dir, linked},
      {"relative gitdir", module / "lib/code.txt", git_dir, git_dir, module},
      {"bare repository", bare, bare, bare, std::nullopt},
      {"inside a bare repository", bare / "objects/info", bare, bare, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<GitRepository, GitError> found = discover_git_repository(c.start);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, (GitRepository{c.git_dir, c.common_dir, c.work_tree})) << describe(found);
    // `is_bare` says only that no work tree was found from this start, so it is also true inside
    // `.git/refs/heads` of an ordinary repository.
    EXPECT_EQ(found->is_bare(), !c.work_tree.has_value());
  }

  // A relative path is taken from the working directory.
  ScopedCwd cwd(repo / "apps");
  // From `repo/apps` this means `repo/apps/web/page.txt`, and the directories returned are still
  // absolute.
  Result<GitRepository, GitError> found = discover_git_repository("web/page.txt");
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, (GitRepository{git_dir, git_dir, repo})) << describe(found);
}

TEST_F(GitTest, DiscoverReportsWhyNothingWasOpened) {
  const fs::path bad = scratch("bad");
  write_file(bad / "no-prefix/.git", "/somewhere/else\n");
  write_file(bad / "empty-gitdir/.git", "gitdir:   \n");
  // The length 14 is counted by hand (8 for "gitdir: ", 4 for "../x", then the NUL and "y");
  // without it the text would stop before the NUL and the case would test something else.
  write_file(bad / "nul/.git", std::string("gitdir: ../x\0y", 14));
  write_file(bad / "plain-folder/.git", "gitdir: ../plain\n");
  // The target must exist, so that the error is about what the folder is and not about a missing
  // path.
  fs::create_directories(bad / "plain");
  write_file(bad / "plain-folder/sub/file.txt", "x");

  struct Case {
    const char* name;
    fs::path start;
    std::string message;
  };
  // A bad `.git` file ends the search with an error that names the file, even when the start lies
  // below it, whereas an empty `.git` folder is passed over. A NUL in the path is shown as the two
  // characters `\0`, which keeps the message printable.
  const std::vector<Case> cases = {
      {"no gitdir prefix", bad / "no-prefix",
       "the .git file at '" + (bad / "no-prefix/.git").string() + "' is malformed"},
      {"empty gitdir", bad / "empty-gitdir/x",
       "the .git file at '" + (bad / "empty-gitdir/.git").string() + "' is malformed"},
      {"NUL byte in the .git file", bad / "nul",
       "the .git file at '" + (bad / "nul/.git").string() + "' is malformed"},
      {"gitdir names a plain folder", bad / "plain-folder/sub/file.txt",
       "the .git file at '" + (bad / "plain-folder/.git").string() + "' names '" + (bad / "plain").string() +
           "', which is not a git directory"},
      {"NUL byte in the path", fs::path(std::string("/tmp/a\0b", 8)),
       "the path '/tmp/a\\0b' contains a NUL byte"},
      {"empty path", fs::path(), "could not find repository at ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<GitRepository, GitError> found = discover_git_repository(c.start);
    ASSERT_FALSE(found.ok()) << describe(found);
    EXPECT_EQ(found.error(), GitError::failed(c.message));
  }
}

TEST_F(GitTest, DiscoverOutsideAnyRepositoryFindsNothing) {
  const fs::path outside = scratch("outside/deep/er");
  const fs::path above = enclosing_repository_guess(outside);
  // The system's temporary folder may itself lie inside a repository, and finding that one would
  // be correct, so the test is skipped instead of failing.
  if (!above.empty()) GTEST_SKIP() << "a repository seems to enclose the temporary folder at " << above;
  Result<GitRepository, GitError> found = discover_git_repository(outside);
  ASSERT_FALSE(found.ok()) << describe(found);
  // The message quotes the starting path, not the last folder the search reached.
  EXPECT_EQ(found.error(), GitError::failed("could not find repository at '" + outside.string() + "'"));
}

}  // namespace
}  // namespace velkor::git
