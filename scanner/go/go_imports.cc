#include "scanner/go/go_imports.h"

#include <algorithm>
#include <set>
#include <vector>

#include "model/log.h"
#include "scanner/common/source_lines.h"
#include "scanner/common/text_helpers.h"
#include "scanner/go/go_manifests.h"

extern "C" const TSLanguage* tree_sitter_go(void);

namespace velkor::scanner::go {
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::go::module_scanner";

void record(ImportMap& imports, std::string_view path, std::uint64_t line, std::string_view line_text) {
  imports[std::string(path)].push_back(ImportOccurrence{line, std::string(line_text)});
}

std::string slashes_to_colons(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/') {
      out += "::";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> module_path_or_none(std::string_view rest) {
  if (rest.empty()) return std::nullopt;
  return slashes_to_colons(rest);
}

// What makes two imports of one file one reference: the kind, then the
// package and the path below it, as views into the imports and modules.
//   local:    the path below the own module (it decides the name too)
//   cross:    the workspace package's name and the path below its module
//   external: the whole import path
struct ReferenceKey {
  enum Kind { kLocal, kCross, kExternal } kind;
  std::string_view package;
  std::string_view rest;

  bool operator==(const ReferenceKey&) const = default;
  bool operator<(const ReferenceKey& other) const {
    if (kind != other.kind) return kind < other.kind;
    if (package != other.package) return package < other.package;
    return rest < other.rest;
  }
};

// The keys a file's references took. A file's imports are usually few, and
// a short list searched from the start costs less than a tree; past that
// length the keys move to a tree.
class ReferenceKeys {
 public:
  // Whether `key` is new; it is taken from then on.
  bool take(const ReferenceKey& key) {
    if (many_.empty()) {
      if (std::find(few_.begin(), few_.end(), key) != few_.end()) return false;
      if (few_.size() < kFew) {
        few_.push_back(key);
        return true;
      }
      many_.insert(few_.begin(), few_.end());
    }
    return many_.insert(key).second;
  }

 private:
  static constexpr std::size_t kFew = 16;
  std::vector<ReferenceKey> few_;
  std::set<ReferenceKey> many_;
};

// The part of `path` below `module_path`, leading "/" removed.
std::string_view rest_after(std::string_view path, std::string_view module_path) {
  return str_trim_start_matches_char(path.substr(module_path.size()), '/');
}

}  // namespace

const Query& go_import_query() {
  static const Query query(tree_sitter_go(), "(import_spec path: (interpreted_string_literal) @import_path)",
                           "valid import query");
  return query;
}

bool is_under_module(std::string_view path, std::string_view module_path) {
  if (module_path.empty() || !path.starts_with(module_path)) return false;
  return path.size() == module_path.size() || path[module_path.size()] == '/';
}

ImportMap read_go_imports(std::string_view text) {
  std::optional<Tree> tree = parse_source(tree_sitter_go(), text);
  if (!tree || tree->has_error()) {
    log::warn(kLogTarget, "tree-sitter failed to parse Go file — using fallback");
    return scan_imports_text(text);
  }
  SourceLines lines(text);
  ImportMap imports;
  // Imports stand only in the top-level import declarations, so the query
  // runs there and not over every function body.
  for_each_named_child(tree->root(), [&](TSNode declaration) {
    if (node_kind(declaration) != "import_declaration") return true;
    QueryMatches matches(go_import_query(), declaration, text);
    while (const QueryMatch* match = matches.next()) {
      for (const TSQueryCapture& capture : match->captures) {
        std::string_view path = str_trim_matches_char(node_text(capture.node, text), '"');
        if (path.empty()) continue;
        std::size_t row = ts_node_start_point(capture.node).row;
        record(imports, path, row + 1, evidence_text(lines.trimmed(row), node_text(capture.node, text)));
      }
    }
    return true;
  });
  return imports;
}

std::string_view quoted_import_path(std::string_view line) {
  std::size_t comment = line.find("//");
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  line = str_trim(line);
  std::size_t open = line.find('"');
  if (open == std::string_view::npos) return {};
  std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return line.substr(open + 1, close - open - 1);
}

// Reads every line, not only the import section: a later line that looks
// like an import (inside a raw string, say) counts too. That is the price of
// a reader that does not parse; it runs only for files the grammar cannot.
ImportMap scan_imports_text(std::string_view text) {
  ImportMap imports;
  SourceLines lines(text);
  bool in_block = false;
  for (std::size_t row = 0; row < lines.size(); ++row) {
    std::string_view line = lines.trimmed(row);
    const std::uint64_t number = row + 1;
    if (line.size() >= 2 && line.starts_with("//")) continue;
    auto entry = [&] {
      std::string_view path = quoted_import_path(line);
      if (!path.empty()) record(imports, path, number, evidence_text(line, path));
    };
    if (in_block) {
      if (line == ")") {
        in_block = false;
      } else {
        entry();
      }
      continue;
    }
    if (line == "import (") {
      in_block = true;
      continue;
    }
    // "import (" followed by more text on the line opens nothing.
    if (line.size() > 6 && line.starts_with("import ") && !line.starts_with("import (")) {
      std::string_view path = quoted_import_path(str_trim(line.substr(7)));
      if (!path.empty()) record(imports, path, number, evidence_text(line, path));
    }
  }
  return imports;
}

WorkspaceModuleIndex::WorkspaceModuleIndex(const std::vector<WorkspaceModule>& modules) : modules_(modules) {
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const std::string& module_path = modules[i].module_path;
    if (module_path.empty()) continue;
    first_.try_emplace(module_path, i);
    if (shortest_ == 0 || module_path.size() < shortest_) shortest_ = module_path.size();
  }
}

