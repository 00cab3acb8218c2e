#pragma once
// The commit history analysis: each selected commit checked out into a
// temporary worktree, loaded as a workspace, and folded into one
// HistoryResult in selection order.
//
// Commits are analysed on up to one worker thread per available processor
// (never more than there are selected commits). The worktree commands run
// one at a time under the process-wide worktree lock, the loads side by
// side; finished outcomes wait in a pending map until every earlier one has
// been folded, so the result never depends on which thread was faster.
// A commit that cannot be analysed keeps its error text in its stats and
// costs the others nothing.

#include <filesystem>
#include <optional>
#include <vector>

#include "analysis/history/commit_history.h"
#include "model/language.h"

namespace velkor::operations {

// `commits` as git_log_with_files gives them (newest first); `language`
// none analyses every language. `progress` may be empty.
history::HistoryResult analyze_commit_history(const std::filesystem::path& repository, std::optional<Language> language,
                                              const std::vector<history::CommitWithFiles>& commits,
                                              const history::HistoryProgress& progress);

// One commit's outcome: its root blocks without source locations, or the
// text of the failure. A configuration file that cannot be read does not
// fail the commit: it is then scanned without one.
history::CommitOutcome analyze_commit(const std::filesystem::path& repository, std::optional<Language> language,
                                      const history::CommitWithFiles& commit);

// The number of workers for `selected` commits on `processors` processors
// (0 when unknown, which counts as 4): at least 1, at most `selected`.
unsigned history_worker_count(std::size_t selected, unsigned processors);

}  // namespace velkor::operations
