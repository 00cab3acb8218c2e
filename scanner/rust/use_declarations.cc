#include "scanner/rust/use_declarations.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "scanner/common/text_helpers.h"
#include "scanner/rust/path_resolution.h"
#include "scanner/rust/rust_syntax.h"
#include "scanner/rust/token_stream.h"

namespace velkor::scanner::rust {
namespace {

// The lines of a text, split at line feeds, a carriage return before the
// line feed dropped; numbered from 1 by their index + 1.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

TSNode field(TSNode node, const char* name) {
  return ts_node_child_by_field_name(node, name, static_cast<std::uint32_t>(std::char_traits<char>::length(name)));
}

bool is_path_root_kind(std::string_view kind) {
  return kind == "scoped_identifier" || kind == "scoped_type_identifier" || kind == "generic_type" ||
         kind == "generic_type_with_turbofish";
}

// The segments of a path in code, outermost first, and the nodes below it
// still to be walked (generic arguments, a qualified self type).
struct CodePath {
  std::vector<std::string_view> segments;
  bool examinable = true;
};

// The grammar nests a path inside out: a::b::C is scoped(scoped(a, b), C),
// and generic arguments sit on the way (a::B<T>::c). The chain is followed
// down its `path` fields; the arguments are handed back to be walked as code
// of their own, so a path given as a type argument is examined too.
CodePath read_code_path(TSNode root, std::string_view source, std::vector<TSNode>& to_walk) {
  CodePath path;
  std::vector<std::string_view> reversed;
  TSNode node = root;
  while (!ts_node_is_null(node)) {
    std::string_view kind = node_kind(node);
    if (kind == "scoped_identifier" || kind == "scoped_type_identifier") {
      TSNode name = field(node, "name");
      if (!ts_node_is_null(name)) reversed.push_back(node_text(name, source));
      node = field(node, "path");
    } else if (kind == "generic_type" || kind == "generic_type_with_turbofish") {
      TSNode arguments = field(node, "type_arguments");
      if (!ts_node_is_null(arguments)) to_walk.push_back(arguments);
      node = field(node, "type");
    } else if (kind == "generic_function") {
      TSNode arguments = field(node, "type_arguments");
      if (!ts_node_is_null(arguments)) to_walk.push_back(arguments);
      node = field(node, "function");
    } else if (kind == "identifier" || kind == "type_identifier" || kind == "self" || kind == "super" ||
               kind == "crate" || kind == "metavariable" || kind == "primitive_type") {
      reversed.push_back(node_text(node, source));
      break;
    } else {
      // <T as Trait>::x and the like: a qualified path, whose parts are
      // walked as code of their own.
      to_walk.push_back(node);
      path.examinable = false;
      break;
    }
  }
  path.segments.assign(reversed.rbegin(), reversed.rend());
  return path;
}

// The state of one file's walk.
class UseCollector {
 public:
  UseCollector(std::string_view source, std::string_view file_path, std::string_view module_path,
               const CrateScanContext& context)
      : source_(source), file_path_(file_path), resolver_(context, std::string(module_path)),
        lines_(split_lines(source)) {}

  // The file-level facts first (declared modules, imported module names),
  // then one walk over the whole tree.
  std::vector<DependencyReference> run(const Tree& tree) {
    std::vector<TSNode> items = item_children(tree.root());
    collect_module_declaration_names(items, source_, resolver_.declared_modules());
    collect_imported_modules(items);
    walk(tree.root());
    return std::move(references_);
  }

 private:
  void collect_imported_modules(const std::vector<TSNode>& items) {
    std::vector<ImportedName> names;
    for (TSNode item : items) {
      if (node_kind(item) != "use_declaration") continue;
      TSNode argument = field(item, "argument");
      if (!ts_node_is_null(argument)) flatten_use_tree_names(argument, source_, "", names);
    }
    // Built aside: while it is built, expand_local_prefix sees no import.
    std::unordered_map<std::string, std::string> imported;
    collect_lowercase_paths(std::move(names), resolver_, imported);
    resolver_.imported_modules() = std::move(imported);
  }

