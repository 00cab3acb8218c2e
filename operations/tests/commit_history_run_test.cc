/*
 * Builds a small git repository, runs analyze_commit_history over its log and checks the figures
 * of single commits, the deltas between neighbouring snapshots and the limits of the worker count.
 * make_history supplies the commits, git_log_with_files lists them newest first, and the analysis
 * folds them in that order, so a delta reads backwards in time. Both repository tests end with
 * expect_clean, so the analysis must leave the checkout as it found it.
 */
#include "operations/commit_history_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/git/tests/git_test_support.h"
#include "analysis/history/git_history.h"
#include "analysis/history/tests/history_test_support.h"

namespace velkor::operations {
namespace {

namespace fs = std::filesystem;
using git::testing::git_ok;
using git::testing::write_file;
using history::CommitFigures;
using history::testing::commit_at;
using history::testing::put_tree;
using Texts = std::vector<std::string>;

const fs::path kFixtures = VELKOR_FIXTURES;

Texts module_paths(const std::vector<history::NodeInfo>& nodes) {
  Texts out;
  for (const history::NodeInfo& node : nodes) out.push_back(node.module_path);
  return out;
}

class CommitHistoryTest : public git::testing::GitTest {
 protected:
  // Oldest first:
  //   c1 2024-05-01  the shop before the change (a loop core <-> db)
  //   c2 2024-05-02  a README only
  //   c3 2024-05-03  the shop after the change
  //   c4 2024-05-04  a broken configuration file, and one more module
  fs::path make_history() {
    // The commit times are fixed and one day apart, so the order of the log and the date checked
    // later do not depend on the clock.
    const fs::path repo = scratch("history");
    git_ok(repo, {"init", "-q", "-b", "main"});
    put_tree(kFixtures / "compare_before", repo);
    commit_at(repo, "c1", "2024-05-01T09:00:00+00:00");
    write_file(repo / "README.md", "# shop\n");
    commit_at(repo, "c2", "2024-05-02T09:00:00+00:00");
    // The new tree also has to take away core::legacy, which the deltas rely on. The README is
    // then written again with the same text, so c3 differs from c2 by the shop alone.
    put_tree(kFixtures / "compare_after", repo);
    write_file(repo / "README.md", "# shop\n");
    commit_at(repo, "c3", "2024-05-03T09:00:00+00:00");
    write_file(repo / "velkor.json", "{ broken");
    // auth::session exists in c4 alone. It gives that commit a source file, which gets it
    // selected, and gives the delta of c3 something to show.
    write_file(repo / "packages/auth/src/session.ts", "import { token } from 'auth/token'\n");
    commit_at(repo, "c4", "2024-05-04T09:00:00+00:00");
    return repo;
  }
};

TEST_F(CommitHistoryTest, FiguresAndDeltasOfEachSelectedCommit) {
  const fs::path repo = make_history();
  auto commits = history::git_log_with_files(repo, 10, std::nullopt, std::nullopt);
  ASSERT_TRUE(commits.ok()) << commits.error();
  ASSERT_EQ(4u, commits->size());

  // The callback may be called from several worker threads, so it locks the vector, and the
  // numbers are sorted before the comparison because their order is not fixed.
  std::mutex lock;
  std::vector<std::uint64_t> started;
  const history::HistoryResult result = analyze_commit_history(
      repo, std::nullopt, *commits, [&](std::uint64_t n, std::uint64_t total, const history::CommitWithFiles&) {
        std::lock_guard<std::mutex> guard(lock);
        started.push_back(n);
        // The total counts selected commits: four are passed in, and c2 has dropped out before the
        // first call.
        EXPECT_EQ(3u, total);
      });
  std::sort(started.begin(), started.end());
  EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 3}), started);

  // c2 touched no source file; c4 is read without its broken configuration.
  ASSERT_EQ(3u, result.commit_stats.size());
  EXPECT_EQ((Texts{"c4", "c3", "c1"}),
            (Texts{result.commit_stats[0].subject, result.commit_stats[1].subject, result.commit_stats[2].subject}));
  EXPECT_EQ("2024-05-01T09:00:00+00:00", result.commit_stats[2].date);
  for (const history::CommitStats& stats : result.commit_stats) ASSERT_TRUE(stats.analysed()) << stats.subject;
  EXPECT_EQ(0u, std::get<CommitFigures>(result.commit_stats[0].outcome).snarvel_count);
  EXPECT_EQ(1u, std::get<CommitFigures>(result.commit_stats[2].outcome).snarvel_count);

  // The newest commit is the first one folded; each older one is compared
  // with the one before it in the list, so what later commits added shows
  // as removed.
  ASSERT_EQ(2u, result.deltas.size());
  EXPECT_EQ("c3", result.deltas[0].subject);
  EXPECT_EQ(Language::JavaScript, result.deltas[0].language);
  EXPECT_EQ(Texts{"auth::session"}, module_paths(result.deltas[0].delta.removed_nodes));
  EXPECT_EQ("c1", result.deltas[1].subject);
  // Going back from c3 to c1, what c3 brought in looks removed, while core::legacy and the edge
  // db::repo → core::service, which c3 dropped, look added.
  EXPECT_EQ((Texts{"auth", "auth::token", "core::cart"}), module_paths(result.deltas[1].delta.removed_nodes));
  EXPECT_EQ(Texts{"core::legacy"}, module_paths(result.deltas[1].delta.added_nodes));
  EXPECT_EQ((std::vector<history::EdgeInfo>{{"db::repo", "core::service"}}), result.deltas[1].delta.added_edges);

  EXPECT_TRUE(result.has_previous);
  ASSERT_EQ(1u, result.first_blocks.count(Language::JavaScript));
  // The last snapshot is the oldest analysed commit: core::legacy is in c1 but in neither c3 nor
  // c4.
  EXPECT_EQ(1u, result.last_snapshots.at(Language::JavaScript).nodes.count("core::legacy"));
  // First and last follow the list, not time, so the first is the newest.
  auto ends = history::first_and_last_analysed(result.commit_stats);
  ASSERT_TRUE(ends);
  EXPECT_EQ("c4", ends->first->subject);
  EXPECT_EQ("c1", ends->second->subject);
  expect_clean(repo);
}

