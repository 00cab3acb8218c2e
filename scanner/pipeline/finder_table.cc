// The built-in finder table, taken from the language table, and the entry
// points that use it. Kept apart from the scan logic so a test that brings
// its own finders needs none of the language scanners.

#include "scanner/common/language_registration.h"
#include "scanner/pipeline/scan_entry.h"
#include "scanner/pipeline/language_detection.h"
#include "scanner/pipeline/language_table.h"
#include "scanner/pipeline/scan_texts.h"

namespace velkor::scanner {

// Collects the finders of the registered languages into one table indexed by language, and lends
// it to the scan and lookup functions below. The table is built once, on the first call, and stays
// valid until the program ends, so callers may hold the reference. The scan functions pass it to
// overloads that accept a table, while the workspace lookups run detection first and hand its
// errors on.
const FinderTable& builtin_finder_table() {
  static const FinderTable table = [] {
    FinderTable finders{};
    for (const LanguageRegistration* registration : language_table()) {
      if (registration->finder != nullptr) {
        // A language registered without a finder keeps the null entry from the initialization
        // above, and package_finder_for returns that null as it is.
        finders[static_cast<std::size_t>(registration->language)] = &registration->finder();
      }
    }
    return finders;
  }();
  return table;
}

const PackageFinder* package_finder_for(Language language) {
  return builtin_finder_table()[static_cast<std::size_t>(language)];
}

ScanResult scan_detected_workspace(const std::filesystem::path& root, const ScanOptions& options) {
  return scan_detected_workspace(root, options, builtin_finder_table());
}

ScanResult scan_with_language(const std::filesystem::path& root, Language language, const ScanOptions& options) {
  return scan_with_language(root, language, options, builtin_finder_table());
}

// Detection fails for no language and for several, so the table is read only when exactly one was
// found.
Result<const PackageFinder*> detect_package_finder(const std::filesystem::path& root) {
  Result<Language> language = detect_single_language(root);
  if (!language.ok()) return Err(std::move(language).error());
  return package_finder_for(language.value());
}

Result<const PackageFinder*> package_finder_for_workspace(const std::filesystem::path& root, Language language) {
  DetectionResult detected = detect_workspace_languages(root);
  if (!detected.ok()) return Err(std::move(detected).error());
  if (detected->empty()) return Err(unsupported_workspace_text(root.string()));
  for (Language found : detected.value()) {
    if (found == language) return package_finder_for(language);
  }
  return Err(unsupported_workspace_text("Selected language " + std::string(display_name(language)) +
                                        " not found in workspace " + root.string()));
}

}  // namespace velkor::scanner