  // Explicit stack: an entry is a node to visit, or (null node) the end of
  // an inline module.
  // Use items are read whole; macro bodies are token trees and not walked;
  // a path is read as a whole chain and only its generic arguments are
  // walked further; everything else is walked child by child.
  void walk(TSNode root) {
    std::vector<TSNode> stack{root};
    std::vector<TSNode> pending;
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    while (!stack.empty()) {
      TSNode node = stack.back();
      stack.pop_back();
      if (ts_node_is_null(node)) {
        resolver_.inline_modules().pop_back();
        continue;
      }
      std::string_view kind = node_kind(node);
      if (kind == "use_declaration") {
        on_use_item(node);
        continue;
      }
      if (kind == "token_tree" || kind == "token_tree_pattern" || kind == "line_comment" ||
          kind == "block_comment") {
        continue;  // macro bodies are not code the scanner reads
      }
      if (kind == "mod_item") {
        on_module_item(node, stack);
        continue;
      }
      bool path_root = is_path_root_kind(kind);
      if (kind == "generic_function") {
        std::string_view function = node_kind(field(node, "function"));
        path_root = function == "scoped_identifier" || function == "identifier";
      }
      if (path_root) {
        pending.clear();
        CodePath path = read_code_path(node, source_, pending);
        if (path.examinable) on_path(path, node);
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) stack.push_back(*it);
        continue;
      }
      push_children(node, cursor, stack);
    }
    ts_tree_cursor_delete(&cursor);
  }

  static void push_children(TSNode node, TSTreeCursor& cursor, std::vector<TSNode>& stack) {
    std::size_t mark = stack.size();
    ts_tree_cursor_reset(&cursor, node);
    if (!ts_tree_cursor_goto_first_child(&cursor)) return;
    do {
      TSNode child = ts_tree_cursor_current_node(&cursor);
      if (ts_node_is_named(child)) stack.push_back(child);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }

  // An inline module's name is pushed while its body is walked, so paths in
  // it resolve from the inner module; a declaration without a body only has
  // its visibility walked (pub(in crate::a) holds a path).
  void on_module_item(TSNode node, std::vector<TSNode>& stack) {
    TSNode body = field(node, "body");
    TSNode visibility{};
    for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      TSNode child = ts_node_named_child(node, i);
      if (node_kind(child) == "visibility_modifier") visibility = child;
    }
    if (!ts_node_is_null(body)) {
      resolver_.inline_modules().push_back(std::string(node_text(field(node, "name"), source_)));
      stack.push_back(TSNode{});  // pops the name once the body is walked
      stack.push_back(body);
    }
    if (!ts_node_is_null(visibility)) stack.push_back(visibility);
  }

  std::string_view line(std::uint64_t number) const {
    if (number == 0 || number > lines_.size()) return {};
    return lines_[number - 1];
  }

  // Every leaf path of the use tree but globs, resolved through the chain;
  // the location shows the item's lines, attributes and doc comments
  // included.
  void on_use_item(TSNode item) {
    TSNode argument = field(item, "argument");
    if (ts_node_is_null(argument)) return;
    auto [first, last] = use_item_lines(item);
    std::string text;
    if (first != 0 && last <= lines_.size()) {
      // Only as much of the lines as the evidence can keep is joined.
      std::string joined;
      for (std::uint64_t n = first; n <= last && joined.size() <= kEvidenceTextLimit; ++n) {
        if (n != first) joined += '\n';
        joined += line(n).substr(0, kEvidenceTextLimit + 1);
      }
      text = evidence_text(joined, node_text(item, source_));
    }
    std::optional<std::string> facade = facade_prefix(item, argument);
    for (const std::string& written : flatten_use_tree(argument, source_)) {
      std::string_view path = written;
      while (path.starts_with("::")) path.remove_prefix(2);
      if (path.empty()) continue;
      std::string resolved = resolver_.apply_item_reexports(
          resolver_.apply_module_reexports(resolver_.resolve_relative(resolver_.expand_local_prefix(path))));
      if (facade && resolved.starts_with(*facade)) continue;
      add(resolver_.make_rust_reference(resolved), text, first);
    }
  }

  // The prefix of a module's own submodules, when the item re-exports
  // names the file itself never uses.
  // A name the item brings in that the file uses outside use statements
  // (modules it declares do not count) makes it a real import; otherwise
  // its paths into the module's own submodules are only re-exports.
  std::optional<std::string> facade_prefix(TSNode item, TSNode argument) {
    if (item_visibility(item, source_) == Visibility::kPrivate || !used_identifiers()) return std::nullopt;
    std::vector<ImportedName> names;
    flatten_use_tree_names(argument, source_, "", names);
    for (const auto& [name, path] : names) {
      if (resolver_.declared_modules().contains(name)) continue;
      if (used_identifiers_->contains(name)) return std::nullopt;
    }
    return resolve_relative_path("self", resolver_.current_module_path(), resolver_.context().crate_name) + "::";
  }

