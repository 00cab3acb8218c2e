#pragma once
// The package and imports of a Java or Kotlin file read from its head alone.
//
// Both languages put the package and import declarations (and, in Kotlin,
// `@file:` annotations) before any declaration, so all a file is read for
// but its line count stands in its head: the text before the first token
// (after comments) that begins none of them. The head is parsed on its own
// when it ends cleanly: every declaration in it plain (names, dots, `*`,
// `static`, `as`), the head parsing without an error, and the rest holding
// no word `package` or `import` followed by a name or a comment, which the
// whole read could take for a declaration. Otherwise the whole text is
// read, so the result is always what parse_java_source or
// parse_kotlin_source gives for the whole text.

#include <cstddef>
#include <optional>
#include <string_view>

#include "scanner/jvm/java_source.h"
#include "scanner/jvm/kotlin_source.h"

namespace velkor::scanner::jvm {

// Where the head of `text` ends (the text's size when it holds nothing
// else), or nothing when a declaration in it is not plain or a comment is
// left open.
std::optional<std::size_t> jvm_head_size(std::string_view text, bool kotlin);

// What parse_java_source gives for `text`, from the head; nothing when the
// whole text must be parsed.
std::optional<JavaFileInfo> read_java_head(std::string_view text);

// What parse_kotlin_source gives for `text`, from the head; nothing when the
// whole text must be parsed.
std::optional<KotlinFileInfo> read_kotlin_head(std::string_view text);

}  // namespace velkor::scanner::jvm
