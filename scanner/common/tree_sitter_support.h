#pragma once
// What every scanner needs of tree-sitter: owners for trees and queries, a
// parser and query cursors per thread, queries whose text predicates are
// evaluated here, and node text and line helpers.
//
// The C runtime returns every structural match of a query and leaves the
// text predicates (#eq?, #not-eq?, #match?, #any-of?) to the caller; Query
// reads them once when it is compiled and QueryMatches applies them to every
// match. A predicate we do not know is refused when the query is compiled,
// never silently ignored.
//
// Typical use, the query compiled once and then shared read-only:
//
//   static const Query kImports(tree_sitter_go(), R"q(
//       (import_spec path: (interpreted_string_literal) @path))q", "valid import query");
//   std::optional<Tree> tree = parse_source(tree_sitter_go(), source);
//   QueryMatches matches(kImports, tree->root(), source);
//   while (const QueryMatch* match = matches.next()) { ... match->first(0) ... }
//
// Languages come from the caller (each language folder declares its own
// grammar entry point). Parsers and cursors never cross threads.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace re2 {
class RE2;
}

namespace velkor::scanner {

struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct QueryDeleter {
  void operator()(TSQuery* query) const { ts_query_delete(query); }
};
struct QueryCursorDeleter {
  void operator()(TSQueryCursor* cursor) const { ts_query_cursor_delete(cursor); }
};
struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

using TreeHandle = std::unique_ptr<TSTree, TreeDeleter>;
using QueryHandle = std::unique_ptr<TSQuery, QueryDeleter>;
using QueryCursorHandle = std::unique_ptr<TSQueryCursor, QueryCursorDeleter>;
using ParserHandle = std::unique_ptr<TSParser, ParserDeleter>;

// A parsed syntax tree. The source text it was parsed from must outlive
// every node text taken from it.
class Tree {
 public:
  explicit Tree(TreeHandle tree) : tree_(std::move(tree)) {}
  TSNode root() const { return ts_tree_root_node(tree_.get()); }
  // Some grammars mark valid code as an error while still building the
  // nodes inside; callers decide whether an error matters.
  bool has_error() const { return ts_node_has_error(root()); }
  const TSTree* get() const { return tree_.get(); }

 private:
  TreeHandle tree_;
};

// The calling thread's parser, created on first use and freed with the
// thread.
TSParser* thread_parser();

// Every parse has a budget of processor time that grows with the text:
// tree-sitter's error recovery takes time that grows faster than the text
// on some broken inputs (a line of 30,000 unfinished `let x = 1 +`
// statements, 360 KB, takes over ten seconds), while real sources parse at
// well under 1.1 microseconds per byte (about 6,500 files of JavaScript,
// TypeScript, Python, Java, Kotlin, Go, PHP and others, 55 MB; generated
// 10 MB files of every grammar at under 0.7). The budget leaves about five
// times that. It counts the parsing thread's own processor time, so a
// loaded machine does not cut a parse short.
inline constexpr std::chrono::milliseconds kParseBudgetFloor{1000};
inline constexpr std::uint64_t kParseBudgetMicrosecondsPerByte = 5;
std::chrono::milliseconds parse_budget(std::size_t bytes);

// While alive, a parse on this thread that runs out of its budget is logged
// with `file` (which must outlive the scope) as the text's name. Scopes
// nest; the innermost names the file.
class ParseFileScope {
 public:
  explicit ParseFileScope(const std::filesystem::path& file);
  ~ParseFileScope();
  ParseFileScope(const ParseFileScope&) = delete;
  ParseFileScope& operator=(const ParseFileScope&) = delete;

 private:
  const std::filesystem::path* outer_;
};

// Parses the whole text. Nothing when the text is too large for the runtime
// (4 GiB), the parse runs out of its budget (after a warning) or the parser
// gives up. Throws InternalError when the grammar's ABI is one the runtime
// does not accept.
std::optional<Tree> parse_source(const TSLanguage* language, std::string_view source);

// Parses only the given byte ranges of the text, as one document, so that
// positions stay those of the whole text (the scripts of a component keep
// the component's line numbers). The ranges are put in order first; nothing
// when they overlap, fall outside the text or are empty as a list. The
// budget is that of the whole text.
std::optional<Tree> parse_source_ranges(const TSLanguage* language, std::string_view source,
                                        std::vector<TSRange> ranges);

// The range a node covers, for parse_source_ranges.
TSRange node_range(TSNode node);

// A compiled query with its text predicates. Compile it once and share it:
// every member is read-only after construction.
class Query {
 public:
  // Throws InternalError with `invariant` (a fixed text such as "valid
  // import query") when the query does not compile, uses a predicate other
  // than #eq?, #not-eq?, #match? and #any-of?, gives one the wrong
  // arguments, or holds a #match? pattern that does not compile.
  Query(const TSLanguage* language, std::string_view source, const char* invariant);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  const TSQuery* get() const { return query_.get(); }
  std::uint32_t capture_count() const;
  std::string_view capture_name(std::uint32_t index) const;
  // The index of a capture name; throws InternalError with `invariant` when
  // the query has no such capture.
  std::uint32_t capture_index(std::string_view name, const char* invariant) const;

