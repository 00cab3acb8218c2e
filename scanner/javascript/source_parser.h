#pragma once
// The imports of one JavaScript or TypeScript text, read with tree-sitter.
//
// Three kinds of import become references, in this order:
//   import D, { a as x, b } from './m'   -> default, a, b (one statement)
//   import('./m')                         -> one reference, the call's line
//   import.meta.glob('./pages/*.vue')     -> one reference to ./pages
// Re-exports, require() and imports with a computed specifier give nothing.
// Every reference records the file, the statement's source lines and its
// 1-based line; the line offset lifts the lines of a component's script to
// the component's own numbering.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "scanner/javascript/import_resolution.h"

namespace velkor::scanner::javascript {

// Which grammar reads a text. TSX needs its own grammar: the TypeScript one
// reads `<Button />` as a broken type assertion and loses what follows.
enum class SourceDialect : unsigned char { kJavaScript, kTypeScript, kTsx };

// An import as the text writes it, before it is resolved against the
// workspace: all that depends on the text alone, so it can be kept for a
// text seen again (content_cache.h).
struct RawImport {
  enum class Kind : unsigned char { kStatic, kDynamic, kGlob };
  Kind kind = Kind::kStatic;
  std::string specifier;      // quotes off; a glob's base directory
  bool names_module = false;  // a static import that names nothing or takes a namespace
  bool has_default = false;
  std::vector<std::string> names;  // the imported names, not their local aliases
  std::string text;                // the evidence text
  std::uint64_t line = 0;          // 1-based, in the whole file's numbering

  bool operator==(const RawImport&) const = default;
};

// Static imports in text order, then dynamic imports, then globs. Never
// fails: a text the parser cannot handle gives none and a warning.
std::vector<RawImport> extract_javascript_imports(std::string_view text, SourceDialect dialect,
                                                  std::uint64_t line_offset);

// The bytes a list of raw imports holds, for the cache's budget.
std::size_t raw_imports_size(const std::vector<RawImport>& imports);

// The references of the imports, in their order, appended to `out`.
void resolve_javascript_imports(const std::vector<RawImport>& imports, const FileParseContext& context,
                                std::vector<DependencyReference>& out);

// Both steps at once. Never fails: a text the parser cannot handle gives no
// references and a warning.
std::vector<DependencyReference> parse_javascript_source(std::string_view text, SourceDialect dialect,
                                                         std::uint64_t line_offset, const FileParseContext& context);

}  // namespace velkor::scanner::javascript
