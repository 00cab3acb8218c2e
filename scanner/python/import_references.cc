#include "scanner/python/import_references.h"

#include <algorithm>
#include <array>

#include "model/unicode_text.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/tree_sitter_support.h"
#include "scanner/python/line_reader.h"

extern "C" const TSLanguage* tree_sitter_python(void);

namespace velkor::scanner::python {
namespace {

// The two queries of the reader, compiled once per process and shared
// read-only by every thread. Import statements are matched wherever they
// stand (inside functions, classes and conditions too); a call is matched
// whatever it calls, and the reader keeps the import_module ones.
struct PythonQueries {
  Query imports;
  Query calls;
  std::uint32_t call_capture;

  PythonQueries()
      : imports(tree_sitter_python(),
                "[(import_statement) (import_from_statement) (future_import_statement)] @import",
                "valid import query"),
        calls(tree_sitter_python(), "(call function: [(attribute) (identifier)] arguments: (argument_list)) @call",
              "valid call query"),
        call_capture(calls.capture_index("call", "valid call query")) {}
};

const PythonQueries& python_queries() {
  static const PythonQueries queries;
  return queries;
}

// The sorted standard-library names; looked up by binary search.
constexpr std::array<std::string_view, 173> kStdlib = {
    "_thread", "abc", "aifc", "argparse", "array", "ast", "asyncio", "atexit", "base64", "bdb",
    "binascii", "bisect", "builtins", "calendar", "cmath", "cmd", "code", "codecs", "collections",
    "colorsys", "compileall", "concurrent", "configparser", "contextlib", "copy", "copyreg", "csv",
    "ctypes", "curses", "dataclasses", "datetime", "dbm", "decimal", "difflib", "dis", "distutils",
    "doctest", "email", "encodings", "enum", "errno", "faulthandler", "fcntl", "filecmp",
    "fileinput", "fnmatch", "fractions", "ftplib", "functools", "gc", "getopt", "getpass",
    "gettext", "glob", "graphlib", "grp", "gzip", "hashlib", "heapq", "hmac", "html", "http",
    "imaplib", "imghdr", "imp", "importlib", "inspect", "io", "ipaddress", "itertools", "json",
    "keyword", "lib2to3", "linecache", "locale", "logging", "mailbox", "math", "mimetypes", "mmap",
    "modulefinder", "multiprocessing", "netrc", "numbers", "operator", "os", "pathlib", "pdb",
    "pickle", "pickletools", "pkgutil", "platform", "plistlib", "poplib", "posix", "pprint",
    "profile", "pstats", "pty", "pwd", "py_compile", "pyclbr", "pydoc", "queue", "quopri", "random",
    "re", "readline", "reprlib", "resource", "rlcompleter", "runpy", "sched", "secrets", "select",
    "selectors", "shelve", "shlex", "shutil", "signal", "site", "smtplib", "socket", "socketserver",
    "sqlite3", "ssl", "stat", "statistics", "string", "stringprep", "struct", "subprocess", "sunau",
    "sys", "sysconfig", "syslog", "tabnanny", "tarfile", "telnetlib", "tempfile", "termios", "test",
    "textwrap", "threading", "time", "timeit", "tkinter", "token", "tokenize", "tomllib", "trace",
    "traceback", "tracemalloc", "tty", "turtle", "types", "typing", "unicodedata", "unittest",
    "urllib", "uu", "uuid", "venv", "warnings", "wave", "weakref", "webbrowser", "xml", "xmlrpc",
    "zipapp", "zipfile", "zipimport", "zlib",};

// The first `count` segments joined with ".".
std::string join_dotted(const std::vector<std::string>& segments, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '.';
    out += segments[i];
  }
  return out;
}

// The child under a field name, if the node has one.
std::optional<TSNode> field(TSNode node, const char* name) {
  const auto length = static_cast<std::uint32_t>(std::char_traits<char>::length(name));
  TSNode child = ts_node_child_by_field_name(node, name, length);
  if (ts_node_is_null(child)) return std::nullopt;
  return child;
}

// Visits the children of `node` in order (only the named ones when
// `named_only`), through the shared cursor walks.
template <typename Visit>
void visit_children(TSNode node, bool named_only, const Visit& visit) {
  const auto each = [&](TSNode child) {
    visit(child);
    return true;
  };
  if (named_only) {
    for_each_named_child(node, each);
  } else {
    scanner::for_each_child(node, each);
  }
}

// (name, alias) of one imported name of a from-import.
std::optional<std::pair<std::string_view, std::string_view>> imported_name(TSNode node, std::string_view source) {
  std::string_view kind = node_kind(node);
  if (kind == "wildcard_import") return std::pair<std::string_view, std::string_view>("*", "*");
  if (kind == "dotted_name") {
    std::string_view text = node_text(node, source);
    return std::pair(text, text);
  }
  if (kind == "aliased_import") {
    std::optional<TSNode> name = field(node, "name");
    std::optional<TSNode> alias = field(node, "alias");
    if (!name || !alias) return std::nullopt;
    return std::pair(node_text(*name, source), node_text(*alias, source));
  }
  return std::nullopt;
}

bool is_import_kind(std::string_view kind) {
  return kind == "import_statement" || kind == "import_from_statement" || kind == "future_import_statement";
}

// Where `word` occurs in `source`, in order.
std::vector<std::size_t> word_offsets(std::string_view source, std::string_view word) {
  std::vector<std::size_t> out;
  for (std::size_t at = source.find(word); at != std::string_view::npos; at = source.find(word, at + word.size())) {
    out.push_back(at);
  }
  return out;
}

// Whether one of the sorted offsets lies within the node.
bool spans_any(TSNode node, const std::vector<std::size_t>& offsets) {
  auto it = std::lower_bound(offsets.begin(), offsets.end(), ts_node_start_byte(node));
  return it != offsets.end() && *it < ts_node_end_byte(node);
}

// Gathers what a file's text says, before anything is resolved against
// the file's place in its package.
struct Collector {
  std::string_view source;
  PythonImports& out;
  std::unordered_set<std::string>& aliases;

