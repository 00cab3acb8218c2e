/*
 * Turns a workspace root into blocks: projects are discovered from the build files, narrowed by
 * name, then passed to the module scan. The Language overload and the build finder both end in the
 * JvmSources overload, so these steps and their order live in one place. The root tests are
 * separate and share one list of build file names.
 */
#include "scanner/jvm/package_finders.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/common/dir_walk.h"
#include "scanner/common/marker_probes.h"
#include "scanner/common/sort_orders.h"
#include "scanner/jvm/module_scanner.h"

namespace velkor::scanner::jvm {

ScanResult find_jvm_packages(const std::filesystem::path& root, const ScanOptions& options, JvmSources sources) {
  Result<std::vector<DiscoveredProject>> projects = discover_jvm_projects(root, sources);
  if (!projects.ok()) return Err(std::move(projects).error());
  // An absent filter keeps all projects, while a present but empty list removes them all.
  if (options.package_filter) {
    const std::vector<std::string>& names = *options.package_filter;
    std::erase_if(*projects, [&](const DiscoveredProject& project) {
      return std::find(names.begin(), names.end(), project.block.name) == names.end();
    });
  }
  // Names are gathered after the filter: with app and lib found and only app asked for, app also
  // loses its reference to lib.
  if (sources == JvmSources::kJava && !options.nested_workspace && !options.include_external) {
    std::vector<std::string> names;
    for (const DiscoveredProject& project : *projects) names.push_back(project.block.name);
    for (DiscoveredProject& project : *projects) retain_references_to_names(project.block.references, names);
  }
  return scan_jvm_projects(std::move(projects).value(), root, options, sources);
}

// jvm_sources_of takes every language but Kotlin as Java, so another value does not fail here.
ScanResult find_jvm_packages(const std::filesystem::path& root, const ScanOptions& options, Language language) {
  return find_jvm_packages(root, options, jvm_sources_of(language));
}

// The build files of Gradle and Maven, in the order they are tested.
static constexpr std::string_view kBuildFiles[] = {"settings.gradle.kts", "settings.gradle", "build.gradle.kts",
                                                   "build.gradle",        "gradlew",         "pom.xml"};

bool has_jvm_build_file(const std::filesystem::path& dir) {
  return std::ranges::any_of(kBuildFiles, [&dir](std::string_view name) { return entry_exists(dir, name); });
}

bool has_jvm_build_file(const ListedDir& dir) {
  return std::ranges::any_of(kBuildFiles, [&dir](std::string_view name) { return dir.has(name); });
}

Result<bool, std::error_code> is_jvm_build_root(const std::filesystem::path& dir) {
  if (!has_jvm_build_file(dir)) return false;
  for (const char* folder : {"src/main/java", "src/main/kotlin"}) {
    Result<bool, std::error_code> found = dir_or_subdirectory_has_path(dir, folder);
    // An error ends the search and reaches the caller instead of counting as "not found"; Kotlin's
    // folder is tried only after a plain false.
    if (!found.ok() || found.value()) return found;
  }
  return false;
}

namespace {

class JvmBuildFinder final : public PackageFinder {
 public:
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override {
    return find_jvm_packages(root, options, JvmSources::kBoth);
  }
};

}  // namespace

// Built on the first call and shared afterwards; the finder has no fields, so calls share no state
// through it.
const PackageFinder& jvm_build_finder() {
  static const JvmBuildFinder finder;
  return finder;
}

}  // namespace velkor::scanner::jvm
