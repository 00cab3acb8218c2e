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

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "scanner/javascript/import_resolution.h"

namespace velkor::scanner::javascript {

// Which grammar reads a text. TSX needs its own grammar: the TypeScript one
// reads `<Button />` as a broken type assertion and loses what follows.
enum class SourceDialect : unsigned char { kJavaScript, kTypeScript, kTsx };

// Never fails: a text the parser cannot handle gives no references and a
// warning.
std::vector<DependencyReference> parse_javascript_source(std::string_view text, SourceDialect dialect,
                                                         std::uint64_t line_offset, const FileParseContext& context);

}  // namespace velkor::scanner::javascript
