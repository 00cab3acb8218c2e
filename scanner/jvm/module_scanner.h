#pragma once
// Module trees of discovered Java and Kotlin projects.
//
// A Java project (main folder src/main/java, else src; with tests also
// src/test/java) becomes a tree of package-segment blocks (kind 1) with one
// file block (kind 4) per .java file; a Kotlin project (src/main/kotlin,
// else src/main/java, else src) the same with module blocks (kind 5) per .kt
// file, and its test sources under the groups "test" (src/test/kotlin,
// src/test/java) and "androidTest" (kind 3):
//
//   app (project, path app)
//     com (path app/src/main/java/com)                 Java
//       acme
//         Foo (path app/src/main/java/com/acme/Foo)
//   app (project, path app)
//     com (path app/com)                               Kotlin
//       acme
//         Foo (path app/com/acme/Foo)
//     test (path app/test) ...
//
// Every file is read and parsed once, all files of all projects on the scan
// pool together; then the importing project's own files (main, test, and
// the names of the source sets not scanned) and the packages that each
// project's main sources declare decide which project an import points at
// (import_resolution.h), and each project gets one reference per other
// project its files import, after the references of its build file. A source that cannot be read is left out;
// a folder that cannot be listed is skipped with a warning.

#include <filesystem>
#include <vector>

#include "model/building_block.h"
#include "model/language.h"
#include "scanner/common/package_finder.h"
#include "scanner/jvm/project_discovery.h"

namespace velkor::scanner::jvm {

// Drops what the process keeps of the Java and Kotlin texts and the build
// files it has read (a benchmark's cold start).
void forget_parsed_jvm_sources();

// Fills each project's block with its module tree, line count and
// project-level references; the blocks come back in the order given.
// With both languages a project holds its Java trees and its Kotlin trees
// (test groups included) laid into one: a package that files of both
// languages declare is one block. Every import resolves against the
// packages that files of either language declare.
std::vector<BuildingBlock> scan_jvm_projects(std::vector<DiscoveredProject> projects,
                                             const std::filesystem::path& root, const ScanOptions& options,
                                             JvmSources sources);
std::vector<BuildingBlock> scan_java_projects(std::vector<DiscoveredProject> projects,
                                              const std::filesystem::path& root, const ScanOptions& options);
std::vector<BuildingBlock> scan_kotlin_projects(std::vector<DiscoveredProject> projects,
                                                const std::filesystem::path& root, const ScanOptions& options);

// Whether the components of `prefix` lead those of `path` ("app" leads
// "app/src" but not "application/src"; "" leads everything).
bool path_starts_with_components(std::string_view path, std::string_view prefix);

}  // namespace velkor::scanner::jvm
