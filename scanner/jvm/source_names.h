#pragma once
// Dotted names as the Java and Kotlin readers take them from a syntax tree:
// the node's text with every line feed and space removed (tabs and carriage
// returns stay), so `com . acme\n .Foo` reads com.acme.Foo.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

namespace velkor::scanner::jvm {

// Names of more segments than this are no real package or import; a source
// that declares one is read as if it did not, so it cannot make the tree
// (and every path in it) as deep as the file is long.
inline constexpr std::size_t kMaxNameSegments = 256;

// Nothing when the text is not valid UTF-8, nothing is left, or the name
// has more than kMaxNameSegments segments.
std::optional<std::string> declared_name(TSNode node, std::string_view source);

// A wildcard import names its package: "com.acme.*" -> "com.acme". Leaves
// "" for a lone ".*".
void strip_wildcard(std::string& import);

}  // namespace velkor::scanner::jvm
