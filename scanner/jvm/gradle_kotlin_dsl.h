#pragma once
// Gradle Kotlin-DSL scripts (settings.gradle.kts, build.gradle.kts) read on
// the syntax tree of the Kotlin grammar. A construct the grammar does not
// turn into a call with value arguments yields nothing; neither reader
// fails: a script that cannot be parsed gives an empty list after a warning.
//
//   include(":app", ":lib:core")           -> app, lib:core
//   implementation(project(":core:data"))  -> {Implementation, Project core/data}
//   api("org.example:lib:1.0")             -> {Api, External org.example:lib}
//   implementation(platform("g:bom:1"))    -> {Implementation, External g:bom}
//   implementation(libs.androidx.core)     -> nothing (no string)

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "scanner/jvm/gradle_records.h"

namespace velkor::scanner::jvm {

// The included project paths, leading ':' removed (inner ones kept), first
// occurrence of each kept. When no include call has a string argument of its
// own, every string below each include call counts, quotes trimmed.
std::vector<std::string> parse_settings_includes(std::string_view text);

// The declarations of the ten configurations api, compileOnly, runtimeOnly,
// implementation, testCompileOnly, testRuntimeOnly, testImplementation,
// debugImplementation, releaseImplementation and androidTestImplementation,
// in script order; a declaration may appear more than once.
std::vector<GradleDependency> parse_build_dependencies(std::string_view text);

// The same two readers, giving nothing (after the same warning) when the
// script cannot be parsed, so a caller can tell that from a script that
// declares nothing.
std::optional<std::vector<std::string>> read_settings_includes(std::string_view text);
std::optional<std::vector<GradleDependency>> read_build_dependencies(std::string_view text);

// The text of the first string_content node below `node` (not `node`
// itself), depth first in document order; empty when there is none.
std::string_view first_string_content(TSNode node, std::string_view source);

// Checks that the readers' queries compile against the linked grammar
// (they are compiled once, on first use).
void compile_gradle_kotlin_queries();

}  // namespace velkor::scanner::jvm
