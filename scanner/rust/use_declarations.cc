#include "scanner/rust/use_declarations.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "model/block_lookup.h"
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

// The state of one file's walk: what the text writes, in text order.
class ReferenceCollector {
 public:
  explicit ReferenceCollector(std::string_view source) : source_(source), lines_(split_lines(source)) {}

  // The file-level facts first (declared modules, imported names), then one
  // walk over the whole tree.
  WrittenReferences run(const Tree& tree) {
    written_.parsed = true;
    std::vector<TSNode> items = item_children(tree.root());
    collect_module_declaration_names(items, source_, written_.declared_modules);
    for (TSNode item : items) {
      if (grammar().role(item) != NodeRole::kUse) continue;
      TSNode argument = child(item, grammar().argument);
      if (!ts_node_is_null(argument)) flatten_use_tree_names(argument, source_, "", written_.imports);
    }
    walk(tree.root());
    return std::move(written_);
  }

 private:
  // One cursor walk in text order, no recursion: use items are read whole,
  // macro bodies (token trees) are not walked, a path is examined where it
  // starts and its chain below is not examined again, and an inline
  // module's body stands between its enter and leave events.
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
            WrittenReferences::Event& event = add_event(WrittenReferences::Kind::kEnterModule);
            event.parts.emplace_back(node_text(child(node, g.name), source_));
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
          add_event(WrittenReferences::Kind::kLeaveModule);
        }
      }
      if (done) break;
    }
    ts_tree_cursor_delete(&cursor);
  }

  WrittenReferences::Event& add_event(WrittenReferences::Kind kind) {
    WrittenReferences::Event& event = written_.events.emplace_back();
    event.kind = kind;
    return event;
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
    if (!path.examinable || path.segments.size() < 2) return;
    std::uint64_t line_number = start_line(node);
    WrittenReferences::Event& event = add_event(WrittenReferences::Kind::kPath);
    event.parts.assign(path.segments.begin(), path.segments.end());
    event.text = evidence_text(str_trim(line(line_number)), node_text(node, source_));
    event.line = line_number;
  }

  std::string_view line(std::uint64_t number) const {
    if (number == 0 || number > lines_.size()) return {};
    return lines_[number - 1];
  }

  // Every leaf path of the use tree but globs; the evidence shows the
  // item's lines, attributes and doc comments included.
  void on_use_item(TSNode item) {
    TSNode argument = child(item, grammar().argument);
    if (ts_node_is_null(argument)) return;
    auto [first, last] = use_item_lines(item);
    WrittenReferences::Event& event = add_event(WrittenReferences::Kind::kUse);
    if (first != 0 && last <= lines_.size()) {
      // Only as much of the lines as the evidence can keep is joined.
      std::string joined;
      for (std::uint64_t n = first; n <= last && joined.size() <= kEvidenceTextLimit; ++n) {
        if (n != first) joined += '\n';
        joined += line(n).substr(0, kEvidenceTextLimit + 1);
      }
      event.text = evidence_text(joined, node_text(item, source_));
    }
    event.line = first;
    event.facade = is_facade(item, argument);
    for (const std::string& written : flatten_use_tree(argument, source_)) {
      std::string_view path = written;
      while (path.starts_with("::")) path.remove_prefix(2);
      if (!path.empty()) event.parts.emplace_back(path);
    }
  }

  // A name the item brings in that the file uses outside use statements
  // (modules it declares do not count) makes it a real import; otherwise
  // its paths into the module's own submodules are only re-exports.
  bool is_facade(TSNode item, TSNode argument) {
    if (item_visibility(item, source_) == Visibility::kPrivate || !used_identifiers()) return false;
    std::vector<ImportedName> names;
    flatten_use_tree_names(argument, source_, "", names);
    for (const auto& [name, path] : names) {
      if (written_.declared_modules.contains(name)) continue;
      if (used_identifiers_->contains(name)) return false;
    }
    return true;
  }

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

  std::string_view source_;
  std::vector<std::string_view> lines_;
  std::vector<std::uint32_t> signs_;  // offsets of "::" and "use"
  bool tokenized_ = false;
  std::optional<NameSet> used_identifiers_;
  WrittenReferences written_;
};

// The resolution of one file's written references, event by event in text
// order, as the walk met them.
class ReferenceResolver {
 public:
  ReferenceResolver(std::string_view file_path, std::string_view module_path, const CrateScanContext& context)
      : file_path_(file_path), resolver_(context, std::string(module_path)) {}

  std::vector<DependencyReference> run(const WrittenReferences& written) {
    if (!written.parsed) return run_lines(written);
    resolver_.declared_modules() = written.declared_modules;
    // Built aside: while it is built, expand_local_prefix sees no import.
    std::unordered_map<std::string, std::string> imported;
    collect_lowercase_paths(written.imports, resolver_, imported);
    resolver_.imported_modules() = std::move(imported);
    for (const WrittenReferences::Event& event : written.events) {
      switch (event.kind) {
        case WrittenReferences::Kind::kUse:
          on_use_item(event);
          break;
        case WrittenReferences::Kind::kPath:
          on_path(event);
          break;
        case WrittenReferences::Kind::kEnterModule:
          resolver_.inline_modules().push_back(event.parts.front());
          break;
        case WrittenReferences::Kind::kLeaveModule:
          resolver_.inline_modules().pop_back();
          break;
        case WrittenReferences::Kind::kLine:
          break;
      }
    }
    return std::move(references_);
  }

