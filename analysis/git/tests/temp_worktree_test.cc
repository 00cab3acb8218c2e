#include "analysis/git/temp_worktree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "analysis/git/tests/git_test_support.h"

namespace velkor::git {
namespace {

namespace fs = std::filesystem;

using testing::commit_all;
using testing::folder_entries;
using testing::git_ok;
using testing::GitTest;
using testing::listed_worktrees;
using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

// The private folder "vk-worktree-<pid>-<n>-XXXXXX" -> "vk-worktree-<pid>-<n>"
static std::string worktree_stem(const TempWorktree& worktree) {
  const std::string name = worktree.path().parent_path().filename().string();
  return name.substr(0, name.rfind('-'));
}

// "vk-worktree-<pid>-<n>" -> n
static std::size_t worktree_number(const TempWorktree& worktree) {
  const std::string stem = worktree_stem(worktree);
  return std::stoul(stem.substr(stem.rfind('-') + 1));
}

TEST_F(GitTest, WorktreeHoldsTheRevisionAndGoesAwayOnRelease) {
  const fs::path repo = make_repository();
  {
    Result<TempWorktree, GitError> made = TempWorktree::create(repo, "v1");
    ASSERT_TRUE(made.ok()) << made.error();
    const TempWorktree& worktree = *made;
    EXPECT_EQ(read_file(worktree.path() / "src/a.txt"), "one");
    EXPECT_FALSE(fs::exists(worktree.path() / "apps"));
    EXPECT_EQ(read_file(repo / "src/a.txt"), "three") << "the user's checkout is untouched";
    EXPECT_EQ(worktree.repository_directory(), repo);

    // $TMPDIR/vk-worktree-<pid>-<n>-XXXXXX/<folder name of the repository>,
    // the outer folder private to us; the checkout is named like the
    // directory it stands for, so an unnamed package scans under one name.
    const std::string prefix = "vk-worktree-" + std::to_string(::getpid()) + "-";
    const fs::path private_folder = worktree.path().parent_path();
    EXPECT_EQ(private_folder.parent_path(), temp_folder());
    EXPECT_EQ(private_folder.filename().string().rfind(prefix, 0), 0u) << worktree.path();
    EXPECT_EQ(worktree.path().filename(), repo.filename()) << worktree.path();
    struct stat info {};
    ASSERT_EQ(::stat(private_folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Detached: no branch was created or moved.
    EXPECT_EQ(git_ok(worktree.path(), {"branch", "--show-current"}), "");
    EXPECT_EQ(git_ok(repo, {"branch", "--list"}), "* main\n");
    EXPECT_EQ(listed_worktrees(repo), (std::vector<std::string>{repo.string(), worktree.path().string()}));
  }
  expect_clean(repo);
}

TEST_F(GitTest, WorktreeOfASubfolderWorkspace) {
  const fs::path repo = make_repository();
  const fs::path workspace = repo / "apps/web";
  Result<std::string, GitError> prefix = git_show_prefix(workspace);
  ASSERT_TRUE(prefix.ok()) << prefix.error();
  EXPECT_EQ(*prefix, "apps/web/");
  {
    Result<TempWorktree, GitError> made = TempWorktree::create(workspace, "v2");
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(read_file(made->path() / *prefix / "page.txt"), "page");
  }
  expect_clean(repo);

  prefix = git_show_prefix(repo);
  ASSERT_TRUE(prefix.ok()) << prefix.error();
  EXPECT_EQ(*prefix, "");
  prefix = git_show_prefix(scratch("outside"));
  ASSERT_FALSE(prefix.ok());
  EXPECT_EQ(prefix.error(), GitError::not_a_repository());
}

TEST_F(GitTest, NumbersGrowByOneAlsoAcrossFailures) {
  const fs::path repo = make_repository();
  Result<TempWorktree, GitError> first = TempWorktree::create(repo, "HEAD");
  ASSERT_TRUE(first.ok()) << first.error();
  Result<TempWorktree, GitError> failed = TempWorktree::create(repo, "no-such-ref");
  ASSERT_FALSE(failed.ok());
  Result<TempWorktree, GitError> third = TempWorktree::create(repo, "HEAD");
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ(worktree_number(*third), worktree_number(*first) + 2);
  const std::string a = worktree_stem(*first), b = worktree_stem(*third);
  EXPECT_EQ(a.substr(0, a.rfind('-')), b.substr(0, b.rfind('-')));
}

TEST_F(GitTest, FailedCreationsLeaveNothingAndSayWhy) {
  const fs::path repo = make_repository();
  const fs::path plain = scratch("not-a-repo");
  const fs::path empty_bin = scratch("empty-bin");
  const fs::path marker = scratch("marker");

  Result<TempWorktree, GitError> made = TempWorktree::create(repo, "no-such-ref");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), GitError::failed("fatal: invalid reference: no-such-ref"));

  made = TempWorktree::create(plain, "HEAD");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), GitError::not_a_repository());

