#pragma once
// What a Java source file is read for: its package, its imports and its
// lines of code.
//
//   package com.acme.app;                 -> package "com.acme.app"
//   import com.acme.core.Util;            -> "com.acme.core.Util"
//   import com.acme.core.*;               -> "com.acme.core"
//   import static com.acme.core.Util.run; -> "com.acme.core.Util.run" and "com.acme.core.Util"
//
// A file without a package declaration (or one the grammar cannot parse at
// all) is in the package "default".

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "scanner/common/tree_sitter_support.h"

namespace velkor::scanner::jvm {

inline constexpr std::string_view kDefaultPackage = "default";

struct JavaFileInfo {
  std::string package_name;     // never empty
  std::set<std::string> imports;  // line feeds and spaces removed
};

JavaFileInfo parse_java_source(std::string_view text);
// The same read from `tree`, a parse of `text` already made.
JavaFileInfo read_java_tree(const Tree& tree, std::string_view text);

// Lines of code: blank lines, // lines and the lines of a block comment that
// opens a line do not count; a line of one character ("}") does.
std::uint64_t count_java_code_lines(std::string_view text);

// Imports of the platform's own libraries, never resolved: java., javax.,
// sun., com.sun., jdk.
bool is_java_platform_import(std::string_view import);

// Checks that the Java queries compile against the linked grammar.
void compile_java_queries();

}  // namespace velkor::scanner::jvm
