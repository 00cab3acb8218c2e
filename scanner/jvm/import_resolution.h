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
//
// The importing project's own sources come first, file by file as they
// are found on disk, test files included: an import naming one of its own
// files (package and file stem, or a member below one) belongs to it. A
// file of a source set the scan does not read (src/testFixtures/java)
// makes the import the project's own as well; it then yields no reference:
// its module is not in the tree, and an edge to a module that is not there
// would only show up as a false edge between the blocks above it.
//
// Only main sources claim packages for the other projects (a test folder
// never takes a package away from the project that ships it); besides
// those claims, a package that only the importing project's own files
// declare, and no project claims, counts for its own imports. So a
// project's tests importing their own helpers stay inside the project,
// while a package split over several projects (okhttp3 in okhttp and in
// okhttp-testing-support) still goes to its claimer unless the imported
// class is a file of the importing project.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner::jvm {

// Hashes a std::string and a std::string_view of the same text alike, so
// the tables are looked up by the parts of an import without copying them.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// Read-only during the parallel phase of a scan.
struct ImportTables {
  // Declared package -> the first project (in discovery order) declaring it.
  TextMap<std::string> package_owners;
  // Every project name, in discovery order.
  std::vector<std::string> project_names;
  // Each name to its first place in project_names (see index_project_names).
  TextMap<std::size_t> name_order;
  // What one project's files declare, main and test.
  struct OwnSources {
    // "package.Stem" of every file with a package declaration.
    TextSet classes;
    // The packages they declare.
    TextSet packages;
    // "package.Stem" of the files of source sets the scan does not read
    // (src/testFixtures/java), the package read from the folders.
    TextSet unscanned_classes;
  };
  // By project index (the order of project_names); may be shorter than
  // project_names (a project without entry has nothing of its own).
  std::vector<OwnSources> own_sources;
  // Build-file dependencies that name nothing in the workspace (group:name);
  // only read when external references are kept.
  std::vector<std::string> external_names;
  bool keep_external = false;

  // Records that `project` declares `package_name`; the first claim stays.
  void claim(const std::string& package_name, const std::string& project);
  // Builds name_order from project_names; call once they are complete.
  void index_project_names();
};

// Marks no project as the importing one: only claimed packages count.
inline constexpr std::size_t kNoImportingProject = static_cast<std::size_t>(-1);

// The reference an import of a file of project `importer` (an index into
// project_names) makes, or nothing when it resolves nowhere or to a file of
// the importer that the scan does not read:
//   target      the owning project's name ("" for a kept external import)
//   symbol      the imported class (the last segment when it begins with an
//               upper-case letter), else ""
//   module_path the import with "::" for "." (absent for an external one)
std::optional<DependencyReference> resolve_jvm_import(std::string_view import, const ImportTables& tables,
                                                      std::size_t importer = kNoImportingProject);

// The part after the last "." when it is not empty and begins with an
// upper-case letter; "" otherwise.
std::string imported_class_name(std::string_view import);

}  // namespace velkor::scanner::jvm
