#include "scanner/rust/use_declarations.h"

#include <algorithm>
#include <cstring>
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

// What the walk needs to know of a node, by its grammar symbol: looked up
// in a table made once, so the walk compares no kind names.
enum class NodeRole : std::uint8_t {
  kOther,
  kUse,              // use_declaration: read whole, not walked
  kSkipped,          // macro bodies (token trees) and comments
  kModule,           // mod_item
  kScoped,           // scoped_identifier, scoped_type_identifier
  kGeneric,          // generic_type, generic_type_with_turbofish
  kGenericFunction,  // f::<T> and a::f::<T>
  kSegment,          // identifier, type_identifier, self, super, crate, ...
};

struct RustGrammar {
  std::vector<NodeRole> roles;  // by symbol
  TSFieldId path, name, type, type_arguments, function, body, argument;

  RustGrammar() {
    const TSLanguage* language = tree_sitter_rust();
    auto id = [&](const char* field) {
      return ts_language_field_id_for_name(language, field, static_cast<std::uint32_t>(std::strlen(field)));
    };
    path = id("path");
    name = id("name");
    type = id("type");
    type_arguments = id("type_arguments");
    function = id("function");
    body = id("body");
    argument = id("argument");
    roles.resize(ts_language_symbol_count(language), NodeRole::kOther);
    const std::pair<const char*, NodeRole> named[] = {
        {"use_declaration", NodeRole::kUse},
        {"token_tree", NodeRole::kSkipped},
        {"token_tree_pattern", NodeRole::kSkipped},
        {"line_comment", NodeRole::kSkipped},
        {"block_comment", NodeRole::kSkipped},
        {"mod_item", NodeRole::kModule},
        {"scoped_identifier", NodeRole::kScoped},
        {"scoped_type_identifier", NodeRole::kScoped},
        {"generic_type", NodeRole::kGeneric},
        {"generic_type_with_turbofish", NodeRole::kGeneric},
        {"generic_function", NodeRole::kGenericFunction},
        {"identifier", NodeRole::kSegment},
        {"type_identifier", NodeRole::kSegment},
        {"self", NodeRole::kSegment},
        {"super", NodeRole::kSegment},
        {"crate", NodeRole::kSegment},
        {"metavariable", NodeRole::kSegment},
        {"primitive_type", NodeRole::kSegment},
    };
    for (TSSymbol symbol = 0; symbol < roles.size(); ++symbol) {
      std::string_view symbol_name = ts_language_symbol_name(language, symbol);
      for (const auto& [kind, role] : named) {
        if (symbol_name == kind) roles[symbol] = role;
      }
    }
  }

  NodeRole role(TSNode node) const {
    TSSymbol symbol = ts_node_symbol(node);
    return symbol < roles.size() ? roles[symbol] : NodeRole::kOther;
  }
};

const RustGrammar& grammar() {
  static const RustGrammar kGrammar;
  return kGrammar;
}

TSNode child(TSNode node, TSFieldId id) { return ts_node_child_by_field_id(node, id); }

// The segments of a path in code, outermost first.
struct CodePath {
  std::vector<std::string_view> segments;
  bool examinable = true;
};

// The grammar nests a path inside out: a::b::C is scoped(scoped(a, b), C),
// and generic arguments sit on the way (a::B<T>::c). The chain is followed
// down its `path`, `type` and `function` fields; the walk itself goes on
// into the generic arguments, so a path given as a type argument is
// examined too. A chain that ends in <T as Trait> is a qualified path and
// is not examined.
CodePath read_code_path(TSNode root, std::string_view source) {
  const RustGrammar& g = grammar();
  CodePath path;
  std::vector<std::string_view> reversed;
  TSNode node = root;
  while (!ts_node_is_null(node)) {
    NodeRole role = g.role(node);
    if (role == NodeRole::kScoped) {
      TSNode name = child(node, g.name);
      if (!ts_node_is_null(name)) reversed.push_back(node_text(name, source));
      node = child(node, g.path);
    } else if (role == NodeRole::kGeneric) {
      node = child(node, g.type);
    } else if (role == NodeRole::kGenericFunction) {
      node = child(node, g.function);
    } else if (role == NodeRole::kSegment) {
      reversed.push_back(node_text(node, source));
      break;
    } else {
      path.examinable = false;
      break;
    }
  }
  path.segments.assign(reversed.rbegin(), reversed.rend());
  return path;
}

