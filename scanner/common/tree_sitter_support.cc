#include "scanner/common/tree_sitter_support.h"

#include <re2/re2.h>
#include <tbb/scalable_allocator.h>

#include <time.h>

#include <algorithm>
#include <limits>

#include "model/internal_error.h"
#include "model/log.h"
#include "model/unicode_text.h"

namespace velkor::scanner {

namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::tree_sitter";

// Parses allocate and free many small nodes on every worker at once. The
// pool's scalable allocator keeps them in per-thread heaps, apart from the
// blocks the scan keeps, where the process heap spends its time on locks and
// on merging chunks freed in between. Set during static initialisation,
// before any parser, query or cursor exists: the runtime must free each
// object with the allocator that made it.
[[maybe_unused]] const bool kParsesUseScalableAllocator = [] {
  ts_set_allocator(scalable_malloc, scalable_calloc, scalable_realloc, scalable_free);
  return true;
}();

bool fits_runtime(std::string_view source) { return source.size() <= std::numeric_limits<std::uint32_t>::max(); }

void set_language(TSParser* parser, const TSLanguage* language) {
  expect_invariant(ts_parser_set_language(parser, language), "grammar ABI accepted by the runtime");
}

// The file that the parses of this thread belong to, while a
// ParseFileScope is alive.
thread_local const std::filesystem::path* scoped_file = nullptr;

std::int64_t thread_cpu_nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// What the progress callback of one parse reads and counts.
struct ParseProgress {
  std::int64_t deadline = 0;  // thread CPU time, in nanoseconds
  unsigned calls = 0;
  bool stopped = false;
};

// The runtime calls this every hundred parse operations; the clock is read
// on every eighth call only, which keeps its cost out of the parse (a
// pathological parse still calls it every few milliseconds).
bool stop_when_over_budget(TSParseState* state) {
  auto* progress = static_cast<ParseProgress*>(state->payload);
  if (++progress->calls % 8 != 0) return false;
  progress->stopped = thread_cpu_nanoseconds() > progress->deadline;
  return progress->stopped;
}

const char* read_whole_text(void* payload, std::uint32_t byte, TSPoint /*position*/, std::uint32_t* bytes_read) {
  const auto* source = static_cast<const std::string_view*>(payload);
  if (byte >= source->size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(source->size() - byte);
  return source->data() + byte;
}

void warn_parse_stopped(std::size_t bytes, std::chrono::milliseconds budget) {
  const std::string subject = scoped_file != nullptr ? lossy_utf8(scoped_file->native()) : std::string("a text");
  log::warn(kLogTarget, "Stopped parsing " + subject + " (" + std::to_string(bytes) + " bytes): over its budget of " +
                            std::to_string(budget.count()) +
                            " ms of processor time; its imports are read line by line where the language has a "
                            "line reader, else left out");
}

std::optional<Tree> parse_with_parser(TSParser* parser, std::string_view source) {
  const std::chrono::milliseconds budget = parse_budget(source.size());
  ParseProgress progress;
  progress.deadline =
      thread_cpu_nanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(budget).count();
  const TSInput input{&source, read_whole_text, TSInputEncodingUTF8, nullptr};
  TSTree* tree = ts_parser_parse_with_options(parser, nullptr, input, TSParseOptions{&progress, stop_when_over_budget});
  if (tree == nullptr) {
    // A stopped parse stays pending in the parser, and the next parse would
    // resume it.
    ts_parser_reset(parser);
    if (progress.stopped) warn_parse_stopped(source.size(), budget);
    return std::nullopt;
  }
  return Tree(TreeHandle(tree));
}

// The query cursors of one thread. A QueryMatches takes a free cursor and
// gives it back when it ends, so a scan inside a scan gets a cursor of its
// own while the usual case keeps reusing the first one.
struct ThreadCursors {
  std::vector<QueryCursorHandle> cursors;
  std::vector<bool> busy;

  std::size_t take() {
    for (std::size_t i = 0; i < cursors.size(); ++i) {
      if (!busy[i]) {
        busy[i] = true;
        return i;
      }
    }
    cursors.emplace_back(ts_query_cursor_new());
    busy.push_back(true);
    return cursors.size() - 1;
  }
};

ThreadCursors& thread_cursors() {
  thread_local ThreadCursors cursors;
  return cursors;
}

[[noreturn]] void refuse_query(std::string_view detail, const char* invariant) {
  log::error(kLogTarget, std::string(invariant) + ": " + std::string(detail));
  throw InternalError(invariant);
}

}  // namespace

std::chrono::milliseconds parse_budget(std::size_t bytes) {
  return kParseBudgetFloor + std::chrono::milliseconds(bytes * kParseBudgetMicrosecondsPerByte / 1000);
}

ParseFileScope::ParseFileScope(const std::filesystem::path& file) : outer_(scoped_file) { scoped_file = &file; }

ParseFileScope::~ParseFileScope() { scoped_file = outer_; }

TSParser* thread_parser() {
  thread_local ParserHandle parser(ts_parser_new());
  return parser.get();
}

std::optional<Tree> parse_source(const TSLanguage* language, std::string_view source) {
  if (!fits_runtime(source)) return std::nullopt;
  TSParser* parser = thread_parser();
  set_language(parser, language);
  // The parser is the thread's: ranges left by an earlier parse must go.
  ts_parser_set_included_ranges(parser, nullptr, 0);
  return parse_with_parser(parser, source);
}

std::optional<Tree> parse_source_ranges(const TSLanguage* language, std::string_view source,
                                        std::vector<TSRange> ranges) {
  if (!fits_runtime(source) || ranges.empty()) return std::nullopt;
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const TSRange& a, const TSRange& b) { return a.start_byte < b.start_byte; });
  for (const TSRange& range : ranges) {
    if (range.end_byte < range.start_byte || range.end_byte > source.size()) return std::nullopt;
  }
  TSParser* parser = thread_parser();
  set_language(parser, language);
  if (!ts_parser_set_included_ranges(parser, ranges.data(), static_cast<std::uint32_t>(ranges.size()))) {
    return std::nullopt;  // overlapping ranges
  }
  std::optional<Tree> tree = parse_with_parser(parser, source);
  ts_parser_set_included_ranges(parser, nullptr, 0);
  return tree;
}