  made = TempWorktree::create(repo, "");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().kind, GitError::Kind::Failed);

  {
    ScopedEnv no_git("PATH", empty_bin.string());
    made = TempWorktree::create(repo, "HEAD");
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error(), GitError::not_installed());
  }

  // Options in disguise are refused before git runs: a fake git on PATH
  // would leave a marker.
  write_file(empty_bin / "git", "#!/bin/sh\n/usr/bin/touch '" + (marker / "ran").string() + "'\n");
  ::chmod((empty_bin / "git").c_str(), 0755);
  {
    ScopedEnv fake_git("PATH", empty_bin.string());
    for (const char* revision : {"-x", "--orphan=evil", "-"}) {
      made = TempWorktree::create(repo, revision);
      ASSERT_FALSE(made.ok()) << revision;
      EXPECT_EQ(made.error().kind, GitError::Kind::Failed) << revision;
      EXPECT_NE(made.error().message.find(revision), std::string::npos) << made.error();
    }
    made = TempWorktree::create(repo, std::string("HEAD\0--x", 8));
    ASSERT_FALSE(made.ok());
    // Git would echo a line break into its error text as it stands.
    const std::pair<std::string, std::string> broken[] = {
        {"HEAD\n## Heading", "HEAD\\n## Heading"}, {"v1\r", "v1\\r"}, {"v1\xE2\x80\xA8x", "v1\\u{2028}x"}};
    for (const auto& [revision, shown] : broken) {
      made = TempWorktree::create(repo, revision);
      ASSERT_FALSE(made.ok()) << shown;
      EXPECT_EQ(made.error().display(), "git error: refusing a revision that holds a control character: " + shown);
    }
  }
  EXPECT_FALSE(fs::exists(marker / "ran"));

  // The lock was released on every way out: the next creation works.
  made = TempWorktree::create(repo, "v1");
  ASSERT_TRUE(made.ok()) << made.error();
  made = Err(GitError::not_installed());  // releases the worktree
  expect_clean(repo);
}

TEST_F(GitTest, TemporaryFolderMustBeUtf8AndMayBeRelative) {
  const fs::path repo = make_repository();
  const fs::path odd = temp_folder() / "bad\xFFname";
  fs::create_directories(odd);
  {
    ScopedEnv tmpdir("TMPDIR", odd.string());
    Result<TempWorktree, GitError> made = TempWorktree::create(repo, "HEAD");
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().display(), "git error: temp worktree path is not valid UTF-8");
    EXPECT_EQ(folder_entries(odd), std::vector<std::string>{});
  }
  fs::remove(odd);

  // git runs in the repository with -C, so a relative TMPDIR must be made
  // absolute first or the worktree lands inside the repository.
  ScopedEnv tmpdir("TMPDIR", fs::relative(temp_folder()).string());
  {
    Result<TempWorktree, GitError> made = TempWorktree::create(repo, "HEAD");
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_TRUE(made->path().is_absolute());
    EXPECT_EQ(fs::canonical(made->path().parent_path().parent_path()), temp_folder());
  }
  expect_clean(repo);
}