  void statement(TSNode node) {
    std::string_view kind = node_kind(node);
    if (kind == "import_statement") {
      import_statement(node);
    } else if (kind == "future_import_statement") {
      out.statements.push_back(PythonImport{"__future__", 0, {}});
    } else {
      from_statement(node);
    }
  }

  // import a.b as ab, c: each dotted name is a target; an alias changes
  // only the local name.
  void import_statement(TSNode node) {
    visit_children(node, false, [&](TSNode child) {
      std::string_view kind = node_kind(child);
      std::string_view text;
      if (kind == "aliased_import") {
        std::optional<TSNode> name = field(child, "name");
        if (!name) return;
        text = node_text(*name, source);
      } else if (kind == "dotted_name") {
        text = node_text(child, source);
      } else {
        return;
      }
      if (!text.empty()) out.statements.push_back(PythonImport{std::string(text), 0, {}});
    });
  }

  // from <module> import <names>: the module and the names as written;
  // which of them are modules is decided once the scan knows its modules.
  void from_statement(TSNode node) {
    std::optional<TSNode> module = field(node, "module_name");
    if (!module) return;
    const bool relative = node_kind(*module) == "relative_import";
    PythonImport import;
    if (relative) {
      std::string_view text = node_text(*module, source);
      while (import.level < text.size() && text[import.level] == '.') ++import.level;
      visit_children(*module, true, [&](TSNode part) {
        if (node_kind(part) == "dotted_name") import.module = std::string(node_text(part, source));
      });
    } else {
      import.module = std::string(node_text(*module, source));
    }

    // The imported names follow the "import" keyword.
    bool after_import = false;
    visit_children(node, false, [&](TSNode child) {
      std::string_view kind = node_kind(child);
      if (!after_import) {
        after_import = kind == "import" && !ts_node_is_named(child);
        return;
      }
      if (kind != "wildcard_import" && kind != "aliased_import" && kind != "dotted_name") return;
      auto pair = imported_name(child, source);
      if (!pair || pair->first.empty()) return;
      // import_module under a local name. Only the absolute form counts: a
      // relative import that resolved to a top-level "importlib" would need
      // a workspace package shadowing the standard library's.
      if (!relative && import.module == "importlib" && pair->first == "import_module") {
        aliases.emplace(pair->second);
      }
      import.names.emplace_back(pair->first);
    });
    out.statements.push_back(std::move(import));
  }