TSRange node_range(TSNode node) {
  return TSRange{ts_node_start_point(node), ts_node_end_point(node), ts_node_start_byte(node),
                 ts_node_end_byte(node)};
}

struct Query::Predicate {
  enum class Op { Eq, Match, AnyOf };
  Op op = Op::Eq;
  bool positive = true;
  std::uint32_t capture = 0;
  std::optional<std::uint32_t> other_capture;  // #eq? @a @b
  std::string text;                            // #eq? @a "text"
  std::vector<std::string> values;             // #any-of? @a "x" "y"
  std::shared_ptr<const re2::RE2> regex;       // #match? @a "pattern"
};

Query::Query(const TSLanguage* language, std::string_view source, const char* invariant) {
  std::uint32_t error_offset = 0;
  TSQueryError error = TSQueryErrorNone;
  query_.reset(ts_query_new(language, source.data(), static_cast<std::uint32_t>(source.size()), &error_offset,
                            &error));
  if (!query_) {
    refuse_query("query error " + std::to_string(static_cast<int>(error)) + " at offset " +
                     std::to_string(error_offset),
                 invariant);
  }

  const TSQuery* query = query_.get();
  auto string_value = [query](std::uint32_t id) {
    std::uint32_t length = 0;
    const char* text = ts_query_string_value_for_id(query, id, &length);
    return std::string(text, length);
  };

  const std::uint32_t patterns = ts_query_pattern_count(query);
  predicates_.resize(patterns);
  for (std::uint32_t pattern = 0; pattern < patterns; ++pattern) {
    std::uint32_t step_count = 0;
    const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, pattern, &step_count);
    std::uint32_t at = 0;
    while (at < step_count) {
      // One predicate: the operator, its arguments, a Done step.
      std::uint32_t end = at;
      while (end < step_count && steps[end].type != TSQueryPredicateStepTypeDone) ++end;
      std::span<const TSQueryPredicateStep> predicate(steps + at, end - at);
      at = end + 1;
      if (predicate.empty() || predicate[0].type != TSQueryPredicateStepTypeString) {
        refuse_query("predicate without an operator", invariant);
      }
      const std::string op = string_value(predicate[0].value_id);
      std::span<const TSQueryPredicateStep> args = predicate.subspan(1);
      auto string_args_from = [&](std::size_t first) {
        std::vector<std::string> out;
        for (std::size_t i = first; i < args.size(); ++i) {
          if (args[i].type != TSQueryPredicateStepTypeString) refuse_query("#" + op + " takes texts", invariant);
          out.push_back(string_value(args[i].value_id));
        }
        return out;
      };
      if (args.empty() || args[0].type != TSQueryPredicateStepTypeCapture) {
        refuse_query("#" + op + " needs a capture first", invariant);
      }
      Predicate p;
      p.capture = args[0].value_id;
      if (op == "eq?" || op == "not-eq?") {
        p.op = Predicate::Op::Eq;
        p.positive = op == "eq?";
        if (args.size() != 2) refuse_query("#" + op + " takes two arguments", invariant);
        if (args[1].type == TSQueryPredicateStepTypeCapture) {
          p.other_capture = args[1].value_id;
        } else {
          p.text = string_value(args[1].value_id);
        }
      } else if (op == "match?") {
        p.op = Predicate::Op::Match;
        if (args.size() != 2) refuse_query("#match? takes two arguments", invariant);
        std::vector<std::string> pattern_text = string_args_from(1);
        re2::RE2::Options options;
        options.set_log_errors(false);
        auto regex = std::make_shared<re2::RE2>(pattern_text[0], options);
        if (!regex->ok()) refuse_query("#match? pattern: " + regex->error(), invariant);
        p.regex = std::move(regex);
      } else if (op == "any-of?") {
        p.op = Predicate::Op::AnyOf;
        if (args.size() < 2) refuse_query("#any-of? needs at least one text", invariant);
        p.values = string_args_from(1);
      } else {
        refuse_query("unknown predicate #" + op, invariant);
      }
      predicates_[pattern].push_back(std::move(p));
    }
  }
}

