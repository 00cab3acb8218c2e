#include "scanner/pipeline/language_detection.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "model/log.h"
#include "scanner/common/dir_listings.h"
#include "scanner/common/language_registration.h"
#include "scanner/common/parallel.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/workspace_walk.h"
#include "scanner/pipeline/language_table.h"
#include "scanner/pipeline/scan_texts.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

static constexpr std::string_view kTarget = "velkor_scanner::factory";

static std::string_view detected_event(Language language) {
  switch (language) {
    case Language::Rust: return "Rust language detected";
    case Language::JavaScript: return "JavaScript/TypeScript language detected";
    case Language::Php: return "PHP language detected";
    case Language::Python: return "Python language detected";
    case Language::Kotlin: return "Kotlin language detected";
    case Language::Java: return "Java language detected";
    case Language::Go: return "Go language detected";
    case Language::CSharp: return "C# language detected";
    case Language::Dart: return "Dart language detected";
  }
  return "";
}

// The nine languages' tests, in Language order, one after the other. The
// directory and its subdirectories are read first, since the C# and Dart
// tests list them all in nearly every directory; every test then answers
// from those listings, and only Dart's second level and the Java and Kotlin
// source folders are asked of the file system by name.
static DetectionResult detect_languages_in(const ListedDir& dir) {
  log::debug(kTarget, "Detecting languages in workspace: " + dir.path().string());
  dir.read_with_subdirectories();
  std::vector<Language> found;
  for (Language language : kAllLanguages) {
    Result<bool, std::error_code> probe = registration_of(language).shows_markers(dir);
    if (!probe.ok()) return Err(detection_io_error_text(probe.error()));
    if (probe.value()) {
      log::debug(kTarget, detected_event(language));
      found.push_back(language);
    }
  }
  return found;
}

DetectionResult detect_languages(const fs::path& dir) {
  DirListings listings;
  return detect_languages_in(listings.dir(dir));
}

// Depth first below `root`, in path order; a directory that shows a marker
// is not searched deeper. Directory links are followed inside the workspace
// only, and every directory is entered once. The walk takes each
// directory's subdirectories from the listing its probes used.
static Status<std::string> detect_languages_below(const fs::path& root, DirListings& listings,
                                                  std::vector<Language>& list) {
  auto subdirectories = [&listings](const fs::path& dir) { return listings.dir(dir).subdirectory_paths(); };
  // Nothing for a skipped name: it is never probed.
  auto look = [&root, &listings](const fs::path& sub) -> std::optional<DetectionResult> {
    if (is_ignored_path(sub, root, std::nullopt)) return std::nullopt;
    return detect_languages_in(listings.dir(sub));
  };
  return walk_workspace_directories(
      root, root, subdirectories, look,
      [&](const fs::path&, std::optional<DetectionResult>& here) -> Result<WalkStep> {
        if (!here) return WalkStep::kSkip;
        if (!here->ok()) return Err(std::move(*here).error());
        if (here->value().empty()) return WalkStep::kDescend;
        for (Language language : here->value()) {
          if (std::find(list.begin(), list.end(), language) == list.end()) list.push_back(language);
        }
        return WalkStep::kSkip;
      });
}

DetectionResult detect_workspace_languages(const fs::path& root) {
  // One listing of each directory for the whole detection. The walk below
  // the root goes first: it reads the root's subdirectories and theirs, so
  // the root's probes, Dart's two levels down included, then answer from
  // listings alone. The root's languages still come first, and so does its
  // failure.
  DirListings listings;
  std::vector<Language> found_below;
  Status<std::string> below = detect_languages_below(root, listings, found_below);
  DetectionResult list = detect_languages_in(listings.dir(root));
  if (!list.ok()) return list;
  if (!below.ok()) return Err(std::move(below).error());
  for (Language language : found_below) {
    if (std::find(list->begin(), list->end(), language) == list->end()) list->push_back(language);
  }
  if (!list->empty()) {
    log::info(kTarget, "Detected languages: " + debug_names(list.value()));
  } else {
    log::debug(kTarget, "No supported languages detected");
  }
  return list;
}

Result<Language> detect_single_language(const fs::path& root) {
  DetectionResult list = detect_workspace_languages(root);
  if (!list.ok()) return Err(std::move(list).error());
  if (list->empty()) {
    log::debug(kTarget, "No supported language found in workspace");
    return Err(unsupported_workspace_text(root.string()));
  }
  if (list->size() > 1) {
    log::debug(kTarget, "Multiple languages detected, workspace is ambiguous");
    return Err(ambiguous_workspace_text(list.value()));
  }
  Language language = list->front();
  log::info(kTarget, "Using " + std::string(display_name(language)) + " scanner for workspace");
  return language;
}

}  // namespace velkor::scanner
