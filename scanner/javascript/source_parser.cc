#include "scanner/javascript/source_parser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/log.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/tree_sitter_support.h"

extern "C" {
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
}

namespace velkor::scanner::javascript {
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::javascript::module_scanner";

constexpr std::string_view kImportQuery = "(import_statement) @import_stmt";
constexpr std::string_view kDynamicQuery =
    "(call_expression function: (import) arguments: (arguments (string) @source))";
constexpr std::string_view kGlobQuery =
    "(call_expression function: (member_expression) @func arguments: (arguments . (string) @source))";

const TSLanguage* language_for(SourceDialect dialect) {
  switch (dialect) {
    case SourceDialect::kTypeScript: return tree_sitter_typescript();
    case SourceDialect::kTsx: return tree_sitter_tsx();
    case SourceDialect::kJavaScript: break;
  }
  return tree_sitter_javascript();
}

// A grammar's three queries, built once per process when a text first needs
// them. Compiling them takes tens of milliseconds that every scan thread
// would wait out, and most texts never run them: an import statement with
// no other import inside is read without a query.
struct GrammarQueries {
  Query imports;
  Query dynamic_imports;
  Query globs;
  std::uint32_t glob_func;
  std::uint32_t glob_source;

  explicit GrammarQueries(const TSLanguage* lang)
      : imports(lang, kImportQuery, "valid import query"),
        dynamic_imports(lang, kDynamicQuery, "valid dynamic query"),
        globs(lang, kGlobQuery, "valid glob query"),
        glob_func(globs.capture_index("func", "func capture")),
        glob_source(globs.capture_index("source", "source capture")) {}
};

const GrammarQueries& queries_for(SourceDialect dialect) {
  switch (dialect) {
    case SourceDialect::kTypeScript: {
      static const GrammarQueries queries(tree_sitter_typescript());
      return queries;
    }
    case SourceDialect::kTsx: {
      static const GrammarQueries queries(tree_sitter_tsx());
      return queries;
    }
    case SourceDialect::kJavaScript:
      break;
  }
  static const GrammarQueries queries(tree_sitter_javascript());
  return queries;
}

// The lines of the parsed text, split at "\n" with a "\r" before it dropped
// and no empty line after a final line feed; row r of the tree is line r.
// Split on demand and only as far as the rows asked for: most texts of a
// workspace are read for their imports, which stand at the top, and many
// have none.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}

  // Rows `first` to `last` joined with "\n"; empty when `last` lies beyond
  // the text. One row is a view of the text; several are joined in `joined`.
  std::string_view rows(std::uint32_t first, std::uint32_t last, std::string& joined) const {
    split_through(last);
    if (last >= lines_.size() || first > last) return std::string_view();
    if (first == last) return lines_[first];
    joined.clear();
    for (std::uint32_t row = first; row <= last; ++row) {
      if (row > first) joined += '\n';
      joined.append(lines_[row]);
    }
    return joined;
  }

  std::string_view row(std::uint32_t r) const {
    split_through(r);
    return r < lines_.size() ? lines_[r] : std::string_view();
  }

 private:
  // Splits until row `row` is known or the text ends.
  void split_through(std::uint32_t row) const {
    if (lines_.capacity() == 0) lines_.reserve(16);
    while (lines_.size() <= row && next_ < text_.size()) {
      std::size_t end = text_.find('\n', next_);
      if (end == std::string_view::npos) {
        lines_.push_back(text_.substr(next_));
        next_ = text_.size();
        break;
      }
      std::string_view line = text_.substr(next_, end - next_);
      if (line.ends_with('\r')) line.remove_suffix(1);
      lines_.push_back(line);
      next_ = end + 1;
    }
  }

  std::string_view text_;
  mutable std::size_t next_ = 0;  // where the first line not split yet begins
  mutable std::vector<std::string_view> lines_;
};

