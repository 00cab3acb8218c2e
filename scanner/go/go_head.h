#pragma once
// The imports of a Go file read from its head alone, without a parse.
//
// Go puts the package clause and the imports before any declaration, so
// everything an import reference needs stands in the lines before the first
// `func`, `type`, `var` or `const`. When every one of those lines has one of
// the plain shapes below, the grammar and the line-based reader
// (scan_imports_text) agree on them, and nothing after them can add an
// import (the rest holds no "import" at all), the head's lines give exactly
// what read_go_imports gives for the whole text, whether or not the rest
// parses:
//   (blank)    // comment    package name    import (    )
//   import "path"    import name "path"    "path"    name "path"
// each optionally followed by a `//` comment. Anything else (a block
// comment, a raw string, a semicolon, an escape, a line past the evidence
// limit, a block left open) leaves the file to the full read.

#include <optional>
#include <string_view>

#include "scanner/go/go_imports.h"

namespace velkor::scanner::go {

// The imports of `text` from its head, or nothing when the head is not
// plain and the whole text must be parsed.
std::optional<ImportMap> read_go_head_imports(std::string_view text);

}  // namespace velkor::scanner::go
