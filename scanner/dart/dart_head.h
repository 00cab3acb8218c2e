#pragma once
// The directive URIs of a Dart file read from its head alone.
//
// Dart puts `library`, `import`, `export` and `part` directives before any
// declaration, so a file's URIs stand in its head: the text before the
// first token (after comments) that does not begin a directive. The head is
// parsed on its own when it ends cleanly, that is when it parses without an
// error and the rest holds no word `import`, `export` or `part` followed by
// a quote or a comment (not even in a comment or string), which the whole
// read could take for a directive.
// Otherwise the whole text is read, so the result is always what
// read_dart_uris gives for the whole text.

#include <optional>
#include <string_view>

#include "scanner/dart/dart_uris.h"

namespace velkor::scanner::dart {

// The byte where the head of `text` ends, at the start of a line (the
// text's size when it holds nothing but directives and comments), or
// nothing when a comment or string of the head is left open or the first
// declaration shares a line with the head.
std::optional<std::size_t> dart_head_size(std::string_view text);

// The URIs of `text` from its head, or nothing when the whole text must be
// read.
std::optional<UriOccurrences> read_dart_head_uris(std::string_view text);

}  // namespace velkor::scanner::dart