// 'x' and "x" -> x: double quotes off both ends, then single quotes.
std::string_view strip_quotes(std::string_view text) {
  for (char quote : {'"', '\''}) {
    while (!text.empty() && text.front() == quote) text.remove_prefix(1);
    while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  }
  return text;
}

// The 1-based line of a row, in the numbering of the whole file.
std::uint64_t line_of(std::uint32_t row, std::uint64_t line_offset) {
  return static_cast<std::uint64_t>(row) + 1 + line_offset;
}

// What one import statement names.
struct ImportClause {
  std::optional<std::string_view> source;
  bool has_default = false;
  bool has_namespace = false;
  std::vector<std::string_view> named;
};

void read_named_imports(TSNode named_imports, std::string_view text, ImportClause& clause) {
  for_each_child(named_imports, [&](TSNode specifier) {
    if (node_kind(specifier) != "import_specifier") return true;
    // The imported name, not the local alias: `a` of `a as x`.
    TSNode name = ts_node_child_by_field_name(specifier, "name", 4);
    if (ts_node_is_null(name)) {
      for_each_child(specifier, [&](TSNode part) {
        if (node_kind(part) != "identifier") return true;
        name = part;
        return false;
      });
    }
    if (!ts_node_is_null(name)) clause.named.push_back(node_text(name, text));
    return true;
  });
}

ImportClause read_import_statement(TSNode statement, std::string_view text) {
  ImportClause clause;
  for_each_child(statement, [&](TSNode child) {
    std::string_view kind = node_kind(child);
    if (kind == "import_clause") {
      for_each_child(child, [&](TSNode part) {
        std::string_view part_kind = node_kind(part);
        if (part_kind == "namespace_import") {
          clause.has_namespace = true;
        } else if (part_kind == "identifier") {
          clause.has_default = true;
        } else if (part_kind == "named_imports") {
          read_named_imports(part, text, clause);
        }
        return true;
      });
    } else if (kind == "string") {
      clause.source = strip_quotes(node_text(child, text));
    }
    return true;
  });
  return clause;
}

// What one import statement brings in.
void add_static_import(TSNode statement, std::string_view text, const TextLines& lines, std::uint64_t line_offset,
                       std::vector<RawImport>& out) {
  ImportClause clause = read_import_statement(statement, text);
  // `import x = require('y')` keeps its string below another node.
  if (!clause.source) return;

  std::uint32_t first_row = ts_node_start_point(statement).row;
  RawImport raw;
  raw.kind = RawImport::Kind::kStatic;
  raw.specifier = std::string(*clause.source);
  raw.names_module = (clause.named.empty() && !clause.has_default) || clause.has_namespace;
  raw.has_default = clause.has_default;
  for (std::string_view name : clause.named) raw.names.emplace_back(name);
  std::string joined;
  raw.text = evidence_text(lines.rows(first_row, ts_node_end_point(statement).row, joined), node_text(statement, text));
  raw.line = line_of(first_row, line_offset);
  out.push_back(std::move(raw));
}

void collect_static_imports(const GrammarQueries& queries, TSNode subtree, std::string_view text,
                            const TextLines& lines, std::uint64_t line_offset, std::vector<RawImport>& out) {
  QueryMatches matches(queries.imports, subtree, text);
  while (const QueryMatch* match = matches.next()) {
    for (const TSQueryCapture& capture : match->captures) {
      add_static_import(capture.node, text, lines, line_offset, out);
    }
  }
}

// `import('./m')`: the call's string argument, at its line.
void add_dynamic_import(TSNode source, std::string_view text, const TextLines& lines, std::uint64_t line_offset,
                        std::vector<RawImport>& out) {
  std::uint32_t row = ts_node_start_point(source).row;
  // The call is the string's grandparent: import( arguments( string ) ).
  TSNode call = ts_node_parent(ts_node_parent(source));
  std::string_view statement = ts_node_is_null(call) ? node_text(source, text) : node_text(call, text);
  RawImport raw;
  raw.kind = RawImport::Kind::kDynamic;
  raw.specifier = std::string(strip_quotes(node_text(source, text)));
  raw.text = evidence_text(lines.row(row), statement);
  raw.line = line_of(row, line_offset);
  out.push_back(std::move(raw));
}