TEST_F(GitTest, RepositoryHooksAndMonitorDoNotRun) {
  const fs::path repo = make_repository();
  const fs::path marker = scratch("marker") / "hook-ran";
  write_file(repo / ".git/hooks/post-checkout", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  ::chmod((repo / ".git/hooks/post-checkout").c_str(), 0755);
  // A file-system monitor named by the repository's own configuration is a
  // command too; checking a worktree out would start it.
  const fs::path monitor = scratch("monitor") / "fsmonitor.sh";
  write_file(monitor, "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 1\n");
  ::chmod(monitor.c_str(), 0755);
  git_ok(repo, {"config", "core.fsmonitor", monitor.string()});
  {
    Result<TempWorktree, GitError> made = TempWorktree::create(repo, "v1");
    ASSERT_TRUE(made.ok()) << made.error();
  }
  EXPECT_FALSE(fs::exists(marker));
  expect_clean(repo);
}

TEST_F(GitTest, ReleaseCleansUpWhenGitCannotRemove) {
  const fs::path repo = make_repository();
  {
    // Deleted by hand before the release.
    Result<TempWorktree, GitError> made = TempWorktree::create(repo, "HEAD");
    ASSERT_TRUE(made.ok()) << made.error();
    fs::remove_all(made->path());
  }
  expect_clean(repo);
  {
    // A damaged worktree: `git worktree remove` refuses it, so we delete our
    // folder and prune the record.
    Result<TempWorktree, GitError> made = TempWorktree::create(repo, "HEAD");
    ASSERT_TRUE(made.ok()) << made.error();
    write_file(made->path() / ".git", "garbage\n");
    EXPECT_FALSE(run_git(repo, {"worktree", "remove", "--force", made->path().string()}).ok());
  }
  expect_clean(repo);
  {
    // The repository itself is gone: the folder still goes.
    const fs::path doomed = make_repository("doomed");
    Result<TempWorktree, GitError> made = TempWorktree::create(doomed, "HEAD");
    ASSERT_TRUE(made.ok()) << made.error();
    fs::remove_all(doomed);
  }
  EXPECT_EQ(folder_entries(temp_folder()), std::vector<std::string>{});
}

TEST_F(GitTest, MovedWorktreeIsRemovedOnce) {
  const fs::path repo = make_repository();
  Result<TempWorktree, GitError> made = TempWorktree::create(repo, "HEAD");
  ASSERT_TRUE(made.ok()) << made.error();
  Result<TempWorktree, GitError> other = TempWorktree::create(repo, "v1");
  ASSERT_TRUE(other.ok()) << other.error();
  const fs::path first_path = made->path();
  {
    TempWorktree moved = std::move(*made);
    EXPECT_EQ(moved.path(), first_path);
    moved = std::move(*other);  // the first worktree is removed here
    EXPECT_FALSE(fs::exists(first_path));
    EXPECT_EQ(listed_worktrees(repo).size(), 2u);
  }
  expect_clean(repo);
}

// The road of many `validate ... since` calls, good and bad, in two
// repositories: afterwards no worktree is listed and the temporary folder
// is empty.
TEST_F(GitTest, ManySinceStyleRunsLeaveNothingBehind) {
  const fs::path repo = make_repository();
  const fs::path second = make_repository("second");
  const fs::path plain = scratch("plain");
  const fs::path empty_bin = scratch("empty-bin");
  const std::string v1_id = git_ok(repo, {"rev-parse", "v1"}).substr(0, 40);

  struct Step {
    fs::path workspace;
    std::string revision;
    bool hide_git;
    bool want_ok;
    const char* want_file;  // inside the worktree, relative to the prefix; nullptr: no such folder
  };
  const std::vector<Step> steps = {
      {repo, "HEAD", false, true, "src/a.txt"},
      {repo / "apps/web", "v2", false, true, "page.txt"},
      {repo, "no-such-ref", false, false, nullptr},
      {plain, "HEAD", false, false, nullptr},
      {repo, "HEAD", true, false, nullptr},
      {repo, "-x", false, false, nullptr},
      {second, "v1", false, true, "src/a.txt"},
      {repo, v1_id, false, true, "src/a.txt"},
      {repo, "HEAD~1", false, true, "src/a.txt"},
      {repo / "apps/web", "v1", false, true, nullptr},  // the folder did not exist at v1
      {repo, "main", false, true, "apps/web/page.txt"},
      {repo, "HEAD^{tree}", false, false, nullptr},  // a tree is not a commit
  };
  for (int round = 0; round < 3; ++round) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.workspace.string() + " since " + step.revision);
      std::optional<ScopedEnv> no_git;
      if (step.hide_git) no_git.emplace("PATH", empty_bin.string());
      Result<std::string, GitError> prefix = git_show_prefix(step.workspace);
      if (!prefix.ok()) {
        EXPECT_FALSE(step.want_ok) << prefix.error();
        continue;
      }
      Result<TempWorktree, GitError> made = TempWorktree::create(step.workspace, step.revision);
      ASSERT_EQ(made.ok(), step.want_ok) << (made.ok() ? "" : made.error().display());
      if (!made.ok()) continue;
      if (step.want_file) {
        EXPECT_TRUE(fs::exists(made->path() / *prefix / step.want_file));
      } else {
        EXPECT_FALSE(fs::exists(made->path() / *prefix));
      }
    }
  }
  expect_clean(repo);
  expect_clean(second);
}

