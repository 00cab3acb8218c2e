#pragma once
// What a Kotlin source file is read for: its package, its imports and its
// lines of code.
//
//   package com.example.app        -> package "com.example.app"
//   import com.example.core.Bar    -> "com.example.core.Bar"
//   import com.example.util.*      -> "com.example.util"
//   import com.example.Foo as Baz  -> "com.example.Foo" (the alias is not read)
//
// A file without a package header is in the package "default". The grammar
// marks some valid code as errors; the header and imports are read anyway.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "scanner/common/tree_sitter_support.h"

namespace velkor::scanner::jvm {

struct KotlinFileInfo {
  std::string package_name;       // "default" without a header
  std::set<std::string> imports;  // line feeds and spaces removed
};

// Nothing when the text cannot be parsed at all.
std::optional<KotlinFileInfo> parse_kotlin_source(std::string_view text);
// The same read from `tree`, a parse of `text` already made.
KotlinFileInfo read_kotlin_tree(const Tree& tree, std::string_view text);

// Lines that are not blank and do not begin with "//" once trimmed.
std::uint64_t count_kotlin_code_lines(std::string_view text);

// Imports of the language's and platform's own libraries, never resolved:
// kotlin., java., javax., android. (kotlinx and androidx are resolved).
bool is_kotlin_platform_import(std::string_view import);

// Checks that the Kotlin queries compile against the linked grammar.
void compile_kotlin_queries();

}  // namespace velkor::scanner::jvm
