#pragma once
// Gradle settings and build scripts read by regular expressions over the raw
// text, for both dialects (Groovy settings.gradle / build.gradle and Kotlin
// settings.gradle.kts / build.gradle.kts). Nothing strips comments first, so
// a commented-out include still counts. The readers never fail: what no
// pattern takes is ignored.
//
//   include ':app', ':lib'        (settings.gradle)      -> app, lib
//   include(":app",               (settings.gradle.kts)  -> app, lib
//           ":lib")
//   implementation project(':libs:core')                 -> Project libs/core
//   api("org.example:lib:1.0")                           -> External org.example:lib

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/jvm/gradle_records.h"

namespace velkor::scanner::jvm {

// The included project paths of a Groovy settings script, without leading
// ':' characters, never empty, first-seen order, no repeats. An include
// whose argument list goes on over further lines (a trailing ',' or an open
// parenthesis) yields every path it names.
std::vector<std::string> parse_settings_gradle_includes(std::string_view text);

// The same for a Kotlin settings script read as text.
std::vector<std::string> parse_settings_kts_includes(std::string_view text);

// The dependency declarations of a build script of either dialect, with a
// known configuration name, each (configuration, kind, text) once.
std::vector<GradleDependency> parse_gradle_dependency_lines(std::string_view text);

// The build script of a project directory: build.gradle.kts, else
// build.gradle, else <directory name>.gradle; nothing when none exists.
std::optional<std::filesystem::path> find_gradle_build_file(const std::filesystem::path& dir);

// Group 1 of the first match of rootProject.name = "..." (quotes of either
// kind), untrimmed; nothing without one.
std::optional<std::string> settings_root_project_name(std::string_view text);

}  // namespace velkor::scanner::jvm
