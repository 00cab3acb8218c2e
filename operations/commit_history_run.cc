/*
 * Spreads the selected commits over worker threads that draw indexes from a shared counter, then
 * check out and load their commits independently. A finished worker stores its outcome under the
 * lock and, while holding it, folds whatever is next in line, so there is no separate collecting
 * thread. The calling thread only starts the workers, waits for them to be joined and moves the
 * result out.
 */
#include "operations/commit_history_run.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "analysis/git/temp_worktree.h"
#include "operations/workspace_loading.h"

namespace velkor::operations {

namespace {

using history::CommitOutcome;
using history::CommitWithFiles;

// The state the workers share. `next_to_take` and `started` are atomics;
// everything else is guarded by `lock`.
struct HistoryRun {
  HistoryRun(const std::filesystem::path& repository, std::optional<Language> language,
             const std::vector<const CommitWithFiles*>& selected, const history::HistoryProgress& progress)
      : repository(repository), language(language), selected(selected), progress(progress) {}

  // This and the other reference members borrow the arguments of analyze_commit_history, which
  // joins its workers before it returns, so no worker outlives them.
  const std::filesystem::path& repository;
  std::optional<Language> language;
  const std::vector<const CommitWithFiles*>& selected;
  const history::HistoryProgress& progress;

  std::atomic<std::size_t> next_to_take{0};
  std::atomic<std::uint64_t> started{0};

  std::mutex lock;
  history::HistoryResult result;                 // guarded by lock
  // Outcomes that finished early, keyed by their index in `selected`. If commits 1 and 2 finish
  // before 0, they wait here; when 0 arrives, all three are folded in a row and `next_to_fold`
  // becomes 3.
  std::map<std::size_t, CommitOutcome> pending;  // guarded by lock
  std::size_t next_to_fold = 0;                  // guarded by lock
};

void history_worker(HistoryRun& run) {
  const std::size_t total = run.selected.size();
  for (;;) {
    // The atomic step gives each index to exactly one worker. Every worker stops on an index past
    // the end, so the counter overshoots: 3 commits and 2 workers leave it at 5.
    const std::size_t index = run.next_to_take.fetch_add(1);
    if (index >= total) return;
    const CommitWithFiles& commit = *run.selected[index];
    const std::uint64_t started = run.started.fetch_add(1) + 1;
    // Called from the worker threads without the lock, so the callback must cope with overlapping
    // calls. The numbers start at 1 and may arrive out of order.
    if (run.progress) run.progress(started, total, commit);

    // A fault of ours in one commit must not end the process from a worker.
    CommitOutcome outcome;
    try {
      outcome = analyze_commit(run.repository, run.language, commit);
    } catch (const std::exception& fault) {
      outcome = std::string(fault.what());
    }

    // Taken only after the analysis, so slow checkouts and loads do not hold up the folding of
    // other commits.
    std::lock_guard<std::mutex> guard(run.lock);
    run.pending.emplace(index, std::move(outcome));
    for (auto ready = run.pending.find(run.next_to_fold); ready != run.pending.end();
         ready = run.pending.find(run.next_to_fold)) {
      // Moved out first, because erasing the entry destroys the outcome it holds.
      CommitOutcome next = std::move(ready->second);
      run.pending.erase(ready);
      const CommitWithFiles& folded = *run.selected[run.next_to_fold];
      try {
        history::fold_commit_outcome(run.result, folded, std::move(next));
      } catch (const std::exception& fault) {
        run.result.commit_stats.push_back(
            history::CommitStats{folded.hash, folded.date, folded.subject, std::string(fault.what())});
      }
      // Advances after a failed fold as well. Otherwise the loop would look for the same index
      // again, and every later outcome would stay in `pending`.
      ++run.next_to_fold;
    }
  }
}

// The processors this process may run on (its affinity mask), or what the
// system reports when the mask cannot be read; 0 when neither is known.
unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Zero as the process id asks for the calling thread's own mask. The call fails if the kernel's
  // mask does not fit into `set`, and the fallback below then decides.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::thread::hardware_concurrency();
}

}  // namespace

unsigned history_worker_count(std::size_t selected, unsigned processors) {
  const std::size_t wanted = processors == 0 ? 4 : processors;
  // The minimum comes first, then the floor of 1. 16 processors and 3 commits give 3 workers; no
  // commits still give 1, which draws index 0, sees it is not below 0 and returns.
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min(wanted, selected)));
}

CommitOutcome analyze_commit(const std::filesystem::path& repository, std::optional<Language> language,
                             const CommitWithFiles& commit) {
  auto worktree = git::TempWorktree::create(repository, commit.hash);
  if (!worktree.ok()) return worktree.error().display();

  std::vector<BuildingBlock> roots;
  auto loaded = load_workspace(worktree->path(), language, std::nullopt);
  if (loaded.ok()) {
    roots = std::move(loaded->roots);
  } else if (loaded.error().kind() == WorkspaceLoadError::Kind::ConfigLoad) {
    // A broken configuration file at this commit: scan without it.
    auto scanned = scan_workspace(worktree->path(), language, std::nullopt);
    if (!scanned.ok()) return scanned.error().display();
    roots = std::move(scanned).value();
  } else {
    return loaded.error().display();
  }
  history::strip_source_locations(roots);
  return roots;
}

history::HistoryResult analyze_commit_history(const std::filesystem::path& repository, std::optional<Language> language,
                                              const std::vector<CommitWithFiles>& commits,
                                              const history::HistoryProgress& progress) {
  const std::vector<std::string_view> extensions = history::source_extensions(language);
  const std::vector<const CommitWithFiles*> selected = history::select_history_commits(commits, extensions);

  HistoryRun run(repository, language, selected, progress);
  const unsigned workers = history_worker_count(selected.size(), available_processors());
  {
    // The inner scope matters: leaving it destroys the jthreads, which joins them. After that no
    // worker touches `run`, so the result can be moved out without the lock.
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&run] { history_worker(run); });
  }
  return std::move(run.result);
}

}  // namespace velkor::operations
