#include "analysis/history/git_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/git/tests/git_test_support.h"
#include "analysis/history/tests/history_test_support.h"

namespace velkor::history {
namespace {

namespace fs = std::filesystem;
using git::testing::git_ok;
using git::testing::write_file;
using testing::commit_at;
using Texts = std::vector<std::string>;

void commit_empty_at(const fs::path& repo, const std::string& message, const std::string& date) {
  testing::commit_at(repo, message, date, true);
}

class GitHistoryTest : public git::testing::GitTest {
 protected:
  // Three commits, newest last:
  //   one   (2024-03-01)  "src/a b.rs", "src/x -> y.rs"
  //   empty (2024-03-02)  no file
  //   three (2024-03-03)  "docs/ü.md", with U+001F twice in its subject
  fs::path make_history() {
    const fs::path repo = scratch("history");
    git_ok(repo, {"init", "-q", "-b", "main"});
    write_file(repo / "src/a b.rs", "fn a() {}\n");
    write_file(repo / "src/x -> y.rs", "fn x() {}\n");
    commit_at(repo, "one", "2024-03-01T10:00:00+00:00");
    commit_empty_at(repo, "empty", "2024-03-02T10:00:00+00:00");
    write_file(repo / "docs/\xC3\xBC.md", "doc\n");
    commit_at(repo, "three \x1f with \x1f separators", "2024-03-03T10:00:00+02:00");
    return repo;
  }
};

TEST_F(GitHistoryTest, LogWithFilesKeepsEveryNameWhole) {
  const fs::path repo = make_history();
  auto commits = git_log_with_files(repo, 10, std::nullopt, std::nullopt);
  ASSERT_TRUE(commits.ok()) << commits.error();
  ASSERT_EQ(3u, commits->size());
  EXPECT_EQ("three \x1f with \x1f separators", (*commits)[0].subject) << "only the first two separators split";
  EXPECT_EQ("2024-03-03T10:00:00+02:00", (*commits)[0].date);
  EXPECT_EQ(Texts{"docs/\xC3\xBC.md"}, (*commits)[0].files);
  EXPECT_EQ("empty", (*commits)[1].subject);
  EXPECT_EQ(Texts{}, (*commits)[1].files);
  EXPECT_EQ("2024-03-01T10:00:00+00:00", (*commits)[2].date);
  EXPECT_EQ((Texts{"src/a b.rs", "src/x -> y.rs"}), (*commits)[2].files);
  EXPECT_EQ(40u, (*commits)[2].hash.size());

  // The since filter and the revision narrow the same command.
  auto recent = git_log_with_files(repo, 10, "2024-03-02T00:00:00+00:00", std::nullopt);
  ASSERT_TRUE(recent.ok());
  EXPECT_EQ(2u, recent->size());
  auto older = git_log_with_files(repo, 1, std::nullopt, "HEAD~1");
  ASSERT_TRUE(older.ok());
  ASSERT_EQ(1u, older->size());
  EXPECT_EQ("empty", (*older)[0].subject);
  // A revision that looks like an option stays a revision.
  auto refused = git_log_with_files(repo, 1, std::nullopt, "--all");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(git::GitError::Kind::Failed, refused.error().kind);

  auto none = git_log_with_files(repo, 0, std::nullopt, std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  auto plain = git_log_first_parent(repo, 2, std::nullopt);
  ASSERT_TRUE(plain.ok());
  ASSERT_EQ(2u, plain->size());
  EXPECT_EQ((*commits)[1].hash, (*plain)[1].hash);
  auto log = git_log(repo, 5);
  ASSERT_TRUE(log.ok());
  ASSERT_EQ(3u, log->size());
  EXPECT_EQ("one", (*log)[2].subject);
}

TEST_F(GitHistoryTest, TheLogArgumentsInOrder) {
  EXPECT_EQ((Texts{"log", "--first-parent", "-n50", "--name-only", "-z", "--since=2024-01-01",
                   "--pretty=format:%H%x1f%cI%x1f%s", "--end-of-options", "-x", "--"}),
            log_with_files_arguments(50, "2024-01-01", "-x"));
  EXPECT_EQ((Texts{"log", "--first-parent", "-n0", "--name-only", "-z", "--pretty=format:%H%x1f%cI%x1f%s"}),
            log_with_files_arguments(0, std::nullopt, std::nullopt));
  EXPECT_EQ(31u, kLogFormat.size());
}

TEST_F(GitHistoryTest, MergeBaseOfRelatedAndUnrelatedHistories) {
  const fs::path repo = make_history();
  git_ok(repo, {"checkout", "-q", "-b", "topic", "HEAD~1"});
  write_file(repo / "topic.rs", "fn t() {}\n");
  commit_at(repo, "topic", "2024-03-04T10:00:00+00:00");
  const std::string fork = git_ok(repo, {"rev-parse", "main~1"});

  auto base = git_merge_base(repo, "main", "topic");
  ASSERT_TRUE(base.ok()) << base.error();
  ASSERT_TRUE(base->has_value());
  EXPECT_EQ(fork.substr(0, 40), **base);

  git_ok(repo, {"checkout", "-q", "--orphan", "lonely"});
  commit_at(repo, "lonely", "2024-03-05T10:00:00+00:00");
  auto unrelated = git_merge_base(repo, "main", "lonely");
  ASSERT_TRUE(unrelated.ok()) << unrelated.error();
  EXPECT_FALSE(unrelated->has_value());

  auto bad = git_merge_base(repo, "main", "no-such-ref");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(git::GitError::Kind::Failed, bad.error().kind);
  auto outside = git_merge_base(scratch("plain"), "a", "b");
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(git::GitError::Kind::NotARepository, outside.error().kind);
}

TEST_F(GitHistoryTest, StatusDiffNamesAndBranches) {
  const fs::path repo = make_history();
  git_ok(repo, {"mv", "src/a b.rs", "src/c \"d\".rs"});
  write_file(repo / "new file.txt", "x");
  auto status = git_status_porcelain(repo);
  ASSERT_TRUE(status.ok()) << status.error();
  // The rename gives its old path, then its new one; nothing is quoted.
  EXPECT_EQ((Texts{"src/a b.rs", "src/c \"d\".rs", "new file.txt"}), *status);

  auto names = git_diff_names(repo, "HEAD~2", "HEAD");
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(Texts{"docs/\xC3\xBC.md"}, *names);
  // A file name in place of a revision is refused, not read as a path.
  auto file = git_diff_names(repo, "HEAD", "src/x -> y.rs");
  EXPECT_FALSE(file.ok());
  auto file_log = git_log_with_files(repo, 5, std::nullopt, "src/x -> y.rs");
  EXPECT_FALSE(file_log.ok());
  auto same = git_diff_names(repo, "HEAD", "HEAD");
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(same->empty());

  git_ok(repo, {"branch", "feature/x"});
  auto branches = git_local_branches(repo);
  ASSERT_TRUE(branches.ok());
  EXPECT_EQ((Texts{"feature/x", "main"}), *branches);
}

TEST(ParseGitOutput, NulSeparatedLogAndStatus) {
  const std::string log = std::string(
      "h1\x1f"
      "d1\x1fs1\nsrc/a.rs\0lib/b c.rs\0\0h2\x1f"
      "d2\x1fs2\0h3\x1f"
      "d3\x1fs3\nx\ny.rs\0",
      55);
  const std::vector<CommitWithFiles> commits = parse_log_with_files(log);
  ASSERT_EQ(3u, commits.size());
  EXPECT_EQ((Texts{"src/a.rs", "lib/b c.rs"}), commits[0].files);
  EXPECT_EQ(Texts{}, commits[1].files);
  EXPECT_EQ(Texts{"x\ny.rs"}, commits[2].files) << "a line feed inside a name stays";
  EXPECT_TRUE(parse_log_with_files("").empty());
  EXPECT_TRUE(parse_log_with_files(std::string("no header\nfile\0", 15)).empty());

  const std::string status = std::string("?? a b\0R  new.rs\0old.rs\0 M\0 M x\0", 32);
  EXPECT_EQ((Texts{"a b", "old.rs", "new.rs", "x"}), parse_status_entries(status));

  EXPECT_EQ((Texts{"a", "", "b"}), split_output_lines("a\r\n\nb\n"));
  EXPECT_EQ(Texts{}, split_output_lines(""));
}

}  // namespace
}  // namespace velkor::history