const WorkspaceModule* WorkspaceModuleIndex::owner_of(std::string_view path) const {
  // A module owns `path` when its module path is `path` itself or the part
  // before one of its slashes.
  std::size_t best = modules_.size();
  if (first_.empty() || path.size() < shortest_) return nullptr;
  for (std::size_t end = shortest_; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    auto found = first_.find(path.substr(0, end));
    if (found != first_.end() && found->second < best) best = found->second;
  }
  return best < modules_.size() ? &modules_[best] : nullptr;
}

std::vector<DependencyReference> build_import_references(const ImportMap& imports, std::string_view dir_import_path,
                                                         std::string_view module_path,
                                                         const std::vector<WorkspaceModule>& workspace_modules,
                                                         bool include_external, const std::string& file) {
  return build_import_references(FirstImports(imports), dir_import_path, module_path,
                                 WorkspaceModuleIndex(workspace_modules), include_external, file);
}

FirstImports::FirstImports(const ImportMap& imports) {
  std::size_t bytes = 0;
  for (const auto& [path, occurrences] : imports) {
    if (!occurrences.empty()) bytes += path.size() + occurrences.front().line_text.size();
  }
  text_.reserve(bytes);
  spans_.reserve(imports.size());
  for (const auto& [path, occurrences] : imports) {
    if (occurrences.empty()) continue;
    const ImportOccurrence& first = occurrences.front();
    Span span;
    span.path_at = text_.size();
    span.path_size = path.size();
    text_ += path;
    span.line_at = text_.size();
    span.line_size = first.line_text.size();
    text_ += first.line_text;
    span.line = first.line;
    spans_.push_back(span);
  }
}

std::vector<DependencyReference> build_import_references(const FirstImports& imports, std::string_view dir_import_path,
                                                         std::string_view module_path,
                                                         const WorkspaceModuleIndex& workspace_modules,
                                                         bool include_external, const std::string& file) {
  std::vector<DependencyReference> references;
  references.reserve(imports.size());
  // One reference per key and file (ReferenceKey). Paths come in path
  // order, so of two paths with one key the smaller supplies the location.
  // The keys view the import paths and the modules' names, which outlive
  // the call.
  ReferenceKeys keys;
  for (std::size_t i = 0; i < imports.size(); ++i) {
    const FirstImports::Import import = imports[i];
    const std::string_view path = import.path;
    if (path == dir_import_path) continue;
    DependencyReference* made = nullptr;
    // The own module first: an import below it is never a cross reference,
    // even when a workspace module's path is a prefix of it too. Of the
    // workspace modules the first in package order decides.
    if (is_under_module(path, module_path)) {
      std::string_view rest = rest_after(path, module_path);
      if (keys.take(ReferenceKey{ReferenceKey::kLocal, {}, rest})) {
        const std::string_view own = last_slash_segment(module_path);
        made = &references.emplace_back(std::string(own), module_path_or_none(rest),
                                        std::string(rest.empty() ? own : last_slash_segment(rest)));
      }
    } else if (const WorkspaceModule* workspace = workspace_modules.owner_of(path)) {
      std::string_view rest = rest_after(path, workspace->module_path);
      if (keys.take(ReferenceKey{ReferenceKey::kCross, workspace->name, rest})) {
        made = &references.emplace_back(workspace->name, module_path_or_none(rest),
                                        rest.empty() ? workspace->name : std::string(last_slash_segment(rest)));
      }
    } else {
      // Only now the standard-library test: a module path without a dot
      // (`module myapp`) was caught above and keeps its imports.
      std::string_view first_element = path;
      first_element = first_element.substr(0, first_element.find('/'));
      if (first_element.find('.') == std::string_view::npos) continue;  // standard library, C, embed
      if (!include_external || !keys.take(ReferenceKey{ReferenceKey::kExternal, {}, path})) continue;
      made = &references.emplace_back(std::string(first_element), std::nullopt, std::string(last_slash_segment(path)));
    }
    if (made != nullptr) {
      made->location.emplace(SourceLocation{file, std::string(import.line_text), import.line});
    }
  }
  return references;
}

}  // namespace velkor::scanner::go