  // A path of two or more segments whose first names something the scanner
  // knows; the head is made absolute, the last segment is the item.
  void on_path(const CodePath& path, TSNode node) {
    std::uint64_t line_number = start_line(node);
    if (path.segments.size() < 2) return;
    std::string first(path.segments.front());
    const CrateScanContext& context = resolver_.context();
    bool examined = resolver_.is_known_path_root(first) || resolver_.imported_modules().contains(first) ||
                    (context.dependency_names &&
                     (context.dependency_names->contains(first) || context.dependency_names->contains(dashed(first)))) ||
                    first == "std" || first == "core" || first == "alloc" || first == "proc_macro";
    if (!examined) return;
    std::string head = join_segments(path.segments, 0, path.segments.size() - 1);
    std::string full = resolver_.resolve_relative(resolver_.expand_local_prefix(head));
    full += "::";
    full += path.segments.back();
    std::string resolved = resolver_.apply_item_reexports(resolver_.apply_module_reexports(full));
    add(resolver_.make_rust_reference(resolved), evidence_text(str_trim(line(line_number)), node_text(node, source_)),
        line_number);
  }

  // Keeps a reference unless an equal one (target, module part, item) was
  // kept before: the first place wins.
  void add(std::optional<DependencyReference> reference, std::string text, std::uint64_t line_number) {
    if (!reference) return;
    std::string key = reference->target;
    key += '\0';
    key += reference->symbol;
    key += '\0';
    if (reference->module_path) {
      key += '+';
      key += *reference->module_path;
    }
    if (!seen_.insert(std::move(key)).second) return;
    references_.push_back(std::move(*reference).with_location(
        SourceLocation{std::string(file_path_), std::move(text), line_number}));
  }

  std::string_view source_;
  std::string_view file_path_;
  PathResolver resolver_;
  std::vector<std::string_view> lines_;
  // The file's token stream is read on the first public use item only;
  // most files have none.
  const std::optional<NameSet>& used_identifiers() {
    if (!tokenized_) {
      tokenized_ = true;
      if (std::optional<std::vector<Token>> tokens = tokenize_rust(source_)) {
        used_identifiers_ = collect_used_identifiers(*tokens);
      }
    }
    return used_identifiers_;
  }

  bool tokenized_ = false;
  std::optional<NameSet> used_identifiers_;
  std::vector<DependencyReference> references_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

// Only single-line, non-public `use ...;` items are seen: the path in front
// of a group or an alias stands for the whole line.
std::vector<DependencyReference> scan_rust_lines(std::string_view source, std::string_view file_path,
                                                 std::string_view module_path, const CrateScanContext& context) {
  std::vector<DependencyReference> references;
  PathResolver resolver(context, std::string(module_path));
  std::vector<std::string_view> lines = split_lines(source);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = str_trim(lines[i]);
    if (line.size() < 4 || !line.starts_with("use ") || !line.ends_with(';')) continue;
    std::string_view body = line.substr(4, line.size() - 5);
    if (std::size_t brace = body.find('{'); brace != std::string_view::npos) {
      body = str_trim(body.substr(0, brace));
      while (body.ends_with("::")) body.remove_suffix(2);
    }
    if (std::size_t alias = body.find(" as "); alias != std::string_view::npos) body = str_trim(body.substr(0, alias));
    std::string resolved = resolver.apply_item_reexports(resolver.apply_module_reexports(
        resolve_relative_path(expand_lib_name(body, context.lib_names ? *context.lib_names : LibNames()),
                              module_path, context.crate_name)));
    std::optional<DependencyReference> reference = resolver.make_rust_reference(resolved);
    if (!reference) continue;
    references.push_back(
        std::move(*reference).with_location(SourceLocation{std::string(file_path), evidence_text(line, line), i + 1}));
  }
  return references;
}

RustFileScan scan_rust_module_source(std::string_view source, std::string_view file_path,
                                     std::string_view module_path, const CrateScanContext& context) {
  RustFileScan scan;
  std::optional<Tree> tree = parse_rust_source(source);
  if (!tree) {
    scan.references = scan_rust_lines(source, file_path, module_path, context);
    return scan;
  }
  scan.references = UseCollector(source, file_path, module_path, context).run(*tree);
  scan.submodules = declared_submodules(*tree, source);
  return scan;
}

std::vector<DependencyReference> scan_rust_file(std::string_view source, std::string_view file_path,
                                                std::string_view module_path, const CrateScanContext& context) {
  return scan_rust_module_source(source, file_path, module_path, context).references;
}

}  // namespace velkor::scanner::rust
