/*
 * Drops a reference as soon as one of two independent tests excludes it, and keeps it otherwise.
 */
#include "core/architecture/reference_filter.h"

namespace velkor::architecture {

bool reference_kept_by_options(bool include_external, bool include_tests, const DependencyReference& reference,
                               std::string_view current_package, const ModulePathSet& packages) {
  // The flag is checked first, so the reference is classified only when external ones are
  // unwanted.
  if (!include_external &&
      classify_module_reference(reference, current_package, packages) == ReferenceClass::External) {
    return false;
  }
  if (!include_tests) {
    // Plain substring search: "latest" matches, "Test" does not.
    const bool test_like = reference.target.find("test") != std::string::npos ||
                           reference.symbol.find("test") != std::string::npos ||
                           (reference.module_path && reference.module_path->find("test") != std::string::npos);
    if (test_like) return false;
  }
  return true;
}

}  // namespace velkor::architecture
