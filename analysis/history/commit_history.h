#pragma once
// How a repository's architecture changed over a series of commits: the
// records of the history analysis and the steps that fold one analysed
// commit into it.
//
// Per selected commit the analysis records the lines of code and the number
// of snarvels; per commit and language, what changed in the module graph
// compared with the commit folded before it. The log lists the newest
// commit first, so a module that a later commit added stands among the
// removed nodes of the older commit's delta.
//
// The driver that checks commits out and loads them lives with the other
// workspace operations; everything here works on values.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/history/git_history.h"
#include "model/building_block.h"
#include "model/language.h"

namespace velkor::history {

// One block as a graph node.
struct NodeInfo {
  std::optional<std::uint64_t> line_count;
  std::string module_path;
  std::string name;
  std::string file_path;
  std::optional<std::string> parent;  // the parent's module path
  BuildingBlockKind kind = BuildingBlockKind::Group;
  Language language = Language::Rust;

  bool operator==(const NodeInfo&) const = default;
};

struct EdgeInfo {
  std::string from;  // the module path of the block holding the reference
  std::string to;    // the edge target

  auto operator<=>(const EdgeInfo&) const = default;
};

// The module graph of one language at one commit.
struct GraphSnapshot {
  std::map<std::string, NodeInfo> nodes;
  std::set<EdgeInfo> edges;

  bool operator==(const GraphSnapshot&) const = default;
};

// Node lists sorted by module path, edge lists by from and then to.
struct GraphDelta {
  std::vector<NodeInfo> added_nodes;
  std::vector<NodeInfo> removed_nodes;
  std::vector<EdgeInfo> added_edges;
  std::vector<EdgeInfo> removed_edges;

  bool empty() const {
    return added_nodes.empty() && removed_nodes.empty() && added_edges.empty() && removed_edges.empty();
  }
  bool operator==(const GraphDelta&) const = default;
};

struct CommitDelta {
  std::string hash;
  std::string date;
  std::string subject;
  GraphDelta delta;
  Language language = Language::Rust;

  bool operator==(const CommitDelta&) const = default;
};

struct CommitFigures {
  std::uint64_t lines_of_code = 0;
  std::uint64_t snarvel_count = 0;

  bool operator==(const CommitFigures&) const = default;
};

// One selected commit: its figures, or the text of why it could not be
// analysed.
struct CommitStats {
  std::string hash;
  std::string date;
  std::string subject;
  std::variant<CommitFigures, std::string> outcome;

  bool analysed() const { return std::holds_alternative<CommitFigures>(outcome); }
  bool operator==(const CommitStats&) const = default;
};

// Languages are ordered by their configuration key (csharp, dart, go, java,
// javascript, kotlin, php, python, rust).
struct LanguageOrder {
  bool operator()(Language a, Language b) const { return config_key(a) < config_key(b); }
};

struct HistoryResult {
  std::vector<CommitStats> commit_stats;  // selection order, failures included
  std::vector<CommitDelta> deltas;        // selection order, then language order
  // The blocks of the first commit analysed successfully, by language.
  std::map<Language, std::vector<BuildingBlock>, LanguageOrder> first_blocks;
  // The snapshots of the latest commit analysed successfully.
  std::map<Language, GraphSnapshot, LanguageOrder> last_snapshots;
  bool has_previous = false;

  bool operator==(const HistoryResult&) const = default;
};

// The outcome of analysing one commit: its root blocks, or an error text.
using CommitOutcome = std::variant<std::vector<BuildingBlock>, std::string>;

// Called with (commits started so far, counting from 1; commits selected;
// the commit), possibly from several threads at once.
using HistoryProgress = std::function<void(std::uint64_t, std::uint64_t, const CommitWithFiles&)>;

// The extensions that make a commit relevant, lower case: one row of the
// language, or all nine rows in language order when `language` is none.
std::vector<std::string_view> source_extensions(std::optional<Language> language);

// Whether a path's extension (the text after its last '.', the whole path
// without one), lowercased, is one of `extensions`.
bool touches_source_file(const CommitWithFiles& commit, const std::vector<std::string_view>& extensions);

// The commits to analyse, in input order: the first, the last, and every
// one that touches a source file.
std::vector<const CommitWithFiles*> select_history_commits(const std::vector<CommitWithFiles>& commits,
                                                           const std::vector<std::string_view>& extensions);

// The first and the last stats with figures (the same one twice when there
// is one); none when no commit was analysed.
std::optional<std::pair<const CommitStats*, const CommitStats*>> first_and_last_analysed(
    const std::vector<CommitStats>& stats);

// (language, its blocks): one group per language root when every one of
// several roots is a language root (Group with an empty path), none for an
// empty list, else the whole list under the first root's language.
std::vector<std::pair<Language, std::vector<BuildingBlock>>> group_blocks_by_language(std::vector<BuildingBlock> roots);

// Removes the location of every reference at every depth.
void strip_source_locations(std::vector<BuildingBlock>& blocks);

// The module graph of one language group's top blocks.
GraphSnapshot index_blocks_by_path(const std::vector<BuildingBlock>& tops);

GraphDelta diff_graph_snapshots(const GraphSnapshot& previous, const GraphSnapshot& current);

// Folds the outcome of one commit into the result: the error text, or the
// figures and the per-language deltas against the commit folded before.
void fold_commit_outcome(HistoryResult& result, const CommitWithFiles& commit, CommitOutcome outcome);

// Lines of code of the packages (known counts only) and the number of
// snarvels of one commit's blocks.
CommitFigures commit_figures(const std::vector<BuildingBlock>& roots);

}  // namespace velkor::history
