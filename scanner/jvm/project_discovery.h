#pragma once
// The projects of a Gradle or Maven build, found from the build files at the
// workspace root: the settings script's includes, else the root pom's
// modules, else the one project of a lone build script.
//
//   settings.gradle.kts   include(":app", ":lib:core")  -> app, lib/core (+ the root project)
//   settings.gradle       include ':app', ':lib'        -> app, lib (+ the root project)
//   pom.xml               <module>core</module>         -> core (+ the root module)
//   build.gradle(.kts)                                  -> the root project alone
//
// Every project comes as a block (kind 2, no children yet) whose references
// are its non-test build dependencies, each text once (a project dependency
// on :libs:core reads libs/core, an outside one group:name), together with
// the directory it was found in. Java and Kotlin read the same files with
// two differences: Kotlin reads Kotlin scripts with the Kotlin grammar
// (Groovy scripts by regular expressions, as Java reads both), and the
// source-folder tests differ (see has_java_source_root).
//
// When one build compiles both languages (JvmSources::kBoth) it is read
// once: Kotlin scripts on the Kotlin grammar, every script found as Java
// finds it (build.gradle.kts, build.gradle, <dir>.gradle), every folder with
// a Java or Kotlin source root taken, the root project added as Kotlin adds
// it, so each project of either scan appears once.
//
// Only the root's settings script or pom names projects. Paths taken from
// them stay inside the workspace: an absolute one, or one that climbs above
// the root, is skipped with a warning. An included project whose directory,
// build script or pom is missing or unreadable is left out silently.

#include <filesystem>
#include <string>
#include <vector>

#include "model/building_block.h"
#include "model/language.h"
#include "model/result.h"

namespace velkor::scanner::jvm {

// Which languages' sources a scan reads: one of them, or both when one
// Gradle or Maven build compiles Java and Kotlin together.
enum class JvmSources { kJava, kKotlin, kBoth };

// kJava for Java, kKotlin for Kotlin.
JvmSources jvm_sources_of(Language language);

struct DiscoveredProject {
  BuildingBlock block;
  // Where the project's sources are looked for; the root project keeps the
  // root whatever its settings script calls it.
  std::filesystem::path dir;
};

// `language` is Java or Kotlin. Fails with
//   "No settings.gradle.kts, settings.gradle, build.gradle.kts, or pom.xml found at <root>"
// when the root has no build file, with the read failure of the root's
// settings script or pom, and with the failure of the one project of a
// build that names no others.
Result<std::vector<DiscoveredProject>> discover_jvm_projects(const std::filesystem::path& root, JvmSources sources);

Result<std::vector<DiscoveredProject>> discover_jvm_projects(const std::filesystem::path& root, Language language);

// Drops what the process keeps of the build scripts and poms it has read
// (what their texts alone give; a benchmark's cold start).
void forget_read_build_files();

// src/main/java, src/main or src is a directory (links followed).
bool has_java_source_root(const std::filesystem::path& dir);
// src/main/kotlin, or one of the above.
bool has_jvm_source_root(const std::filesystem::path& dir);

// The root directory's last name when it is plain valid text, else "root".
std::string root_directory_name(const std::filesystem::path& root);

}  // namespace velkor::scanner::jvm
