#pragma once
// Dotted names as the Java and Kotlin readers take them from a syntax tree:
// the node's text with every line feed and space removed (tabs and carriage
// returns stay), so `com . acme\n .Foo` reads com.acme.Foo.

#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

namespace velkor::scanner::jvm {

// Nothing when the text is not valid UTF-8 or nothing is left.
std::optional<std::string> declared_name(TSNode node, std::string_view source);

// A wildcard import names its package: "com.acme.*" -> "com.acme". Leaves
// "" for a lone ".*".
void strip_wildcard(std::string& import);

}  // namespace velkor::scanner::jvm
