/*
 * Exercises parsing, queries and text lookup on real grammars, from source text to tree to query
 * matches to node text. Parsers and cursors belong to the thread and are reused from call to call,
 * so several tests run a second parse or search after a first one to show that no ranges, depth
 * limit or stopped parse carries over. Matches are read through a cursor, so the tree, the query
 * and the source must outlive the search over them.
 */
#include "scanner/common/tree_sitter_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "model/internal_error.h"
#include "scanner/testing/log_capture.h"

extern "C" {
// The grammars export these functions with C linkage, so they must be declared inside the extern
// block to link.
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_svelte();
const TSLanguage* tree_sitter_typescript();
}

namespace velkor::scanner {
namespace {

// The second import binds the same name as its source text, which lets the cases that compare two
// captures single out exactly one of the three.
constexpr std::string_view kImports =
    "import a from \"x\";\n"
    "import y from \"y\";\n"
    "import c from \"zz\";\n";

// The texts captured as @s by every match that survives the predicates.
std::vector<std::string_view> captured(const Query& query, std::string_view source) {
  // The tree dies when this function returns, yet the result stays valid: node_text cuts its views
  // out of the source, not out of the tree. The source must therefore outlive the returned vector.
  std::optional<Tree> tree = parse_source(tree_sitter_javascript(), source);
  EXPECT_TRUE(tree.has_value());
  const std::uint32_t s = query.capture_index("s", "test query captures @s");
  std::vector<std::string_view> out;
  QueryMatches matches(query, tree->root(), source);
  while (const QueryMatch* match = matches.next()) {
    for (TSNode node : match->all(s)) out.push_back(node_text(node, source));
  }
  return out;
}

TEST(TreeSitterQuery, TextPredicatesAreEvaluated) {
  // Both patterns are left open on purpose. Each case appends its predicates and the closing
  // parenthesis, because a predicate counts for a pattern only when it stands inside it.
  const std::string source_pattern = "(import_statement source: (string (string_fragment) @s) ";
  const std::string with_name = "(import_statement (import_clause (identifier) @name) source: (string (string_fragment) @s) ";
  struct Case {
    std::string query;
    std::vector<std::string_view> want;
  };
  const Case cases[] = {
      {source_pattern + R"((#eq? @s "y")))", {"y"}},
      {source_pattern + R"((#not-eq? @s "y")))", {"x", "zz"}},
      {source_pattern + R"((#match? @s "^z+$")))", {"zz"}},
      {source_pattern + R"((#match? @s "z")))", {"zz"}},  // a search, not a full match
      {source_pattern + R"((#any-of? @s "x" "zz" "q")))", {"x", "zz"}},
      {with_name + R"((#eq? @name @s)))", {"y"}},
      {with_name + R"((#not-eq? @name @s)))", {"x", "zz"}},
      // Every predicate of a pattern must hold.
      {source_pattern + R"((#match? @s "^[xy]$") (#not-eq? @s "x")))", {"y"}},
      // Predicates belong to their own pattern only.
      {source_pattern + R"((#eq? @s "x")) ((string_fragment) @s (#eq? @s "zz")))", {"x", "zz"}},
  };
  // The query is compiled anew for each case, so its predicates are read by the constructor and
  // then applied by QueryMatches::next, which skips the matches that fail them. The results keep
  // source order.
  for (const Case& c : cases) {
    const Query query(tree_sitter_javascript(), c.query, "valid test query");
    EXPECT_EQ(c.want, captured(query, kImports)) << c.query;
  }
}

TEST(TreeSitterQuery, QuantifiedCapturesMustAllPass) {
  // Each block's statements are captured in one match; #eq? asks all of
  // them to agree, #any-of? all of them to be listed.
  const std::string_view source = "{ a; a; }\n{ a; b; }\n{ c; }\n";
  // Only the first block passes: the second holds "b;" besides "a;", and the third holds "c;". One
  // node that differs rejects the whole match, so the "a;" of the second block is not reported
  // either.
  const Query eq(tree_sitter_javascript(), R"q((statement_block (expression_statement)+ @s (#eq? @s "a;")))q",
                 "valid test query");
  EXPECT_EQ((std::vector<std::string_view>{"a;", "a;"}), captured(eq, source));
  const Query any(tree_sitter_javascript(),
                  R"q((statement_block (expression_statement)+ @s (#any-of? @s "a;" "b;")))q", "valid test query");
  // The second block passes now, since both of its texts are listed, and adds "a;" and "b;" to the
  // two texts of the first. The third is still rejected.
  EXPECT_EQ((std::vector<std::string_view>{"a;", "a;", "a;", "b;"}), captured(any, source));
}

TEST(TreeSitterQuery, FaultyQueriesAreInternalErrorsWithTheGivenText) {
  const char* faulty[] = {
      "(import_statement",                                        // syntax
      "(no_such_node) @s",                                        // node type
      R"((string_fragment) @s (#is-not? @s local))",              // unknown predicate
      R"((string_fragment) @s (#set! injection.language "js"))",  // directives are not evaluated either
      R"((string_fragment) @s (#any-eq? @s "a"))",
      R"((string_fragment) @s (#match? @s "(")))",                // pattern does not compile
      R"((string_fragment) @s (#eq? @s)))",                       // one argument
      R"((string_fragment) @s (#eq? @s "a" "b")))",
      R"((string_fragment) @s (#eq? "a" @s)))",                   // capture first
      R"((string_fragment) @s (#any-of? @s)))",
      R"((string_fragment) @s (#match? @s @s)))",
  };
  for (const char* text : faulty) {
    // The constructor has to throw, so reaching the line after it is the failure. The exception
    // carries just the invariant text handed in; the detail, such as the error offset or the
    // predicate's name, goes to the log.
    try {
      Query query(tree_sitter_javascript(), text, "valid test query");
      ADD_FAILURE() << "compiled: " << text;
    } catch (const InternalError& error) {
      EXPECT_STREQ("valid test query", error.what()) << text;
    }
  }

  // Two captures in one pattern give two indices. Looking up the name and turning the index back
  // into a name checks both directions without fixing which capture comes first.
  const Query query(tree_sitter_javascript(), "(string (string_fragment) @s) @str", "valid test query");
  EXPECT_EQ(2u, query.capture_count());
  EXPECT_EQ("str", query.capture_name(query.capture_index("str", "has @str")));
  EXPECT_THROW((void)query.capture_index("nope", "has @nope"), InternalError);
}

TEST(TreeSitterQuery, NestedMatchesTakeTheirOwnCursor) {
  static const Query kStatements(tree_sitter_javascript(), "(import_statement) @i", "valid test query");
  static const Query kFragments(tree_sitter_javascript(), "(string_fragment) @s", "valid test query");
  std::optional<Tree> tree = parse_source(tree_sitter_javascript(), kImports);
  ASSERT_TRUE(tree.has_value());
  std::vector<std::string_view> inner_texts;
  std::size_t outer = 0;
  QueryMatches statements(kStatements, tree->root(), kImports);
  while (const QueryMatch* match = statements.next()) {
    ++outer;
    // The inner search starts at the import statement of the outer match, so it finds one fragment
    // per round. It needs a second cursor because the outer match's captures are still in use and
    // the outer search has to go on afterwards. Capture 0 is the sole capture in both queries.
    QueryMatches fragments(kFragments, *match->first(0), kImports);
    while (const QueryMatch* fragment = fragments.next()) inner_texts.push_back(node_text(*fragment->first(0), kImports));
  }
  EXPECT_EQ(3u, outer);
  EXPECT_EQ((std::vector<std::string_view>{"x", "y", "zz"}), inner_texts);

  // Lifetimes that do not nest: the first ends while the second goes on,
  // and a third opened then must not take the second's cursor.
  auto first = std::make_unique<QueryMatches>(kFragments, tree->root(), kImports);
  QueryMatches second(kFragments, tree->root(), kImports);
  ASSERT_NE(nullptr, first->next());
  ASSERT_NE(nullptr, second.next());
  // The search over statements above is still alive and holds slot 0, so first had slot 1 and
  // second has slot 2. Ending first frees slot 1, and third takes it while second keeps its place.
  first.reset();
  QueryMatches third(kStatements, tree->root(), kImports);
  ASSERT_NE(nullptr, third.next());
  // The second search has already given "x", so its next match must be "y". Had third restarted
  // its cursor, this would be an import statement or a null pointer.
  const QueryMatch* rest = second.next();
  ASSERT_NE(nullptr, rest);
  EXPECT_EQ("y", node_text(*rest->first(0), kImports));
}

// With a start depth, matches begin only that far below the searched node,
// and the thread's cursor is whole again for the next search.
TEST(TreeSitterQuery, MaxStartDepthBoundsWhereMatchesStart) {
  const Query query(tree_sitter_javascript(), "(string (string_fragment) @s)", "valid test query");
  std::optional<Tree> tree = parse_source(tree_sitter_javascript(), kImports);
  ASSERT_TRUE(tree.has_value());
  TSNode first_import = ts_node_named_child(tree->root(), 0);
  auto count = [&](TSNode node, std::optional<std::uint32_t> depth) {
    std::size_t n = 0;
    // The optional allows either constructor to be picked at run time. It is destroyed when the
    // lambda returns, which gives the cursor back, so the next call to count runs on the same one.
    std::optional<QueryMatches> matches;
    if (depth) {
      matches.emplace(query, node, kImports, *depth);
    } else {
      matches.emplace(query, node, kImports);
    }
    while (matches->next() != nullptr) ++n;
    return n;
  };
  EXPECT_EQ(count(first_import, 0u), 0u);  // the string stands one level down
  EXPECT_EQ(count(first_import, 1u), 1u);
  // This has to come after the bounded searches. The constructor without a depth sets the limit
  // back to the maximum; otherwise the bound of 1 would still apply here and the fragments'
  // strings, two levels below the root, would not be found.
  EXPECT_EQ(count(tree->root(), std::nullopt), 3u);
}

TEST(TreeSitterParse, ComponentScriptsKeepTheirLines) {
  const std::string_view component =
      "<div>{x}</div>\n"
      "<script>\n"
      "import a from \"./a\";\n"
      "</script>\n"
      "<script context=\"module\">\n"
      "\n"
      "import b from \"./b\";\n"
      "</script>\n";
  std::optional<Tree> document = parse_source(tree_sitter_svelte(), component);
  ASSERT_TRUE(document.has_value());
  const Query scripts(tree_sitter_svelte(), "(script_element (raw_text) @body)", "valid script query");
  std::vector<TSRange> ranges;
  QueryMatches matches(scripts, document->root(), component);
  while (const QueryMatch* match = matches.next()) ranges.push_back(node_range(*match->first(0)));
  ASSERT_EQ(2u, ranges.size());
  // parse_source_ranges sorts its own copy by start byte, so it accepts this order, and the vector
  // here stays swapped: from now on ranges[0] is the second script.
  std::swap(ranges[0], ranges[1]);  // out of order on purpose

  const Query imports(tree_sitter_javascript(), "(import_statement source: (string (string_fragment) @s))",
                      "valid import query");
  auto import_lines = [&](const Tree& tree, std::string_view source) {
    std::vector<std::pair<std::string_view, std::uint64_t>> out;
    QueryMatches found(imports, tree.root(), source);
    while (const QueryMatch* match = found.next()) {
      TSNode node = *match->first(0);
      out.emplace_back(node_text(node, source), start_line(node));
    }
    return out;
  };
  std::optional<Tree> script = parse_source_ranges(tree_sitter_javascript(), component, ranges);
  ASSERT_TRUE(script.has_value());
  using Lines = std::vector<std::pair<std::string_view, std::uint64_t>>;
  EXPECT_EQ((Lines{{"./a", 3}, {"./b", 7}}), import_lines(*script, component));

  // Overlapping, out-of-text and missing ranges give no tree.
  TSRange overlapping = ranges[0];
  // The copy is widened by one byte at each end, so it sorts before ranges[0] and ends after that
  // range starts. The runtime refuses such a list.
  overlapping.start_byte -= 1;
  overlapping.end_byte += 1;
  EXPECT_FALSE(parse_source_ranges(tree_sitter_javascript(), component, {ranges[0], overlapping}).has_value());
  TSRange beyond = ranges[0];
  beyond.end_byte = static_cast<std::uint32_t>(component.size()) + 5;
  EXPECT_FALSE(parse_source_ranges(tree_sitter_javascript(), component, {beyond}).has_value());
  // An empty list must be turned down before it reaches the parser, where zero ranges mean the
  // whole text.
  EXPECT_FALSE(parse_source_ranges(tree_sitter_javascript(), component, {}).has_value());

  // The thread's parser forgets the ranges: the next whole-text parse
  // sees the whole text.
  const std::string_view plain = "import z from \"z\";\n";
  std::optional<Tree> whole = parse_source(tree_sitter_javascript(), plain);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ((Lines{{"z", 1}}), import_lines(*whole, plain));
}

TEST(TreeSitterParse, ParseOverItsBudgetGivesNoTreeAndNamesTheFile) {
  // Error recovery on this one line takes time that grows with the square of
  // its length: over ten seconds here, against a budget of under three.
  std::string broken = "import { b } from \"./b\"; ";
  // The opening import takes 25 bytes and each repeat 12, so the text has 25 + 30000 * 12 = 360025
  // bytes. The budget is derived from that size, so changing the text or the count changes both
  // numbers in the expected message.
  for (int i = 0; i < 30000; ++i) broken += "let x = 1 + ";
  testing::LogCapture log("velkor_scanner::tree_sitter");
  const std::filesystem::path file = "/ws/src/broken.ts";
  {
    // The scope keeps a pointer to the path, not a copy, so the path is declared outside the block
    // and outlives it. When the block ends, later parses of this thread are no longer tied to the
    // file.
    ParseFileScope scope(file);
    EXPECT_FALSE(parse_source(tree_sitter_typescript(), broken).has_value());
  }
  EXPECT_EQ((std::vector<std::string>{"WARN Stopped parsing /ws/src/broken.ts (360025 bytes): over its budget of "
                                      "2800 ms of processor time; its imports are read line by line where the "
                                      "language has a line reader, else left out"}),
            log.lines());

  // The stopped parse leaves nothing behind in the thread's parser, and a
  // text of the same size without the pathology parses whole.
  std::optional<Tree> tree = parse_source(tree_sitter_typescript(), kImports);
  ASSERT_TRUE(tree.has_value());
  EXPECT_FALSE(tree->has_error());
  EXPECT_EQ(3u, ts_node_named_child_count(tree->root()));
  std::string sound = "import { b } from \"./b\"; ";
  // Every repeat is a complete statement this time, so the parser has no error to recover from and
  // stays within its budget.
  for (int i = 0; i < 30000; ++i) sound += "let x = 1 + 2;";
  EXPECT_TRUE(parse_source(tree_sitter_typescript(), sound).has_value());
  // Still the single warning from the broken text: the two later parses added none.
  EXPECT_EQ(1u, log.lines().size());
}

TEST(TreeSitterParse, SharedQueryFromSeveralThreads) {
  // The query is compiled once and then only read, so the threads can share it. Parser and cursor
  // come from thread-local storage, which gives each thread its own.
  static const Query kFragments(tree_sitter_javascript(), R"q(((string_fragment) @s (#not-eq? @s "y")))q",
                                "valid test query");
  // Each thread writes only its own element, and the vector does not grow while they run, so no
  // lock is needed; the joins come before the counts are read.
  std::vector<std::size_t> counts(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&counts, t] {
      for (int round = 0; round < 50; ++round) {
        std::optional<Tree> tree = parse_source(tree_sitter_javascript(), kImports);
        // A failed parse ends this thread early, and its count then falls short of 100 in the
        // final comparison.
        if (!tree) return;
        QueryMatches matches(kFragments, tree->root(), kImports);
        while (matches.next() != nullptr) ++counts[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The predicate drops "y", which leaves two fragments a round: 50 * 2 = 100.
  EXPECT_EQ((std::vector<std::size_t>{100, 100, 100, 100}), counts);
}

TEST(TreeSitterText, NodeTextAndLines) {
  const std::string_view source = "const s = `a\r\nb`;\r\nlet t;\n";
  std::optional<Tree> tree = parse_source(tree_sitter_javascript(), source);
  ASSERT_TRUE(tree.has_value());
  const Query templates(tree_sitter_javascript(), "(template_string) @t", "valid test query");
  QueryMatches matches(templates, tree->root(), source);
  const QueryMatch* match = matches.next();
  ASSERT_NE(nullptr, match);
  TSNode node = *match->first(0);
  EXPECT_EQ("`a\r\nb`", node_text(node, source));
  EXPECT_EQ(1u, start_line(node));
  EXPECT_EQ(2u, end_line(node));
  // A node of a longer text than the one given has no text in it.
  EXPECT_EQ("", node_text(node, source.substr(0, 5)));

  struct Case {
    std::size_t offset;
    std::string_view want;
  };
  // The first line feed is at byte 13 and the second at 18, so lines start at 0, 14 and 19. Offset
  // 25 is the last line feed and still belongs to "let t;". Offset 26 is the end of the text,
  // after that line feed, and 999 is clamped to it, so both give an empty line.
  const Case cases[] = {
      {0, "const s = `a"}, {12, "const s = `a"},  // the '\r' and '\n' belong to their line
      {13, "const s = `a"}, {14, "b`;"},          {19, "let t;"},
      {25, "let t;"},       {26, ""},             {999, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, line_text_at(source, c.offset)) << c.offset;
  EXPECT_EQ("", line_text_at("", 0));
  // With no line feed after the offset, the line runs to the end of the text.
  EXPECT_EQ("last", line_text_at("x\nlast", 3));
}

}  // namespace
}  // namespace velkor::scanner