void collect_dynamic_imports(const GrammarQueries& queries, TSNode subtree, std::string_view text,
                             const TextLines& lines, std::uint64_t line_offset, std::vector<RawImport>& out) {
  QueryMatches matches(queries.dynamic_imports, subtree, text);
  while (const QueryMatch* match = matches.next()) {
    for (const TSQueryCapture& capture : match->captures) {
      add_dynamic_import(capture.node, text, lines, line_offset, out);
    }
  }
}

// The directory part of a glob pattern before its first "*":
//   ./pages/*.vue -> ./pages;  ../modules/**/*.ts -> ../modules;  ./*.ts -> none
std::optional<std::string_view> glob_base(std::string_view pattern) {
  std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return std::nullopt;
  std::size_t slash = pattern.rfind('/', star);
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  std::string_view base = pattern.substr(0, slash);
  if (base == "." || base == "..") return std::nullopt;
  return base;
}

// `import.meta.glob('./pages/*.vue')`: the pattern's base, at the callee's
// line; any other callee gives nothing.
void add_glob_import(TSNode func, TSNode source, std::string_view text, const TextLines& lines,
                     std::uint64_t line_offset, std::vector<RawImport>& out) {
  if (node_text(func, text) != "import.meta.glob") return;
  std::optional<std::string_view> base = glob_base(strip_quotes(node_text(source, text)));
  if (!base) return;
  std::uint32_t row = ts_node_start_point(func).row;
  TSNode call = ts_node_parent(func);
  std::string_view statement = ts_node_is_null(call) ? node_text(func, text) : node_text(call, text);
  RawImport raw;
  raw.kind = RawImport::Kind::kGlob;
  raw.specifier = std::string(*base);
  raw.text = evidence_text(lines.row(row), statement);
  raw.line = line_of(row, line_offset);
  out.push_back(std::move(raw));
}

void collect_glob_imports(const GrammarQueries& queries, TSNode subtree, std::string_view text, const TextLines& lines,
                          std::uint64_t line_offset, std::vector<RawImport>& out) {
  QueryMatches matches(queries.globs, subtree, text);
  while (const QueryMatch* match = matches.next()) {
    std::optional<TSNode> func = match->first(queries.glob_func);
    std::optional<TSNode> source = match->first(queries.glob_source);
    if (func && source) add_glob_import(*func, *source, text, lines, line_offset, out);
  }
}

// Where the three queries can match, found without visiting the whole tree.
//
// Every node they report begins with the word "import": an import statement
// with its keyword, a dynamic import with its `import` callee, a glob with
// its `import.meta.glob` callee (the call begins where its callee does). So
// the matches all lie inside the outermost nodes that begin where the text
// has "import", and the queries need only run on those:
//
//   const a = 1;                      <- never entered
//   import { b } from './b';          <- one subtree: the statement
//   export const c = () => import('./c');
//                  ^ the walk goes down to the call and runs on it alone
//
// The subtrees come in text order and none lies inside another, so running
// each query on them one after the other gives its matches in the order a
// run over the whole tree gives them, each once. An import statement with
// no other "import" inside (the usual case) holds no match but itself, so it
// is read without running a query at all. The argument holds for a tree
// without errors; a tree with an error may hold a zero-width MISSING
// `import`, so it is walked whole. A text without "import" costs no walk.
std::vector<std::uint32_t> import_word_offsets(std::string_view text) {
  static constexpr std::string_view kWord = "import";
  std::vector<std::uint32_t> offsets;
  offsets.reserve(16);
  for (std::size_t at = text.find(kWord); at != std::string_view::npos; at = text.find(kWord, at + kWord.size())) {
    offsets.push_back(static_cast<std::uint32_t>(at));
  }
  return offsets;
}

