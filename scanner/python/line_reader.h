#pragma once
// Python's line reader: the imports of a text read from its tokens, line by
// line, without the grammar.
//
// It is the reader of a file whose parse fails or runs out of time, so it
// gives the same records the grammar path gives for the same text:
//
//   import a.b as ab, c          -> a.b, c
//   from ..core import (x,       -> ..core with the names x, y
//                       y as z)
//   from importlib import import_module as load
//   load("shop.plugins")         -> the literal shop.plugins
//
// Strings (all prefixes, triple quotes, escapes) and comments yield nothing;
// brackets and backslashes continue a line; a statement after a compound
// statement's colon (`try: import x`) or a semicolon counts.
//
// The same tokenizer finds the file's comment lines, which the grammar's
// own lexer reads in time quadratic to the length of a run of them (before
// each comment line it skips every following one, looking for the indent of
// the next code line). The parser is handed the text with those lines
// blanked: the same bytes, offsets and line numbers, and no comment run.

#include <string>
#include <string_view>

#include "scanner/python/import_references.h"

namespace velkor::scanner::python {

// The imports of `source` as read_python_imports gives them for a text the
// grammar reads.
PythonImports read_python_imports_by_lines(std::string_view source);

// `source` with every line whose first non-blank character starts a comment
// (outside strings) turned to spaces up to its line break; nothing else
// changes.
std::string blank_python_comment_lines(std::string_view source);

}  // namespace velkor::scanner::python
