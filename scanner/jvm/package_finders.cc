#include "scanner/jvm/package_finders.h"

#include <algorithm>
#include <string>
#include <vector>

#include "scanner/common/sort_orders.h"
#include "scanner/jvm/module_scanner.h"
#include "scanner/jvm/project_discovery.h"

namespace velkor::scanner::jvm {

ScanResult find_jvm_packages(const std::filesystem::path& root, const ScanOptions& options, Language language) {
  Result<std::vector<DiscoveredProject>> projects = discover_jvm_projects(root, language);
  if (!projects.ok()) return Err(std::move(projects).error());
  if (options.package_filter) {
    const std::vector<std::string>& names = *options.package_filter;
    std::erase_if(*projects, [&](const DiscoveredProject& project) {
      return std::find(names.begin(), names.end(), project.block.name) == names.end();
    });
  }
  if (language == Language::Kotlin) return scan_kotlin_projects(std::move(projects).value(), root, options);
  if (!options.nested_workspace && !options.include_external) {
    std::vector<std::string> names;
    for (const DiscoveredProject& project : *projects) names.push_back(project.block.name);
    for (DiscoveredProject& project : *projects) retain_references_to_names(project.block.references, names);
  }
  return scan_java_projects(std::move(projects).value(), root, options);
}

}  // namespace velkor::scanner::jvm