// Whether the cursor's node continues the path of its parent (the parent's
// `path`, `type` or `function`), rather than starting a path of its own.
bool continues_parent_path(NodeRole parent, TSFieldId field) {
  const RustGrammar& g = grammar();
  return (parent == NodeRole::kScoped && field == g.path) || (parent == NodeRole::kGeneric && field == g.type) ||
         (parent == NodeRole::kGenericFunction && field == g.function);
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
      if (grammar().role(item) != NodeRole::kUse) continue;
      TSNode argument = child(item, grammar().argument);
      if (!ts_node_is_null(argument)) flatten_use_tree_names(argument, source_, "", names);
    }
    // Built aside: while it is built, expand_local_prefix sees no import.
    std::unordered_map<std::string, std::string> imported;
    collect_lowercase_paths(std::move(names), resolver_, imported);
    resolver_.imported_modules() = std::move(imported);
  }

  // Explicit stack: an entry is a node to visit, or (null node) the end of
  // an inline module.
  // One cursor walk in text order, no recursion: use items are read whole,
  // macro bodies (token trees) are not walked, a path is examined where it
  // starts and its chain below is not examined again, and an inline
  // module's name stands on the module stack while its body is walked.
  void walk(TSNode root) {
    const RustGrammar& g = grammar();
    mark_reference_signs();
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    std::vector<NodeRole> parents;           // roles of the nodes above the cursor
    std::vector<std::size_t> module_depths;  // where the open inline modules stand
    while (true) {
      TSNode node = ts_tree_cursor_current_node(&cursor);
      NodeRole role = g.role(node);
      bool descend = true;
      if (role == NodeRole::kOther || role == NodeRole::kModule) {
        // Most of a file is code without a path or a use item in it (loop
        // bodies, literals, arithmetic): such a subtree is passed over.
        if (!may_hold_reference(node)) {
          role = NodeRole::kSkipped;
        }
      }
      switch (role) {
        case NodeRole::kUse:
          on_use_item(node);
          descend = false;
          break;
        case NodeRole::kSkipped:
          descend = false;
          break;
        case NodeRole::kModule:
          if (!ts_node_is_null(child(node, g.body))) {
            resolver_.inline_modules().push_back(std::string(node_text(child(node, g.name), source_)));
            module_depths.push_back(parents.size());
          }
          break;
        case NodeRole::kScoped:
        case NodeRole::kGeneric:
        case NodeRole::kGenericFunction:
          if (parents.empty() || !continues_parent_path(parents.back(), ts_tree_cursor_current_field_id(&cursor))) {
            on_path_root(node, role);
          }
          break;
        default:
          break;
      }
      if (descend && ts_tree_cursor_goto_first_child(&cursor)) {
        parents.push_back(role);
        continue;
      }
      bool done = false;
      while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
        if (!ts_tree_cursor_goto_parent(&cursor)) {
          done = true;
          break;
        }
        parents.pop_back();
        if (!module_depths.empty() && module_depths.back() == parents.size()) {
          module_depths.pop_back();
          resolver_.inline_modules().pop_back();
        }
      }
      if (done) break;
    }
    ts_tree_cursor_delete(&cursor);
  }

  // Where "::" or "use" stands in the source, in text order: a path of two
  // segments needs the one, a use item the other, so a subtree with
  // neither holds no reference (false alarms such as "user" only cost a
  // walk).
  void mark_reference_signs() {
    for (std::size_t at = 0; at + 1 < source_.size(); ++at) {
      char c = source_[at];
      if ((c == ':' && source_[at + 1] == ':') || (c == 'u' && source_.substr(at, 3) == "use")) {
        signs_.push_back(static_cast<std::uint32_t>(at));
      }
    }
  }

  bool may_hold_reference(TSNode node) const {
    std::uint32_t begin = ts_node_start_byte(node);
    auto found = std::lower_bound(signs_.begin(), signs_.end(), begin);
    return found != signs_.end() && *found < ts_node_end_byte(node);
  }

  // f::<T> is a path only when f is one (not x.f::<T>).
  void on_path_root(TSNode node, NodeRole role) {
    if (role == NodeRole::kGenericFunction) {
      NodeRole function = grammar().role(child(node, grammar().function));
      if (function != NodeRole::kScoped && function != NodeRole::kSegment) return;
    }
    CodePath path = read_code_path(node, source_);
    if (path.examinable) on_path(path, node);
  }

  std::string_view line(std::uint64_t number) const {
    if (number == 0 || number > lines_.size()) return {};
    return lines_[number - 1];
  }

  // Every leaf path of the use tree but globs, resolved through the chain;
  // the location shows the item's lines, attributes and doc comments
  // included.
  void on_use_item(TSNode item) {
    TSNode argument = child(item, grammar().argument);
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

  std::vector<std::uint32_t> signs_;  // offsets of "::" and "use"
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
