#include "scanner/dart/dart_uris.h"

#include <set>

#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/source_lines.h"
#include "scanner/common/text_helpers.h"
#include "scanner/dart/dart_files.h"

extern "C" const TSLanguage* tree_sitter_dart(void);

namespace velkor::scanner::dart {
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::dart::module_scanner";

// tree-sitter-dart names no fields on these nodes, so the patterns match
// children by type. The last one is the deferred form,
// `import 'x.dart' deferred as x;`, whose uri stands bare in its import_specification.
constexpr std::string_view kUriQuery = R"q(
        (import_specification (configurable_uri (uri (string_literal) @uri)))
        (library_export (configurable_uri (uri (string_literal) @uri)))
        (configuration_uri (uri (string_literal) @uri))
        (part_directive (uri (string_literal) @uri))
        (import_specification (uri (string_literal) @uri))
        )q";

// A "/"-separated path as a module path and a module name:
//   lib/src/util.dart -> lib::src::util, util
std::string module_path_of(std::string_view path, std::string_view prefix = {}) {
  path = str_trim_end_matches(path, ".dart");
  std::string out;
  out.reserve(prefix.size() + path.size() + 8);
  out += prefix;
  for (char c : path) {
    if (c == '/') {
      out += "::";
    } else {
      out += c;
    }
  }
  return out;
}

// Calls visit(segment) for each "/"-separated segment of `text`, empty ones
// included (a text without "/" is one segment).
template <typename Visit>
void for_each_slash_segment(std::string_view text, const Visit& visit) {
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find('/', start);
    if (at == std::string_view::npos) {
      visit(text.substr(start));
      return;
    }
    visit(text.substr(start, at - start));
    start = at + 1;
  }
}

// What makes two URIs of one file one reference: the kind of URI, then the
// package and the module path (views into the references already made).
struct ReferenceKey {
  enum Kind { kPackage, kExternal, kLocal } kind;
  std::string_view package;
  std::string_view module_path;

  bool operator<(const ReferenceKey& other) const {
    if (kind != other.kind) return kind < other.kind;
    if (package != other.package) return package < other.package;
    return module_path < other.module_path;
  }
};

// The string literals of the `uri` children of `node` with the given kind.
template <typename Add>
void add_uri_children(TSNode node, std::string_view kind, const Add& add) {
  for_each_named_child(node, [&](TSNode child) {
    if (node_kind(child) != kind) return true;
    if (kind == "uri") {
      if (ts_node_named_child_count(child) > 0) {
        const TSNode literal = ts_node_named_child(child, 0);
        if (node_kind(literal) == "string_literal") add(literal);
      }
    } else {
      add_uri_children(child, "uri", add);  // configurable_uri -> uri
    }
    return true;
  });
}

// The patterns of kUriQuery as tests of the node that holds the uri, so a
// walk finds the same literals in the same order, looking only downwards.
template <typename Add>
void add_directive_uris(TSNode node, const Add& add) {
  const std::string_view kind = node_kind(node);
  if (kind == "import_specification") {
    add_uri_children(node, "configurable_uri", add);
    add_uri_children(node, "uri", add);  // the deferred form
  } else if (kind == "library_export") {
    add_uri_children(node, "configurable_uri", add);
  } else if (kind == "configuration_uri" || kind == "part_directive") {
    add_uri_children(node, "uri", add);
  }
}

}  // namespace

void UriOccurrences::add(std::string_view uri, std::uint64_t line, std::string_view line_text) {
  auto [it, added] = index_.try_emplace(std::string(uri), entries_.size());
  if (added) entries_.push_back(Entry{std::string(uri), {}});
  entries_[it->second].occurrences.push_back({line, std::string(line_text)});
}

std::vector<std::string> UriOccurrences::uris() const {
  std::vector<std::string> out;
  for (const Entry& entry : entries_) out.push_back(entry.uri);
  return out;
}

const Query& dart_uri_query() {
  static const Query query(tree_sitter_dart(), kUriQuery, "valid Dart URI query");
  return query;
}

UriOccurrences read_dart_uris(std::string_view text) {
  std::optional<Tree> tree = parse_source(tree_sitter_dart(), text);
  if (!tree) {
    log::warn(kLogTarget, "tree-sitter failed to parse Dart file — using fallback");
    return scan_dart_imports_fallback(text);
  }
  return read_dart_tree_uris(*tree, text);
}

UriOccurrences read_dart_tree_uris(const Tree& tree, std::string_view text) {
  SourceLines lines(text);
  UriOccurrences uris;
  auto add = [&](TSNode literal) {
    std::string_view raw = node_text(literal, text);
    if (!is_valid_utf8(raw)) return;
    std::size_t row = ts_node_start_point(literal).row;
    uris.add(strip_quotes(raw), row + 1, evidence_text(lines.trimmed(row), raw));
  };
  // In a tree without errors the directives are children of the program, so
  // the query runs on them alone. A tree with errors may hold them deeper,
  // and a query's cost there grows with the nesting around its matches (a
  // file of unclosed brackets nests without end): the tree is walked once
  // instead, with the query's patterns as per-node tests.
  const TSNode root = tree.root();
  if (tree.has_error()) {
    walk_nodes_in_text_order(root, [&](TSNode node) {
      add_directive_uris(node, add);
      return true;
    });
    return uris;
  }
  auto read = [&](TSNode node) {
    QueryMatches matches(dart_uri_query(), node, text);
    while (const QueryMatch* match = matches.next()) {
      for (const TSQueryCapture& capture : match->captures) add(capture.node);
    }
  };
  for_each_named_child(root, [&](TSNode child) {
    const std::string_view kind = node_kind(child);
    if (kind == "import_or_export" || kind == "part_directive") read(child);
    return true;
  });
  return uris;
}