struct ImportSubtree {
  TSNode node;
  // An import statement whose keyword is the only "import" in it.
  bool lone_statement = false;
};

// The outermost nodes below `root` that begin at one of `offsets` (sorted),
// in text order. One cursor pass: a node that ends before the next offset
// is stepped over, one that holds it is entered, and one that begins at it
// is taken whole together with every offset inside it.
std::vector<ImportSubtree> subtrees_at(TSNode root, const std::vector<std::uint32_t>& offsets) {
  std::vector<ImportSubtree> found;
  found.reserve(offsets.size());
  std::size_t next = 0;
  auto skip_before = [&](std::uint32_t end) {
    const std::size_t first = next;
    while (next < offsets.size() && offsets[next] < end) ++next;
    return next - first;
  };
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  bool more = ts_tree_cursor_goto_first_child(&cursor);
  while (more && next < offsets.size()) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    const std::uint32_t start = ts_node_start_byte(node);
    const std::uint32_t end = ts_node_end_byte(node);
    const std::uint32_t offset = offsets[next];
    if (start > offset) {
      skip_before(start);  // the word lies between nodes (or in no node)
      continue;            // and the same node is looked at again
    }
    if (end > offset) {
      if (start == offset) {
        const bool lone = skip_before(end) == 1 && node_kind(node) == "import_statement";
        found.push_back(ImportSubtree{node, lone});
      } else if (ts_tree_cursor_goto_first_child(&cursor)) {
        continue;
      } else {
        skip_before(end);
      }
    }
    // On to the next node in text order, leaving finished parents behind.
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        more = false;
        break;
      }
      skip_before(ts_node_end_byte(ts_tree_cursor_current_node(&cursor)));
    }
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

std::vector<ImportSubtree> import_subtrees(const Tree& tree, std::string_view text) {
  const std::vector<std::uint32_t> offsets = import_word_offsets(text);
  if (offsets.empty()) return {};
  return subtrees_at(tree.root(), offsets);
}

// A tree with an error is not searched by query: a query's cost grows with
// the square of the nesting around its matches, and a file of unclosed
// brackets nests without end. One walk over the nodes (an explicit stack,
// linear in the tree) finds what the three queries would, in text order.
struct ErrorTreeImports {
  std::vector<TSNode> statements;
  std::vector<TSNode> dynamic_sources;
  std::vector<std::pair<TSNode, TSNode>> globs;  // callee, first argument
};

ErrorTreeImports find_imports_by_walk(TSNode root) {
  ErrorTreeImports found;
  walk_nodes_in_text_order(root, [&](TSNode node) {
    const std::string_view kind = node_kind(node);
    if (kind == "import_statement") {
      found.statements.push_back(node);
      return true;
    }
    if (kind != "call_expression") return true;
    const TSNode function = ts_node_child_by_field_name(node, "function", 8);
    const TSNode arguments = ts_node_child_by_field_name(node, "arguments", 9);
    if (ts_node_is_null(function) || ts_node_is_null(arguments) || node_kind(arguments) != "arguments") return true;
    const std::string_view callee = node_kind(function);
    if (callee == "import") {
      for_each_named_child(arguments, [&](TSNode argument) {
        if (node_kind(argument) == "string") found.dynamic_sources.push_back(argument);
        return true;
      });
    } else if (callee == "member_expression" && ts_node_named_child_count(arguments) > 0) {
      const TSNode first = ts_node_named_child(arguments, 0);
      if (node_kind(first) == "string") found.globs.emplace_back(function, first);
    }
    return true;
  });
  return found;
}

}  // namespace

