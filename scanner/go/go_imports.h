#pragma once
// The imports of one Go source file and the references they make.
//
// Paths come from the Go grammar (one query over import specs), or, for a
// file the grammar cannot read, from a line-based reader. Each path is then
// classified, in this order:
//   the file's own directory          -> nothing
//   inside the own module             -> own package, module path inside it
//   inside another workspace module   -> that package
//   first element without a dot       -> standard library, nothing
//   anything else                     -> external, only when asked for
// The module tests come before the standard-library test, so `module myapp`
// keeps myapp/internal/db. A module path is a prefix only at a "/"
// boundary: example.com/acme/api does not own example.com/acme/api-client.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/building_block.h"
#include "scanner/common/tree_sitter_support.h"

namespace velkor::scanner::go {

struct ImportOccurrence {
  std::uint64_t line = 0;  // 1-based
  std::string line_text;   // trimmed

  bool operator==(const ImportOccurrence&) const = default;
};

// Imported path to its occurrences in source order. Ordered by path, so the
// references of a file come out the same on every run.
using ImportMap = std::map<std::string, std::vector<ImportOccurrence>>;

// What build_import_references reads of an ImportMap: per path, in path
// order, its first occurrence, the texts of all of them in one block of
// memory. A file's imports are kept in this form between calls, where every
// call reads them again: one block is read in far fewer cache misses than a
// tree of nodes and strings.
class FirstImports {
 public:
  struct Import {
    std::string_view path;
    std::string_view line_text;
    std::uint64_t line = 0;
  };

  FirstImports() = default;
  // Paths without an occurrence are left out.
  explicit FirstImports(const ImportMap& imports);

  std::size_t size() const { return spans_.size(); }
  Import operator[](std::size_t index) const {
    const Span& span = spans_[index];
    const std::string_view text(text_);
    return Import{text.substr(span.path_at, span.path_size), text.substr(span.line_at, span.line_size), span.line};
  }
  // The bytes it holds on the heap, for a cache's budget.
  std::size_t heap_size() const { return text_.capacity() + spans_.capacity() * sizeof(Span); }

 private:
  struct Span {
    std::size_t path_at = 0;
    std::size_t path_size = 0;
    std::size_t line_at = 0;
    std::size_t line_size = 0;
    std::uint64_t line = 0;
  };
  std::string text_;  // the paths and line texts, back to back
  std::vector<Span> spans_;
};

// A module of the workspace: the package block's name and its module path.
struct WorkspaceModule {
  std::string name;
  std::string module_path;
};

// The workspace modules by module path: the module an import lies below,
// found from the import's own prefixes rather than by trying every module.
class WorkspaceModuleIndex {
 public:
  // `modules` must outlive the index.
  explicit WorkspaceModuleIndex(const std::vector<WorkspaceModule>& modules);
  // The first module in package order that `path` lies under
  // (is_under_module), or null.
  const WorkspaceModule* owner_of(std::string_view path) const;

 private:
  const std::vector<WorkspaceModule>& modules_;
  std::unordered_map<std::string_view, std::size_t> first_;  // module path -> its first module
  // The shortest module path: a shorter import (most of the standard
  // library's) lies under none.
  std::size_t shortest_ = 0;
};

// The compiled import query, shared read-only.
const Query& go_import_query();

// The imports of a source text: through the grammar, or through
// scan_imports_text when the text does not parse (no tree, or a tree with
// syntax errors: a half-edited import block would otherwise lose imports).
ImportMap read_go_imports(std::string_view text);

// The line-based reader: import lines and `import (` blocks.
ImportMap scan_imports_text(std::string_view text);

// The text between the first pair of double quotes before any "//"; empty
// when there is none or nothing between them.
std::string_view quoted_import_path(std::string_view line);

// What the file's imports refer to, each with its first occurrence in
// `file` (a path relative to the workspace root).
//   dir_import_path: the Go import path of the file's directory
//   module_path:     the file's own module path
std::vector<DependencyReference> build_import_references(const ImportMap& imports, std::string_view dir_import_path,
                                                         std::string_view module_path,
                                                         const std::vector<WorkspaceModule>& workspace_modules,
                                                         bool include_external, const std::string& file);
// The same from the kept form, the workspace modules indexed once for many
// files.
std::vector<DependencyReference> build_import_references(const FirstImports& imports, std::string_view dir_import_path,
                                                         std::string_view module_path,
                                                         const WorkspaceModuleIndex& workspace_modules,
                                                         bool include_external, const std::string& file);

// Whether `path` is `module_path` or lies below it ("/" boundary). An empty
// module path owns nothing.
bool is_under_module(std::string_view path, std::string_view module_path);

}  // namespace velkor::scanner::go
