#pragma once
// Which languages a workspace holds, from marker files alone (manifests, lock
// files, project files); no source file is read.
//
// Detection probes the root, then walks down: a subdirectory that shows a
// marker is not searched deeper, one that shows none is. Languages are listed
// once, in the order they are found; subdirectories are visited in path
// order, so "app" (composer.json) is found before "web" (package.json).
// Hidden and skipped names below the root (".git", "node_modules") are never
// examined; configured ignore paths play no part in detection.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "model/language.h"
#include "model/result.h"

namespace velkor::scanner {

// Every failure of detection is an I/O error of a marker test that had to
// list a directory (a build file beside sources that cannot be listed).
// The text is "I/O error during detection: " and the platform's error.
using DetectionResult = Result<std::vector<Language>, std::string>;

DetectionResult detect_workspace_languages(const std::filesystem::path& root);
// The languages whose markers one directory shows, in Language order.
DetectionResult detect_languages(const std::filesystem::path& dir);
// Exactly one language, or the text of the unsupported or ambiguous
// workspace.
Result<Language> detect_single_language(const std::filesystem::path& root);

}  // namespace velkor::scanner
