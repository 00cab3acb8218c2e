#pragma once
// Helpers for tests that run the real git: private temporary folders, a
// scoped environment variable, and small repositories built on the spot.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/git/git_runner.h"
#include "analysis/git/temp_worktree.h"

namespace velkor::git::testing {

namespace fs = std::filesystem;

// Sets an environment variable (or unsets it, for nullopt) until the end of
// the scope, then restores what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder under the system temporary folder (TMPDIR is respected),
// removed with everything inside at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vk-git-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  if (!fs::exists(folder, error)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs git and fails the test when it fails; returns the output.
inline std::string git_ok(const fs::path& dir, const std::vector<std::string>& args) {
  Result<std::string, GitError> out = run_git(dir, args);
  EXPECT_TRUE(out.ok()) << "git " << ::testing::PrintToString(args) << ": " << out.error();
  return out.ok() ? out.value() : std::string();
}

// Commits everything in `repo` with a fixed author and date.
inline void commit_all(const fs::path& repo, const std::string& message) {
  git_ok(repo, {"add", "-A"});
  git_ok(repo, {"-c", "user.name=Velkor Test", "-c", "user.email=test@velkor.invalid", "-c",
                "commit.gpgsign=false", "commit", "-q", "--no-verify", "-m", message});
}

// The worktree paths the repository lists, its main worktree first.
inline std::vector<std::string> listed_worktrees(const fs::path& repo) {
  std::vector<std::string> paths;
  const std::string out = git_ok(repo, {"worktree", "list", "--porcelain"});
  std::size_t at = 0;
  while ((at = out.find("worktree ", at)) != std::string::npos) {
    const std::size_t end = out.find('\n', at);
    paths.push_back(out.substr(at + 9, end - at - 9));
    at = end;
  }
  return paths;
}

// The environment every git test runs in: the user's and the system's git
// configuration are kept out, fixed commit dates, and no repository above the
// test's own temporary folders is found. TMPDIR points at a private folder,
// so a test can check that nothing of ours is left in it.
class GitTest : public ::testing::Test {
 protected:
  GitTest()
      : no_system_("GIT_CONFIG_NOSYSTEM", "1"),
        no_global_("GIT_CONFIG_GLOBAL", "/dev/null"),
        author_date_("GIT_AUTHOR_DATE", "2024-01-02T03:04:05Z"),
        committer_date_("GIT_COMMITTER_DATE", "2024-01-02T03:04:05Z"),
        git_dir_("GIT_DIR", std::nullopt),
        work_tree_("GIT_WORK_TREE", std::nullopt),
        ceiling_("GIT_CEILING_DIRECTORIES", root_.path().string()),
        tmpdir_("TMPDIR", (root_.path() / "tmp").string()) {
    fs::create_directories(temp_folder());
  }

  // Where TempWorktree puts its folders during the test.
  fs::path temp_folder() const { return root_.path() / "tmp"; }
  // A folder for the test's repositories and other files.
  fs::path scratch(const std::string& name) const {
    fs::path p = root_.path() / "work" / name;
    fs::create_directories(p);
    return p;
  }

  // A repository with two commits, tagged "v1" and "v2":
  //   v1: src/a.txt = "one"
  //   v2: src/a.txt = "two", apps/web/page.txt = "page"
  // and an uncommitted change in the working tree: src/a.txt = "three".
  fs::path make_repository(const std::string& name = "repo") {
    fs::path repo = scratch(name);
    git_ok(repo, {"init", "-q", "-b", "main"});
    write_file(repo / "src/a.txt", "one");
    commit_all(repo, "first");
    git_ok(repo, {"tag", "v1"});
    write_file(repo / "src/a.txt", "two");
    write_file(repo / "apps/web/page.txt", "page");
    commit_all(repo, "second");
    git_ok(repo, {"tag", "v2"});
    write_file(repo / "src/a.txt", "three");
    return repo;
  }

  // Nothing of ours remains: the repository lists only its main worktree and
  // the temporary folder is empty.
  // After every removal of this process, those handed to the cleaner too.
  void expect_clean(const fs::path& repo) {
    wait_for_background_removals();
    EXPECT_EQ(listed_worktrees(repo), std::vector<std::string>{repo.string()});
    EXPECT_EQ(folder_entries(repo / ".git/worktrees").size(), 0u) << "records left in .git/worktrees";
    EXPECT_EQ(folder_entries(temp_folder()), std::vector<std::string>{});
  }

 private:
  TempDir root_;
  ScopedEnv no_system_, no_global_, author_date_, committer_date_, git_dir_, work_tree_, ceiling_, tmpdir_;
};

}  // namespace velkor::git::testing