UriOccurrences scan_dart_imports_fallback(std::string_view text) {
  UriOccurrences uris;
  SourceLines lines(text);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    std::string_view line = lines.trimmed(row);
    const bool directive = line.starts_with("import ") || line.starts_with("export ") || line.starts_with("part ");
    if (!directive || line.starts_with("part of")) continue;
    std::size_t open = line.find_first_of("'\"");
    if (open == std::string_view::npos) continue;
    std::size_t close = line.find(line[open], open + 1);
    if (close == std::string_view::npos || close == open + 1) continue;
    const std::string_view uri = line.substr(open + 1, close - open - 1);
    uris.add(uri, row + 1, evidence_text(line, uri));
  }
  return uris;
}

// URIs are visited in order of first appearance, so when two URIs give one
// key (src/a.dart and ./src/a.dart) the first supplies the location.
std::vector<DependencyReference> resolve_dart_uris(const UriOccurrences& uris, const std::string& package_name,
                                                   const PackageNames& workspace_names,
                                                   std::string_view file_in_package, bool include_external,
                                                   const std::string& file) {
  std::vector<DependencyReference> references;
  // At most one reference per URI, so the references never move and the
  // keys may view their texts.
  references.reserve(uris.entries().size());
  std::set<ReferenceKey> keys;
  // The folders of the importing file, split once for all relative URIs.
  std::vector<std::string_view> folders;
  bool folders_split = false;
  std::vector<std::string_view> stack;
  std::string joined;
  for (const UriOccurrences::Entry& entry : uris.entries()) {
    const std::string_view uri = entry.uri;
    if (uri.empty() || uri.starts_with("dart:") || is_generated_dart_file(uri)) continue;
    if (uri.starts_with("package:")) {
      std::string_view rest = uri.substr(8);
      std::size_t slash = rest.find('/');
      if (slash == std::string_view::npos) continue;
      const std::string_view package = rest.substr(0, slash);
      std::string_view path = rest.substr(slash + 1);
      if (package == package_name || workspace_names.contains(std::string(package))) {
        std::string further = module_path_of(path, "lib::");
        if (keys.contains(ReferenceKey{ReferenceKey::kPackage, package, further})) continue;
        references.emplace_back(std::string(package), std::move(further), dart_file_stem(path));
        keys.insert(ReferenceKey{ReferenceKey::kPackage, references.back().target, *references.back().module_path});
      } else if (include_external) {
        if (keys.contains(ReferenceKey{ReferenceKey::kExternal, package, {}})) continue;
        references.push_back(DependencyReference::plain(std::string(package), dart_file_stem(path)));
        keys.insert(ReferenceKey{ReferenceKey::kExternal, references.back().target, {}});
      } else {
        continue;
      }
    } else {
      // A relative URI: the folders of the importing file, then the URI's
      // segments on top. A ".." with nothing left to remove leaves the
      // package; such a URI is skipped, never resolved to a path outside.
      // Nothing here touches the file system.
      if (!folders_split) {
        folders_split = true;
        std::size_t last_slash = file_in_package.rfind('/');
        if (last_slash != std::string_view::npos) {
          for_each_slash_segment(file_in_package.substr(0, last_slash), [&](std::string_view part) {
            if (!part.empty()) folders.push_back(part);
          });
        }
      }
      stack.assign(folders.begin(), folders.end());
      bool escapes = false;
      for_each_slash_segment(uri, [&](std::string_view segment) {
        if (escapes || segment.empty() || segment == ".") return;
        if (segment == "..") {
          if (stack.empty()) {
            escapes = true;
          } else {
            stack.pop_back();
          }
          return;
        }
        stack.push_back(segment);
      });
      if (escapes) {
        log::warn(kLogTarget, "Relative import escapes package root, skipping: " + entry.uri + " in " + file);
        continue;
      }
      joined.clear();
      for (std::string_view part : stack) {
        if (!joined.empty()) joined += '/';
        joined += part;
      }
      if (joined.empty()) continue;  // the importing file's own folder: no module
      std::string module_path = module_path_of(joined);
      if (keys.contains(ReferenceKey{ReferenceKey::kLocal, {}, module_path})) continue;
      references.emplace_back(package_name, std::move(module_path), dart_file_stem(joined));
      keys.insert(ReferenceKey{ReferenceKey::kLocal, {}, *references.back().module_path});
    }
    const UriOccurrence& first = entry.occurrences.front();
    references.back().location = SourceLocation{file, first.line_text, first.line};
  }
  return references;
}

}  // namespace velkor::scanner::dart
