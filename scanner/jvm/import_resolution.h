#pragma once
// Which workspace project an import of a Java or Kotlin file points at.
//
// Only packages that a project declares are owned: an import belongs to the
// project declaring the longest package equal to it or a prefix of it at a
// "." boundary. Nothing claims a bare first segment, so with a project
// declaring com.acme.core:
//   com.acme.core.Util        -> that project
//   com.acme.core.impl.Helper -> that project (com.acme.core is a prefix)
//   com.google.gson.Gson      -> nothing (outside the workspace)
// When no declared package matches, a project whose name equals a whole
// segment of the import owns it (org.other.core.Thing -> project core).

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner::jvm {

// Read-only during the parallel phase of a scan.
struct ImportTables {
  // Declared package -> the first project (in discovery order) declaring it.
  std::unordered_map<std::string, std::string> package_owners;
  // Every project name, in discovery order.
  std::vector<std::string> project_names;
  // Each name to its first place in project_names (see index_project_names).
  std::unordered_map<std::string, std::size_t> name_order;
  // Build-file dependencies that name nothing in the workspace (group:name);
  // only read when external references are kept.
  std::vector<std::string> external_names;
  bool keep_external = false;

  // Records that `project` declares `package_name`; the first claim stays.
  void claim(const std::string& package_name, const std::string& project);
  // Builds name_order from project_names; call once they are complete.
  void index_project_names();
};

// The reference an import makes, or nothing when it resolves nowhere:
//   target      the owning project's name ("" for a kept external import)
//   symbol      the imported class (the last segment when it begins with an
//               upper-case letter), else ""
//   module_path the import with "::" for "." (absent for an external one)
std::optional<DependencyReference> resolve_jvm_import(std::string_view import, const ImportTables& tables);

// The part after the last "." when it is not empty and begins with an
// upper-case letter; "" otherwise.
std::string imported_class_name(std::string_view import);

}  // namespace velkor::scanner::jvm