Query::~Query() = default;

std::uint32_t Query::capture_count() const { return ts_query_capture_count(query_.get()); }

std::string_view Query::capture_name(std::uint32_t index) const {
  std::uint32_t length = 0;
  const char* name = ts_query_capture_name_for_id(query_.get(), index, &length);
  return std::string_view(name, length);
}

std::uint32_t Query::capture_index(std::string_view name, const char* invariant) const {
  for (std::uint32_t i = 0; i < capture_count(); ++i) {
    if (capture_name(i) == name) return i;
  }
  throw InternalError(invariant);
}

// Quantified captures (@name*) may hold several nodes. #eq? and #match?
// must hold for every node; a capture that took no node leaves the
// predicate true. "@a @b" compares the nodes pairwise, and both lists
// must have the same length.
bool Query::predicates_hold(const TSQueryMatch& match, std::string_view source) const {
  if (match.pattern_index >= predicates_.size()) return true;
  const std::span<const TSQueryCapture> captures(match.captures, match.capture_count);
  auto texts_of = [&](std::uint32_t capture) {
    std::vector<std::string_view> out;
    for (const TSQueryCapture& c : captures) {
      if (c.index == capture) out.push_back(node_text(c.node, source));
    }
    return out;
  };
  for (const Predicate& p : predicates_[match.pattern_index]) {
    const std::vector<std::string_view> texts = texts_of(p.capture);
    switch (p.op) {
      case Predicate::Op::Eq:
        if (p.other_capture) {
          const std::vector<std::string_view> others = texts_of(*p.other_capture);
          if (texts.size() != others.size()) return false;
          for (std::size_t i = 0; i < texts.size(); ++i) {
            if ((texts[i] == others[i]) != p.positive) return false;
          }
        } else {
          for (std::string_view text : texts) {
            if ((text == p.text) != p.positive) return false;
          }
        }
        break;
      case Predicate::Op::Match:
        for (std::string_view text : texts) {
          if (!re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *p.regex)) return false;
        }
        break;
      case Predicate::Op::AnyOf:
        for (std::string_view text : texts) {
          if (std::find(p.values.begin(), p.values.end(), text) == p.values.end()) return false;
        }
        break;
    }
  }
  return true;
}

std::optional<TSNode> QueryMatch::first(std::uint32_t capture) const {
  for (const TSQueryCapture& c : captures) {
    if (c.index == capture) return c.node;
  }
  return std::nullopt;
}

std::vector<TSNode> QueryMatch::all(std::uint32_t capture) const {
  std::vector<TSNode> out;
  for (const TSQueryCapture& c : captures) {
    if (c.index == capture) out.push_back(c.node);
  }
  return out;
}

QueryMatches::QueryMatches(const Query& query, TSNode node, std::string_view source)
    : query_(query), source_(source) {
  ThreadCursors& pool = thread_cursors();
  slot_ = pool.take();
  cursor_ = pool.cursors[slot_].get();
  ts_query_cursor_set_max_start_depth(cursor_, UINT32_MAX);
  ts_query_cursor_exec(cursor_, query.get(), node);
}

QueryMatches::QueryMatches(const Query& query, TSNode node, std::string_view source, std::uint32_t max_start_depth)
    : query_(query), source_(source) {
  ThreadCursors& pool = thread_cursors();
  slot_ = pool.take();
  cursor_ = pool.cursors[slot_].get();
  ts_query_cursor_set_max_start_depth(cursor_, max_start_depth);
  ts_query_cursor_exec(cursor_, query.get(), node);
}

QueryMatches::~QueryMatches() { thread_cursors().busy[slot_] = false; }

const QueryMatch* QueryMatches::next() {
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor_, &match)) {
    if (!query_.predicates_hold(match, source_)) continue;
    current_.pattern = match.pattern_index;
    current_.captures = std::span<const TSQueryCapture>(match.captures, match.capture_count);
    return &current_;
  }
  return nullptr;
}

std::string_view node_text(TSNode node, std::string_view source) {
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  if (end < start || end > source.size()) return {};
  return source.substr(start, end - start);
}

std::string_view line_text_at(std::string_view source, std::size_t offset) {
  offset = std::min(offset, source.size());
  // The line starts after the last '\n' before `offset`; the byte at
  // `offset` may itself be the line's '\n'.
  std::size_t start = 0;
  if (offset > 0) {
    const std::size_t newline = source.rfind('\n', offset - 1);
    if (newline != std::string_view::npos) start = newline + 1;
  }
  std::size_t end = source.find('\n', offset);
  if (end == std::string_view::npos) end = source.size();
  if (end > start && source[end - 1] == '\r') --end;
  return source.substr(start, end - start);
}

}  // namespace velkor::scanner