 private:
  // Only single-line `use ...;` items were seen: the path in front of a
  // group or an alias stands for the whole line. Nothing is merged.
  std::vector<DependencyReference> run_lines(const WrittenReferences& written) {
    const CrateScanContext& context = resolver_.context();
    for (const WrittenReferences::Event& event : written.events) {
      if (event.kind != WrittenReferences::Kind::kLine) continue;
      std::string resolved = resolver_.apply_item_reexports(resolver_.apply_module_reexports(
          resolve_relative_path(expand_lib_name(event.parts.front(), context.lib_names ? *context.lib_names : LibNames()),
                                resolver_.module_path(), context.crate_name)));
      std::optional<DependencyReference> reference = resolver_.make_rust_reference(resolved);
      if (!reference) continue;
      references_.push_back(
          std::move(*reference).with_location(SourceLocation{std::string(file_path_), event.text, event.line}));
    }
    return std::move(references_);
  }

  // Each leaf path resolved through the chain; a facade's paths into the
  // module's own submodules give nothing.
  void on_use_item(const WrittenReferences::Event& event) {
    std::optional<std::string> facade;
    if (event.facade) {
      facade = resolve_relative_path("self", resolver_.current_module_path(), resolver_.context().crate_name) + "::";
    }
    for (const std::string& path : event.parts) {
      std::string resolved = resolver_.apply_item_reexports(
          resolver_.apply_module_reexports(resolver_.resolve_relative(resolver_.expand_local_prefix(path))));
      if (facade && resolved.starts_with(*facade)) continue;
      add(resolver_.make_rust_reference(resolved), event.text, event.line);
    }
  }

  // A path whose first segment names something the scanner knows; the head
  // is made absolute, the last segment is the item.
  void on_path(const WrittenReferences::Event& event) {
    const std::vector<std::string>& segments = event.parts;
    const std::string& first = segments.front();
    const CrateScanContext& context = resolver_.context();
    bool examined = resolver_.is_known_path_root(first) || resolver_.imported_modules().contains(first) ||
                    (context.dependency_names &&
                     (context.dependency_names->contains(first) || context.dependency_names->contains(dash_form(first)))) ||
                    first == "std" || first == "core" || first == "alloc" || first == "proc_macro";
    if (!examined) return;
    std::vector<std::string_view> views(segments.begin(), segments.end());
    std::string head = join_segments(views, 0, views.size() - 1);
    std::string full = resolver_.resolve_relative(resolver_.expand_local_prefix(head));
    full += "::";
    full += segments.back();
    std::string resolved = resolver_.apply_item_reexports(resolver_.apply_module_reexports(full));
    add(resolver_.make_rust_reference(resolved), event.text, event.line);
  }

  // Keeps a reference unless an equal one (target, module part, item) was
  // kept before: the first place wins.
  void add(std::optional<DependencyReference> reference, const std::string& text, std::uint64_t line_number) {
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
    references_.push_back(
        std::move(*reference).with_location(SourceLocation{std::string(file_path_), text, line_number}));
  }

  std::string_view file_path_;
  PathResolver resolver_;
  std::vector<DependencyReference> references_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

WrittenReferences collect_written_references(const Tree& tree, std::string_view source) {
  return ReferenceCollector(source).run(tree);
}

WrittenReferences collect_written_lines(std::string_view source) {
  WrittenReferences written;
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
    WrittenReferences::Event& event = written.events.emplace_back();
    event.kind = WrittenReferences::Kind::kLine;
    event.parts.emplace_back(body);
    event.text = evidence_text(line, line);
    event.line = i + 1;
  }
  return written;
}

std::size_t written_references_size(const WrittenReferences& written) {
  std::size_t size = sizeof(WrittenReferences);
  for (const std::string& name : written.declared_modules) size += sizeof(std::string) + name.size();
  for (const auto& [name, path] : written.imports) size += 2 * sizeof(std::string) + name.size() + path.size();
  for (const WrittenReferences::Event& event : written.events) {
    size += sizeof(WrittenReferences::Event) + event.text.size();
    for (const std::string& part : event.parts) size += sizeof(std::string) + part.size();
  }
  return size;
}

std::vector<DependencyReference> resolve_written_references(const WrittenReferences& written,
                                                            std::string_view file_path,
                                                            std::string_view module_path,
                                                            const CrateScanContext& context) {
  return ReferenceResolver(file_path, module_path, context).run(written);
}

std::vector<DependencyReference> scan_rust_lines(std::string_view source, std::string_view file_path,
                                                 std::string_view module_path, const CrateScanContext& context) {
  return resolve_written_references(collect_written_lines(source), file_path, module_path, context);
}

RustFileScan scan_rust_module_source(std::string_view source, std::string_view file_path,
                                     std::string_view module_path, const CrateScanContext& context) {
  RustFileScan scan;
  std::optional<Tree> tree = parse_rust_source(source);
  if (!tree) {
    scan.references = scan_rust_lines(source, file_path, module_path, context);
    return scan;
  }
  scan.references = resolve_written_references(collect_written_references(*tree, source), file_path, module_path,
                                               context);
  scan.submodules = declared_submodules(*tree, source);
  return scan;
}

std::vector<DependencyReference> scan_rust_file(std::string_view source, std::string_view file_path,
                                                std::string_view module_path, const CrateScanContext& context) {
  return scan_rust_module_source(source, file_path, module_path, context).references;
}

}  // namespace velkor::scanner::rust