  // importlib.import_module("a.b"), or the function under a local name: a
  // plain string literal is a target; a formatted or relative one is not.
  void call(TSNode node) {
    std::optional<TSNode> function = field(node, "function");
    std::optional<TSNode> arguments = field(node, "arguments");
    if (!function || !arguments) return;
    std::string_view kind = node_kind(*function);
    std::string_view text = node_text(*function, source);
    bool is_import_module = (kind == "attribute" && text == "importlib.import_module") ||
                            (kind == "identifier" && aliases.contains(std::string(text)));
    if (!is_import_module) return;
    // The first argument decides.
    std::optional<TSNode> first;
    visit_children(*arguments, false, [&](TSNode argument) {
      std::string_view argument_kind = node_kind(argument);
      if (!first && argument_kind != "(" && argument_kind != ",") first = argument;
    });
    if (!first || node_kind(*first) != "string") return;
    std::string joined;
    bool formatted = false;
    visit_children(*first, false, [&](TSNode part) {
      std::string_view part_kind = node_kind(part);
      if (part_kind == "interpolation") formatted = true;  // a formatted name is not a literal
      if (part_kind == "string_content") joined += node_text(part, source);
    });
    if (!formatted && !joined.empty() && joined.front() != '.') out.dynamic.push_back(std::move(joined));
  }
};

// `name` and every "name." prefix of `target`.
bool names_or_prefixes(std::string_view target, std::string_view name) {
  return target.size() > name.size() && target.starts_with(name) && target[name.size()] == '.';
}

DependencyReference reference(std::string target, std::optional<std::string> module_path) {
  return DependencyReference(std::move(target), std::move(module_path), "*");
}

// The reference to a package named in the import as the workspace names
// it: target F with the rest of `dotted` below it, split at its first ".".
DependencyReference split_reference(std::string_view dotted) {
  std::size_t dot = dotted.find('.');
  if (dot == std::string_view::npos) return reference(std::string(dotted), std::nullopt);
  return reference(std::string(dotted.substr(0, dot)), replace_all(dotted.substr(dot + 1), ".", "::"));
}

const ImportRoot* find_root(const ImportRoots* roots, std::string_view name) {
  if (roots == nullptr) return nullptr;
  auto it = roots->find(name);
  return it == roots->end() ? nullptr : &it->second;
}

}  // namespace

void compile_python_queries() { (void)python_queries(); }

bool is_python_stdlib_module(std::string_view name) {
  return std::binary_search(kStdlib.begin(), kStdlib.end(), name);
}

std::optional<std::string> resolve_relative_module(std::size_t level, std::string_view rest,
                                                   const std::vector<std::string>& file_package) {
  // Signed: a level beyond the package's depth must not wrap around.
  const long long keep = static_cast<long long>(file_package.size()) - (static_cast<long long>(level) - 1);
  if (level == 0 || keep < 1) return std::nullopt;
  std::string out = join_dotted(file_package, static_cast<std::size_t>(keep));
  if (!rest.empty()) {
    out += '.';
    out += rest;
  }
  return out;
}

PythonImports read_python_imports(std::string_view text) {
  // Comment lines blanked: the grammar's lexer reads a run of them in
  // quadratic time; the imports and every offset stay the same.
  const std::string blanked = blank_python_comment_lines(text);
  const std::string_view source = blanked;
  std::optional<Tree> tree = parse_source(tree_sitter_python(), source);
  if (!tree) return read_python_imports_by_lines(text);
  PythonImports out;
  const PythonQueries& queries = python_queries();
  std::unordered_set<std::string> aliases;
  Collector collector{source, out, aliases};

  // Imports stand where the word does: the queries only run over the
  // top-level statements whose text holds it (a class body without an
  // import is never searched). A tree with an error is walked node by node
  // instead, since a query's cost grows with the nesting of broken code.
  const TSNode root = tree->root();
  const bool broken = tree->has_error();
  const std::vector<std::size_t> imports = word_offsets(source, "import");
  visit_children(root, true, [&](TSNode statement) {
    if (!spans_any(statement, imports)) return;
    if (is_import_kind(node_kind(statement))) {
      collector.statement(statement);
      return;
    }
    if (broken) {
      walk_nodes_in_text_order(statement, [&](TSNode node) {
        if (is_import_kind(node_kind(node))) collector.statement(node);
        return true;
      });
      return;
    }
    QueryMatches matches(queries.imports, statement, source);
    while (const QueryMatch* match = matches.next()) {
      for (const TSQueryCapture& capture : match->captures) collector.statement(capture.node);
    }
  });
  // Calls of import_module, under its own name or a local one.
  std::vector<std::size_t> dynamic = word_offsets(source, "import_module");
  if (dynamic.empty()) return out;
  for (const std::string& alias : aliases) {
    std::vector<std::size_t> more = word_offsets(source, alias);
    dynamic.insert(dynamic.end(), more.begin(), more.end());
  }
  std::sort(dynamic.begin(), dynamic.end());
  visit_children(root, true, [&](TSNode statement) {
    if (!spans_any(statement, dynamic)) return;
    if (broken) {
      walk_nodes_in_text_order(statement, [&](TSNode node) {
        if (node_kind(node) == "call") collector.call(node);
        return true;
      });
      return;
    }
    QueryMatches calls(queries.calls, statement, source);
    while (const QueryMatch* match = calls.next()) {
      if (std::optional<TSNode> node = match->first(queries.call_capture)) collector.call(*node);
    }
  });
  return out;
}