  // Whether every predicate of the match's pattern holds for its captured
  // nodes' texts in `source`.
  bool predicates_hold(const TSQueryMatch& match, std::string_view source) const;

  struct Predicate;

 private:
  QueryHandle query_;
  std::vector<std::vector<Predicate>> predicates_;  // by pattern index
};

// One match whose predicates held. Valid until the next call of
// QueryMatches::next.
struct QueryMatch {
  std::uint32_t pattern = 0;
  std::span<const TSQueryCapture> captures;

  // The first node captured under `capture`, if any.
  std::optional<TSNode> first(std::uint32_t capture) const;
  // Every node captured under `capture`, in match order.
  std::vector<TSNode> all(std::uint32_t capture) const;
};

// The matches of a query under a node, in the order the runtime finds them,
// the ones whose predicates fail left out. Uses a free one of the calling
// thread's query cursors for its lifetime; a further QueryMatches opened
// while this one is alive (a scan inside a scan) takes another. Create and
// end it on one thread.
class QueryMatches {
 public:
  QueryMatches(const Query& query, TSNode node, std::string_view source);
  // Matches only start at most `max_start_depth` levels below `node`, and
  // the cursor does not descend further than they need: a deeply nested
  // text (thousands of open parentheses) then costs its top levels only.
  QueryMatches(const Query& query, TSNode node, std::string_view source, std::uint32_t max_start_depth);
  ~QueryMatches();
  QueryMatches(const QueryMatches&) = delete;
  QueryMatches& operator=(const QueryMatches&) = delete;

  const QueryMatch* next();

 private:
  const Query& query_;
  std::string_view source_;
  std::size_t slot_;  // which of the thread's cursors
  TSQueryCursor* cursor_;
  QueryMatch current_;
};

// The text a node covers; empty when the node lies outside `source`.
std::string_view node_text(TSNode node, std::string_view source);
inline std::string_view node_kind(TSNode node) { return ts_node_type(node); }

// 1-based line numbers of a node's first and last character.
inline std::uint64_t start_line(TSNode node) { return static_cast<std::uint64_t>(ts_node_start_point(node).row) + 1; }
inline std::uint64_t end_line(TSNode node) { return static_cast<std::uint64_t>(ts_node_end_point(node).row) + 1; }

// The whole line that holds byte `offset` of `source`, without its line
// break ("\n", or "\r\n").
std::string_view line_text_at(std::string_view source, std::size_t offset);

// Visits every node below and including `root` depth first, in text order,
// with a tree cursor (no recursion, linear in the tree); `visit(node)`
// returns false to stop. Where a query's cost would grow with the nesting
// around its matches (a file of unclosed brackets nests without end), a walk
// with per-node tests finds the same single-node patterns in the same order.
template <typename Visit>
void walk_nodes_in_text_order(TSNode root, const Visit& visit) {
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  bool more = true;
  while (more) {
    if (!visit(ts_tree_cursor_current_node(&cursor))) break;
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        more = false;
        break;
      }
    }
  }
  ts_tree_cursor_delete(&cursor);
}

// Visits the children of `parent` in order, named and anonymous, the ones
// ts_node_child(parent, i) gives, with a tree cursor. That call walks the
// children from the first on every time, so a loop over `i` costs the square
// of their number, and a file of 40,000 comment lines has that many top-level
// children. `visit(child)` returns false to stop.
template <typename Visit>
void for_each_child(TSNode parent, const Visit& visit) {
  TSTreeCursor cursor = ts_tree_cursor_new(parent);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      if (!visit(ts_tree_cursor_current_node(&cursor))) break;
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
}

// The same over the named children only, the ones
// ts_node_named_child(parent, i) gives.
template <typename Visit>
void for_each_named_child(TSNode parent, const Visit& visit) {
  for_each_child(parent, [&](TSNode child) { return !ts_node_is_named(child) || visit(child); });
}

}  // namespace velkor::scanner
