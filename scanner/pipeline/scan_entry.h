#pragma once
// The front door of the scan pipeline: one call turns a workspace directory
// into its building-block trees.
//
//   scan_detected_workspace  detects the languages; one language is scanned
//                            alone, several give one language root each
//                            (a failing language is skipped with a warning
//                            unless all fail). Languages of one build (Java
//                            and Kotlin) are scanned together, once, and
//                            count as one language.
//   scan_with_language       probes the root for the language's marker; with
//                            it, the language's finder scans the root; without
//                            it, the nested workspaces below are scanned one by
//                            one and merged under paths relative to the root.
//
// Finally every reference's source file is made relative to the root's
// parent, with '/' separators: /work/repo/src/main.rs in a scan of
// /work/repo becomes repo/src/main.rs.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/building_block.h"
#include "model/language.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner {

// One finder per Language, indexed by its value; nullptr for a language whose
// scanner is not part of the build (scanning it fails with a clear text).
using FinderTable = std::array<const PackageFinder*, kLanguageCount>;

// The table of the built-in finders.
const FinderTable& builtin_finder_table();

ScanResult scan_detected_workspace(const std::filesystem::path& root, const ScanOptions& options);
ScanResult scan_with_language(const std::filesystem::path& root, Language language, const ScanOptions& options);
// The same with a table of one's own (tests use stand-in finders).
ScanResult scan_detected_workspace(const std::filesystem::path& root, const ScanOptions& options,
                                   const FinderTable& finders);
ScanResult scan_with_language(const std::filesystem::path& root, Language language, const ScanOptions& options,
                              const FinderTable& finders);

// The language's entry of the built-in table (nullptr when not built).
const PackageFinder* package_finder_for(Language language);
// The finder of the one detected language, or the detection's error text.
Result<const PackageFinder*> detect_package_finder(const std::filesystem::path& root);
// The finder of `language` when detection finds it in the workspace.
Result<const PackageFinder*> package_finder_for_workspace(const std::filesystem::path& root, Language language);

// Whether `dir` carries the language's marker; the error is the platform's
// text (only the Kotlin and Java probes can fail).
Result<bool> probe_language_markers(const std::filesystem::path& dir, Language language);

// The directories below `root` that carry the language's marker, depth first
// in path order, not searching below a directory that was taken. Ignored and
// skipped directories are neither probed nor searched; both tests look only
// at the components below `root` (an absolute ignore path at the whole path).
std::vector<std::filesystem::path> find_nested_workspaces(const std::filesystem::path& dir,
                                                          const std::filesystem::path& root, Language language,
                                                          const std::optional<std::vector<std::string>>& ignore_paths);

// The three rewrites of a result.
// Relative paths get `relative_dir` + "/" in front, empty ones become it.
void prefix_block_paths(BuildingBlock& block, const std::string& relative_dir);
// Removes the references that lead outside the workspace; the package name
// handed down a tree is the first non-group block's name.
void filter_external_references(std::vector<BuildingBlock>& blocks,
                                const std::unordered_set<std::string>& module_paths);
// Rewrites source files below `base` as base-relative texts with '/'.
void normalize_reference_locations(BuildingBlock& block, const std::filesystem::path& base);
// Rewrites the blocks' source files (as the scanners read them) as texts
// relative to the workspace root, with '/'.
void normalize_block_source_files(BuildingBlock& block, const std::filesystem::path& root);

}  // namespace velkor::scanner