std::vector<std::string> python_import_targets(const PythonImports& imports,
                                               const std::vector<std::string>& file_package,
                                               const ModuleIsScanned& is_scanned) {
  auto scanned = [&](const std::string& dotted) { return is_scanned && is_scanned(dotted); };
  std::vector<std::string> targets;
  for (const PythonImport& import : imports.statements) {
    std::string module = import.module;
    if (import.level > 0) {
      // Climbing above the top-level package names no module at all.
      std::optional<std::string> resolved = resolve_relative_module(import.level, import.module, file_package);
      if (!resolved) continue;
      module = std::move(*resolved);
    }
    if (import.names.empty()) {  // import P.Q
      targets.push_back(std::move(module));
      continue;
    }
    // from P import n: the submodule P.n where the scan has it; any other
    // name lives in P's __init__, else in P itself, once per statement.
    // From bare dots, P is the file's own package folder: without an
    // __init__ it holds no name to import.
    const bool bare_dots = import.level > 0 && import.module.empty();
    bool package_named = false;
    for (const std::string& name : import.names) {
      if (name != "*") {
        std::string submodule = module + "." + name;
        if (scanned(submodule)) {
          targets.push_back(std::move(submodule));
          continue;
        }
      }
      if (package_named) continue;
      package_named = true;
      std::string init = module + ".__init__";
      if (scanned(init)) {
        targets.push_back(std::move(init));
      } else if (!bare_dots || name != "*") {
        targets.push_back(module);
      }
    }
  }
  targets.insert(targets.end(), imports.dynamic.begin(), imports.dynamic.end());
  return targets;
}

std::vector<std::string> collect_python_import_targets(std::string_view source,
                                                       const std::vector<std::string>& file_package,
                                                       const ModuleIsScanned& is_scanned) {
  return python_import_targets(read_python_imports(source), file_package, is_scanned);
}

std::size_t python_imports_size(const PythonImports& imports) {
  std::size_t size = sizeof(PythonImports) + imports.statements.capacity() * sizeof(PythonImport) +
                     imports.dynamic.capacity() * sizeof(std::string);
  for (const PythonImport& import : imports.statements) {
    size += import.module.capacity() + import.names.capacity() * sizeof(std::string);
    for (const std::string& name : import.names) size += name.capacity();
  }
  for (const std::string& name : imports.dynamic) size += name.capacity();
  return size;
}

DependencyReference python_import_reference(std::string_view target, const PythonFileContext& context) {
  // The top-level name decides where the target lives.
  std::size_t dot = target.find('.');
  std::string_view first = trim_unicode_white_space(target.substr(0, dot));
  if (is_python_stdlib_module(first)) return reference(std::string(first), std::nullopt);

  // A top-level name that a package of the workspace holds: its own first.
  const ImportRoot* root = find_root(context.own_roots, first);
  if (root == nullptr) root = find_root(context.workspace_roots, first);
  if (root != nullptr) {
    if (!root->is_package_itself) return reference(root->package, replace_all(target, ".", "::"));
    if (dot == std::string_view::npos) return reference(root->package, std::nullopt);
    return reference(root->package, replace_all(target.substr(dot + 1), ".", "::"));
  }

  // A package named in the import as it is named in the workspace; a dotted
  // package name is matched whole.
  if (names_or_prefixes(target, context.package)) {
    return reference(context.package, replace_all(target.substr(context.package.size() + 1), ".", "::"));
  }
  if (first == context.package) return split_reference(target);
  if (context.package_names != nullptr &&
      std::find(context.package_names->begin(), context.package_names->end(), first) !=
          context.package_names->end()) {
    return split_reference(target);
  }
  if (context.top_level_names != nullptr && context.top_level_names->contains(std::string(first))) {
    return reference(context.package, replace_all(target, ".", "::"));
  }
  return reference(std::string(first), std::nullopt);  // outside the workspace
}

std::vector<DependencyReference> python_file_references(std::string_view source, const PythonFileContext& context) {
  return python_file_references(read_python_imports(source), context);
}

std::string qualified_module_path(const DependencyReference& reference) {
  return reference.module_path ? reference.target + "::" + *reference.module_path : reference.target;
}

std::vector<DependencyReference> python_file_references(const PythonImports& imports,
                                                        const PythonFileContext& context) {
  // A dotted module is scanned when it names a block of its own, deeper
  // than the package block its reference names.
  ModuleIsScanned is_scanned;
  if (context.scanned_modules != nullptr) {
    is_scanned = [&](std::string_view dotted) {
      DependencyReference reference = python_import_reference(dotted, context);
      return reference.module_path.has_value() && context.scanned_modules->contains(qualified_module_path(reference));
    };
  }
  std::vector<DependencyReference> references;
  for (const std::string& target : python_import_targets(imports, context.file_package, is_scanned)) {
    references.push_back(python_import_reference(target, context));
  }
  return references;
}

}  // namespace velkor::scanner::python