TEST_F(CommitHistoryTest, AFailedCommitKeepsItsErrorAndTheRestGoOn) {
  const fs::path repo = make_history();
  auto commits = history::git_log_with_files(repo, 10, std::nullopt, std::nullopt);
  ASSERT_TRUE(commits.ok());
  // A commit that no longer exists sits between two that do.
  (*commits)[1].hash = "0123456789012345678901234567890123456789";
  const history::HistoryResult result = analyze_commit_history(repo, Language::JavaScript, *commits, {});
  ASSERT_EQ(3u, result.commit_stats.size());
  // The failed commit keeps its place in the list, with the error text in `outcome` instead of
  // figures.
  ASSERT_FALSE(result.commit_stats[1].analysed());
  EXPECT_THAT(std::get<std::string>(result.commit_stats[1].outcome), ::testing::StartsWith("git error: "));
  // c1 is compared with c4, the last commit analysed.
  ASSERT_EQ(1u, result.deltas.size());
  EXPECT_EQ("c1", result.deltas[0].subject);
  EXPECT_EQ((Texts{"auth", "auth::session", "auth::token", "core::cart"}),
            module_paths(result.deltas[0].delta.removed_nodes));

  // With no commits the callback is not called and the result equals a default one.
  bool called = false;
  const history::HistoryResult empty = analyze_commit_history(
      repo, std::nullopt, {}, [&](std::uint64_t, std::uint64_t, const history::CommitWithFiles&) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(history::HistoryResult{}, empty);
  expect_clean(repo);
}

// The smaller of the two numbers wins, but at least one worker is kept: (3, 8) gives 3, (0, 8)
// gives 1. A second argument of 0, which std::thread::hardware_concurrency may return, counts as
// 4.
TEST(HistoryWorkerCount, BoundedByProcessorsAndCommits) {
  EXPECT_EQ(3u, history_worker_count(3, 8));
  EXPECT_EQ(1u, history_worker_count(0, 8));
  EXPECT_EQ(4u, history_worker_count(10, 0));
  EXPECT_EQ(2u, history_worker_count(10, 2));
}

}  // namespace
}  // namespace velkor::operations
