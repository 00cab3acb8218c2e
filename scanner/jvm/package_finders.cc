#include "scanner/jvm/package_finders.h"

#include <algorithm>
#include <vector>

#include "scanner/common/sort_orders.h"
#include "scanner/jvm/module_scanner.h"
#include "scanner/jvm/project_discovery.h"

namespace velkor::scanner::jvm {
namespace {

void retain_selected_projects(std::vector<DiscoveredProject>& projects, const ScanOptions& options) {
  if (!options.package_filter) return;
  const std::vector<std::string>& names = *options.package_filter;
  std::erase_if(projects, [&](const DiscoveredProject& project) {
    return std::find(names.begin(), names.end(), project.block.name) == names.end();
  });
}

}  // namespace

ScanResult JavaPackageFinder::find_packages(const std::filesystem::path& root, const ScanOptions& options) const {
  Result<std::vector<DiscoveredProject>> projects = discover_jvm_projects(root, Language::Java);
  if (!projects.ok()) return Err(std::move(projects).error());
  retain_selected_projects(*projects, options);
  if (!options.nested_workspace) {
    std::vector<std::string> names;
    for (const DiscoveredProject& project : *projects) names.push_back(project.block.name);
    for (DiscoveredProject& project : *projects) retain_references_to_names(project.block.references, names);
  }
  return scan_java_projects(std::move(projects).value(), root, options);
}

ScanResult KotlinPackageFinder::find_packages(const std::filesystem::path& root, const ScanOptions& options) const {
  Result<std::vector<DiscoveredProject>> projects = discover_jvm_projects(root, Language::Kotlin);
  if (!projects.ok()) return Err(std::move(projects).error());
  retain_selected_projects(*projects, options);
  return scan_kotlin_projects(std::move(projects).value(), root, options);
}

const PackageFinder& java_package_finder() {
  static const JavaPackageFinder finder;
  return finder;
}

const PackageFinder& kotlin_package_finder() {
  static const KotlinPackageFinder finder;
  return finder;
}

}  // namespace velkor::scanner::jvm
