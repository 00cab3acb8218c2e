#pragma once
// The dependency references of one Python source file.
//
// A file's imports become dotted targets: import statements and
// from-imports (relative ones resolved against the file's own package),
// then calls of importlib.import_module with a literal name. Each target is
// then traced to what it names:
//
//   os.path                     -> os                     (standard library)
//   shop.orders  (nested shop)  -> shop, orders           (the package's own folder)
//   common.text  (flat layout)  -> shop, common::text     (a top-level name of the scan root)
//   numpy                       -> numpy                  (outside the workspace)
//
// The reference names the package block; its module path is the target's
// path below that block, so it spells exactly the module path of the module
// block that the scan made for the imported file.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner::python {

// Where a top-level import name lives: in which package block, and whether
// the name stands for that block itself (the package's own folder is the
// scan root, so `shop.x` is the block shop::x) or is one of its children
// (the scan root holds several top-level names, so `common.x` is the block
// pkg::common::x).
struct ImportRoot {
  std::string package;
  bool is_package_itself = false;

  bool operator==(const ImportRoot&) const = default;
};
using ImportRoots = std::map<std::string, ImportRoot, std::less<>>;

// What resolving one file's imports needs of its package and workspace.
struct PythonFileContext {
  std::string package;                                        // the package block's name
  const std::vector<std::string>* package_names = nullptr;    // every package of the workspace
  const std::unordered_set<std::string>* top_level_names = nullptr;  // the workspace root's names
  const ImportRoots* own_roots = nullptr;                     // the file's own package first
  const ImportRoots* workspace_roots = nullptr;               // then every package's
  // The dotted package the file lies in, as Python would import it:
  // ["shop", "sub"] for shop/sub/views.py. Relative imports climb it.
  std::vector<std::string> file_package;
  // The module path of every block the scan made ("shop::sub::views"), so
  // that `from P import n` can tell a submodule n from a name in P.
  const std::unordered_set<std::string>* scanned_modules = nullptr;
};

// What a file's text alone says about its imports, before they are
// resolved against the file's place in its package; kept per text by the
// module scan, so an unchanged file is not parsed again.
struct PythonImport {
  std::string module;        // as written, without the leading dots
  std::size_t level = 0;     // the leading dots; 0 for an absolute import
  // A from-import's names as written ("*" for all), without their aliases;
  // empty for `import P.Q` and for `from __future__ import ...`.
  std::vector<std::string> names;
};
struct PythonImports {
  std::vector<PythonImport> statements;  // in document order
  std::vector<std::string> dynamic;      // import_module literals, in document order
};
// By the grammar; a text the parser gives no tree for is read by the line
// reader (line_reader.h) instead.
PythonImports read_python_imports(std::string_view source);
// Their estimated size in memory, for the cache's budget.
std::size_t python_imports_size(const PythonImports& imports);

// Whether a dotted module ("shop.sub.views") is a module or package the
// scan made a block for.
using ModuleIsScanned = std::function<bool(std::string_view dotted)>;

// The targets of a file in `file_package`: static imports in document
// order, then the import_module calls in document order. Duplicates stay.
// `import P.Q` targets P.Q; `from P import n` targets the submodule P.n when
// it is scanned, else P's __init__ when that is scanned, else P (one target
// for all such names of the statement). Without `is_scanned` nothing is.
std::vector<std::string> python_import_targets(const PythonImports& imports,
                                               const std::vector<std::string>& file_package,
                                               const ModuleIsScanned& is_scanned = {});

// read_python_imports and python_import_targets in one.
std::vector<std::string> collect_python_import_targets(std::string_view source,
                                                       const std::vector<std::string>& file_package,
                                                       const ModuleIsScanned& is_scanned = {});

// The absolute module that `from <dots><rest> import ...` names from a
// module in `file_package`; nothing when the dots climb above the top-level
// package (one dot is the file's own package, each further dot its parent).
std::optional<std::string> resolve_relative_module(std::size_t level, std::string_view rest,
                                                   const std::vector<std::string>& file_package);

// "target::module_path" of a reference: the module path it names.
std::string qualified_module_path(const DependencyReference& reference);

// The reference one target gives. Its symbol is always "*".
DependencyReference python_import_reference(std::string_view target, const PythonFileContext& context);

// collect_python_import_targets traced through python_import_reference,
// with the context's scanned modules.
std::vector<DependencyReference> python_file_references(std::string_view source, const PythonFileContext& context);
std::vector<DependencyReference> python_file_references(const PythonImports& imports,
                                                        const PythonFileContext& context);

// The fixed list of standard-library top-level names (case-sensitive).
bool is_python_stdlib_module(std::string_view name);

// The queries the reader runs, compiled on first use; exposed so a test can
// check that they compile against the linked grammar.
void compile_python_queries();

}  // namespace velkor::scanner::python