TEST_F(GitTest, ConcurrentCreationsInOneRepository) {
  const fs::path repo = make_repository();
  constexpr int kThreads = 6, kEach = 4;
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::string> errors(kThreads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          Result<TempWorktree, GitError> made = TempWorktree::create(repo, i % 2 ? "v1" : "HEAD");
          if (!made.ok()) {
            errors[t] += made.error().display() + "\n";
            continue;
          }
          names[t].push_back(made->path().parent_path().filename().string());
          if (read_file(made->path() / "src/a.txt").empty()) errors[t] += "empty checkout\n";
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  std::set<std::string> distinct;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[t], "") << "thread " << t;
    distinct.insert(names[t].begin(), names[t].end());
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
  expect_clean(repo);
}

[[noreturn]] static void create_and_exit_without_release(const fs::path& repo) {
  Result<TempWorktree, GitError> made = TempWorktree::create(repo, "HEAD");
  if (!made.ok()) std::_Exit(2);
  new TempWorktree(std::move(*made));  // never released
  if (listed_worktrees(repo).size() != 2) std::_Exit(3);
  std::exit(0);
}

// A worktree whose owner never released it is removed when the process exits.
TEST_F(GitTest, WorktreesStillHeldAtExitAreRemoved) {
  // "fast": the child is a fork of this very test, sharing its repository.
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path repo = make_repository();
  EXPECT_EXIT(create_and_exit_without_release(repo), ::testing::ExitedWithCode(0), "");
  expect_clean(repo);
}

// Released to the cleaner, worktrees go without the caller waiting: our
// folder first, then the record; a release after the owner moved on, or a
// second one, does nothing.
TEST_F(GitTest, WorktreesReleasedInTheBackgroundGoAway) {
  const fs::path repo = make_repository();
  std::vector<fs::path> folders;
  for (int i = 0; i < 6; ++i) {
    Result<TempWorktree, GitError> made = TempWorktree::create(repo, i % 2 ? "v1" : "HEAD");
    ASSERT_TRUE(made.ok()) << made.error();
    folders.push_back(made->path().parent_path());
    TempWorktree moved = std::move(made.value());
    std::move(made.value()).release_in_background();  // moved from: nothing to release
    std::move(moved).release_in_background();
    std::move(moved).release_in_background();
  }
  expect_clean(repo);
  for (const fs::path& folder : folders) EXPECT_FALSE(fs::exists(folder)) << folder;
}

// A worktree handed to the cleaner but not yet removed when the process
// exits is removed by the exit removal.
static void release_and_exit(const fs::path& repo) {
  Result<TempWorktree, GitError> made = TempWorktree::create(repo, "v1");
  if (!made.ok()) std::_Exit(2);
  std::move(made.value()).release_in_background();
  std::exit(0);
}

TEST_F(GitTest, ReleasedWorktreesAreGoneAfterExitToo) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path repo = make_repository();
  EXPECT_EXIT(release_and_exit(repo), ::testing::ExitedWithCode(0), "");
  expect_clean(repo);
}

}  // namespace
}  // namespace velkor::git
