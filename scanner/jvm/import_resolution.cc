#include "scanner/jvm/import_resolution.h"

#include <algorithm>

#include <re2/re2.h>

#include "model/text_split.h"
#include "scanner/common/name_sets.h"


namespace velkor::scanner::jvm {

// Projects claim in discovery order, so the first project to declare a
// package owns it even when a later one declares it too.
void ImportTables::claim(const std::string& package_name, const std::string& project) {
  package_owners.try_emplace(package_name, project);
}

// Upper case is Unicode's letter category Lu, so a class named Ärger counts.
void ImportTables::index_project_names() {
  name_order.clear();
  for (std::size_t i = 0; i < project_names.size(); ++i) name_order.try_emplace(project_names[i], i);
}

std::string imported_class_name(std::string_view import) {
  static const RE2 kUpperFirst("\\p{Lu}");
  std::size_t dot = import.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view last = import.substr(dot + 1);
  if (last.empty()) return {};
  re2::StringPiece piece(last.data(), last.size());
  if (!kUpperFirst.Match(piece, 0, piece.size(), RE2::ANCHOR_START, nullptr, 0)) return {};
  return std::string(last);
}

std::optional<DependencyReference> resolve_jvm_import(std::string_view import, const ImportTables& tables,
                                                      std::size_t importer) {
  const std::string* owner = nullptr;
  const ImportTables::OwnSources* own = importer < tables.own_sources.size() && importer < tables.project_names.size()
                                            ? &tables.own_sources[importer]
                                            : nullptr;
  // The import itself, then each prefix ending before a ".", longest first.
  auto for_each_candidate = [&import](const auto& visit) {
    std::string_view candidate = import;
    while (!candidate.empty()) {
      if (visit(candidate)) return;
      std::size_t dot = candidate.rfind('.');
      if (dot == std::string_view::npos) return;
      candidate = candidate.substr(0, dot);
    }
  };
  // A file of the importing project (a class, or a member below one).
  bool unscanned = false;
  if (own != nullptr) {
    for_each_candidate([&](std::string_view candidate) {
      const bool scanned = own->classes.contains(candidate);
      unscanned = !scanned && own->unscanned_classes.contains(candidate);
      if (!scanned && !unscanned) return false;
      owner = &tables.project_names[importer];
      return true;
    });
  }
  if (unscanned) return std::nullopt;
  // The longest declared package: a claim, or a package of the importing
  // project's own files that nobody claims.
  if (owner == nullptr) {
    for_each_candidate([&](std::string_view candidate) {
      if (auto found = tables.package_owners.find(candidate); found != tables.package_owners.end()) {
        owner = &found->second;
        return true;
      }
      if (own == nullptr || !own->packages.contains(candidate)) return false;
      owner = &tables.project_names[importer];
      return true;
    });
  }
  if (owner == nullptr) {
    // The first project in discovery order whose name is one of the
    // segments: a lookup per segment, not a scan of every name per import.
    std::size_t first = tables.project_names.size();
    for (std::string_view segment : collect_split_segments(import, ".")) {
      auto found = tables.name_order.find(segment);
      if (found != tables.name_order.end() && found->second < first) first = found->second;
    }
    if (first < tables.project_names.size()) owner = &tables.project_names[first];
  }
  if (owner != nullptr) {
    std::string slashed(import);
    std::replace(slashed.begin(), slashed.end(), '.', '/');
    return DependencyReference(*owner, replace_slashes_with_colons(slashed), imported_class_name(import));
  }
  // Outside libraries are dropped unless asked for; then an import that
  // contains a build dependency's name (dots for ':' and '-') is kept as
  // an external reference without a target.
  if (!tables.keep_external) return std::nullopt;
  for (const std::string& name : tables.external_names) {
    std::string dotted = name;
    std::replace(dotted.begin(), dotted.end(), '-', '.');
    std::replace(dotted.begin(), dotted.end(), ':', '.');
    if (import.find(dotted) != std::string_view::npos) {
      return DependencyReference(std::string(), std::nullopt, imported_class_name(import));
    }
  }
  return std::nullopt;
}

}  // namespace velkor::scanner::jvm