std::vector<RawImport> extract_javascript_imports(std::string_view text, SourceDialect dialect,
                                                  std::uint64_t line_offset) {
  const TSLanguage* language = language_for(dialect);
  if (!ts_parser_set_language(thread_parser(), language)) {
    log::warn(kLogTarget, "Failed to set tree-sitter language for JS/TS content");
    return {};
  }
  std::optional<Tree> tree = parse_source(language, text);
  if (!tree) {
    log::warn(kLogTarget, "Failed to parse JS/TS content");
    return {};
  }

  TextLines lines(text);
  std::vector<RawImport> imports;
  if (tree->has_error()) {
    // A zero-width MISSING `import` may stand anywhere, so every node counts.
    const ErrorTreeImports found = find_imports_by_walk(tree->root());
    for (TSNode statement : found.statements) add_static_import(statement, text, lines, line_offset, imports);
    for (TSNode source : found.dynamic_sources) add_dynamic_import(source, text, lines, line_offset, imports);
    for (const auto& [func, source] : found.globs) add_glob_import(func, source, text, lines, line_offset, imports);
    return imports;
  }
  const std::vector<ImportSubtree> subtrees = import_subtrees(*tree, text);
  imports.reserve(subtrees.size());
  for (const ImportSubtree& subtree : subtrees) {
    if (subtree.lone_statement) {
      add_static_import(subtree.node, text, lines, line_offset, imports);
    } else {
      collect_static_imports(queries_for(dialect), subtree.node, text, lines, line_offset, imports);
    }
  }
  for (const ImportSubtree& subtree : subtrees) {
    if (!subtree.lone_statement) {
      collect_dynamic_imports(queries_for(dialect), subtree.node, text, lines, line_offset, imports);
    }
  }
  for (const ImportSubtree& subtree : subtrees) {
    if (!subtree.lone_statement) {
      collect_glob_imports(queries_for(dialect), subtree.node, text, lines, line_offset, imports);
    }
  }
  return imports;
}

std::size_t raw_imports_size(const std::vector<RawImport>& imports) {
  std::size_t size = imports.capacity() * sizeof(RawImport);
  for (const RawImport& raw : imports) {
    size += raw.specifier.capacity() + raw.text.capacity() + raw.names.capacity() * sizeof(std::string);
    for (const std::string& name : raw.names) size += name.capacity();
  }
  return size;
}

void resolve_javascript_imports(const std::vector<RawImport>& imports, const FileParseContext& context,
                                std::vector<DependencyReference>& out) {
  std::size_t count = out.size();
  for (const RawImport& raw : imports) {
    const bool whole = raw.kind != RawImport::Kind::kStatic || raw.names_module;
    count += whole ? 1 : (raw.has_default ? 1 : 0) + raw.names.size();
  }
  out.reserve(count);
  for (const RawImport& raw : imports) {
    SourceLocation location{context.file_path, raw.text, raw.line};
    if (raw.kind != RawImport::Kind::kStatic || raw.names_module) {
      out.push_back(resolve_import(raw.specifier, context).with_location(std::move(location)));
      continue;
    }
    // The specifier is resolved once for all the names (resolution may look
    // at the disk): one reference per name the statement brings in, the
    // last one taking the resolved reference itself.
    DependencyReference named = resolve_named_import(raw.specifier, "default", context).with_location(std::move(location));
    if (raw.has_default) {
      if (raw.names.empty()) {
        out.push_back(std::move(named));
        continue;
      }
      out.push_back(named);
    }
    for (std::size_t i = 0; i < raw.names.size(); ++i) {
      named.symbol = raw.names[i];
      if (i + 1 == raw.names.size()) {
        out.push_back(std::move(named));
      } else {
        out.push_back(named);
      }
    }
  }
}

std::vector<DependencyReference> parse_javascript_source(std::string_view text, SourceDialect dialect,
                                                         std::uint64_t line_offset, const FileParseContext& context) {
  std::vector<DependencyReference> references;
  resolve_javascript_imports(extract_javascript_imports(text, dialect, line_offset), context, references);
  return references;
}

}  // namespace velkor::scanner::javascript
