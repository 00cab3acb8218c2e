/*
 * Picks the commits worth analysing and folds their outcomes, one at a time, into a running
 * HistoryResult. For a commit that yielded blocks, the fold takes the figures, splits the roots by
 * language, turns each group into a GraphSnapshot and compares it with the snapshot stored for
 * that language. Those stored snapshots are the state carried from call to call, so outcomes have
 * to be folded in selection order. A failed commit leaves them untouched, and the next success is
 * compared with the last success before it.
 */
#include "analysis/history/commit_history.h"

#include <array>

#include "core/cycles/circular_dependencies.h"
#include "core/cycles/module_path.h"
#include "model/block_lookup.h"

namespace velkor::history {

namespace {

// Per language, in language order.
const std::array<std::vector<std::string_view>, kLanguageCount>& extension_rows() {
  // Row order must match the integer values of Language, because source_extensions indexes this
  // array with the cast enum value.
  static const std::array<std::vector<std::string_view>, kLanguageCount> kRows = {{
      {"rs"},
      {"js", "jsx", "ts", "tsx", "mjs", "cjs", "svelte", "vue", "astro"},
      {"php"},
      {"py"},
      {"kt", "kts"},
      {"java"},
      {"go"},
      {"cs"},
      {"dart"},
  }};
  return kRows;
}

// Changes ASCII letters only and ignores the locale, so the bytes of a multi-byte UTF-8 character
// pass through unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::vector<std::string_view> source_extensions(std::optional<Language> language) {
  std::vector<std::string_view> out;
  for (Language each : kAllLanguages) {
    if (language && *language != each) continue;
    const auto& row = extension_rows()[static_cast<std::size_t>(each)];
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

bool touches_source_file(const CommitWithFiles& commit, const std::vector<std::string_view>& extensions) {
  for (const std::string& file : commit.files) {
    // The search covers the whole path, not just the file name: "src/Main.RS" gives "rs", while
    // "a.b/Makefile" gives "b/makefile" and matches no plain extension.
    const std::size_t dot = file.rfind('.');
    const std::string extension =
        ascii_lower(dot == std::string::npos ? std::string_view(file) : std::string_view(file).substr(dot + 1));
    for (std::string_view wanted : extensions) {
      if (extension == wanted) return true;
    }
  }
  return false;
}

std::vector<const CommitWithFiles*> select_history_commits(const std::vector<CommitWithFiles>& commits,
                                                           const std::vector<std::string_view>& extensions) {
  // The pointers refer to elements of `commits`, which must outlive the result and not be resized
  // meanwhile.
  std::vector<const CommitWithFiles*> selected;
  for (std::size_t i = 0; i < commits.size(); ++i) {
    // A single condition covers all three reasons, so a commit that is both first and last is
    // selected once.
    if (i == 0 || i + 1 == commits.size() || touches_source_file(commits[i], extensions)) {
      selected.push_back(&commits[i]);
    }
  }
  return selected;
}

std::optional<std::pair<const CommitStats*, const CommitStats*>> first_and_last_analysed(
    const std::vector<CommitStats>& stats) {
  const CommitStats* first = nullptr;
  const CommitStats* last = nullptr;
  for (const CommitStats& each : stats) {
    if (!each.analysed()) continue;
    if (first == nullptr) first = &each;
    // Overwritten at each analysed entry, so it ends on the final one. Both pointers lead into
    // `stats` and can dangle once that vector grows.
    last = &each;
  }
  if (first == nullptr) return std::nullopt;
  return std::make_pair(first, last);
}

std::vector<std::pair<Language, std::vector<BuildingBlock>>> group_blocks_by_language(
    std::vector<BuildingBlock> roots) {
  std::vector<std::pair<Language, std::vector<BuildingBlock>>> groups;
  if (roots.empty()) return groups;
  if (!language_roots(roots).empty()) {
    // Language roots are only wrappers here: their children become the group's blocks, and the
    // root itself is dropped.
    for (BuildingBlock& root : roots) groups.emplace_back(root.language, std::move(root.children));
    return groups;
  }
  // Read before the move on the next line, after which `roots` can no longer be relied on to have
  // a front element.
  const Language language = roots.front().language;
  groups.emplace_back(language, std::move(roots));
  return groups;
}

void strip_source_locations(std::vector<BuildingBlock>& blocks) {
  // A work list replaces recursion, so depth does not use call stack. The stored pointers stay
  // valid because no block list is resized, only locations are reset.
  std::vector<std::vector<BuildingBlock>*> lists{&blocks};
  while (!lists.empty()) {
    std::vector<BuildingBlock>* list = lists.back();
    lists.pop_back();
    for (BuildingBlock& block : *list) {
      for (DependencyReference& reference : block.references) reference.location.reset();
      lists.push_back(&block.children);
    }
  }
}

GraphSnapshot index_blocks_by_path(const std::vector<BuildingBlock>& tops) {
  // Maps the underscore form of each top block's name to the name as written, so a reference
  // spelled in another form still ends at the node's real path.
  std::map<std::string, std::string> names;
  for (const BuildingBlock& top : tops) names[underscore_form(top.name)] = top.name;

  GraphSnapshot snapshot;
  // Depth first with an explicit stack; a block's node goes in after those
  // of its descendants (the second visit of its frame), and of two blocks
  // with one module path the later one stays.
  struct Frame {
    const BuildingBlock* block;
    std::string path;
    std::optional<std::string> parent;
    bool expanded;
  };
  std::vector<Frame> stack;
  // Pushed in reverse so that the first top is popped first. This order is what lets a later
  // duplicate path overwrite an earlier one.
  for (auto top = tops.rbegin(); top != tops.rend(); ++top)
    stack.push_back(Frame{&*top, top->name, std::nullopt, false});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.expanded) {
      frame.expanded = true;
      const BuildingBlock* block = frame.block;
      const std::string path = frame.path;
      for (const DependencyReference& reference : block->references) {
        auto found = names.find(underscore_form(reference.target));
        // A target matching no top block keeps its own spelling. Target "core" with module path
        // "a::b" gives the edge end "core::a::b", whether or not such a node exists.
        std::string to = found != names.end() ? found->second : reference.target;
        if (reference.module_path) to += "::" + *reference.module_path;
        // Edges form a set, so repeated references from one block to the same end count as one
        // edge.
        snapshot.edges.insert(EdgeInfo{path, std::move(to)});
      }
      // `frame` is not used after this push: the vector may move it.
      for (auto child = block->children.rbegin(); child != block->children.rend(); ++child) {
        stack.push_back(Frame{&*child, path + "::" + child->name, path, false});
      }
      continue;
    }
    const BuildingBlock& block = *frame.block;
    // The path is copied because it serves as both key and field. The parent can be moved, since
    // this frame is popped right after.
    snapshot.nodes[frame.path] = NodeInfo{block.lines_of_code,     frame.path, block.name,    block.path,
                                          std::move(frame.parent), block.kind, block.language};
    stack.pop_back();
  }
  return snapshot;
}

// Nodes are matched by path alone: a block that keeps its path but changes its line count, kind or
// file appears in neither list. Walking the ordered maps and sets gives the sorted lists.
GraphDelta diff_graph_snapshots(const GraphSnapshot& previous, const GraphSnapshot& current) {
  GraphDelta delta;
  for (const auto& [path, node] : current.nodes) {
    if (previous.nodes.count(path) == 0) delta.added_nodes.push_back(node);
  }
  for (const auto& [path, node] : previous.nodes) {
    if (current.nodes.count(path) == 0) delta.removed_nodes.push_back(node);
  }
  for (const EdgeInfo& edge : current.edges) {
    if (previous.edges.count(edge) == 0) delta.added_edges.push_back(edge);
  }
  for (const EdgeInfo& edge : previous.edges) {
    if (current.edges.count(edge) == 0) delta.removed_edges.push_back(edge);
  }
  return delta;
}

CommitFigures commit_figures(const std::vector<BuildingBlock>& roots) {
  CommitFigures figures;
  for (const BuildingBlock* package : list_packages(roots)) figures.lines_of_code += package->lines_of_code.value_or(0);
  // One snarvel is one entry in the list of circular dependencies.
  figures.snarvel_count = cycles::find_circular_dependencies(roots).size();
  return figures;
}

void fold_commit_outcome(HistoryResult& result, const CommitWithFiles& commit, CommitOutcome outcome) {
  // Returns before has_previous is set, so a failure ahead of the first success does not become
  // the baseline.
  if (std::holds_alternative<std::string>(outcome)) {
    result.commit_stats.push_back(
        CommitStats{commit.hash, commit.date, commit.subject, std::get<std::string>(std::move(outcome))});
    return;
  }
  std::vector<BuildingBlock> roots = std::get<std::vector<BuildingBlock>>(std::move(outcome));
  // Must come before the grouping below, which moves the blocks out of `roots`.
  const CommitFigures figures = commit_figures(roots);

  // Keeps the old value, so the first success is recorded as the baseline and produces no deltas.
  const bool had_previous = result.has_previous;
  result.has_previous = true;
  std::map<Language, std::vector<BuildingBlock>, LanguageOrder> groups;
  for (auto& [language, blocks] : group_blocks_by_language(std::move(roots))) groups[language] = std::move(blocks);

  // The union of present and earlier languages. If Go was in the last snapshots but has no blocks
  // now, its new snapshot is empty and the delta lists all its former nodes as removed.
  std::set<Language, LanguageOrder> languages;
  for (const auto& [language, blocks] : groups) languages.insert(language);
  for (const auto& [language, snapshot] : result.last_snapshots) languages.insert(language);

  // Serves as the earlier snapshot of a language seen for the first time after the baseline, so
  // all its nodes count as added.
  static const GraphSnapshot kEmpty;
  for (Language language : languages) {
    std::vector<BuildingBlock> blocks;
    if (auto found = groups.find(language); found != groups.end()) blocks = std::move(found->second);
    GraphSnapshot snapshot = index_blocks_by_path(blocks);
    if (had_previous) {
      auto previous = result.last_snapshots.find(language);
      GraphDelta delta =
          diff_graph_snapshots(previous != result.last_snapshots.end() ? previous->second : kEmpty, snapshot);
      if (!delta.empty()) {
        result.deltas.push_back(CommitDelta{commit.hash, commit.date, commit.subject, std::move(delta), language});
      }
    } else {
      // The blocks may be moved now because the snapshot holds its own copies of their names and
      // paths.
      result.first_blocks[language] = std::move(blocks);
    }
    // Stored only after the diff, which reads the old snapshot by reference; storing it sooner
    // would compare the commit with itself.
    result.last_snapshots[language] = std::move(snapshot);
  }
  result.commit_stats.push_back(CommitStats{commit.hash, commit.date, commit.subject, figures});
}

}  // namespace velkor::history
