#pragma once
// The URIs of a Dart file's directives and the references they make.
//
// Read with the Dart grammar: every import (deferred ones included), every
// export, every alternative of a conditional import or export, and every
// `part` directive; `part of` names the library a part belongs to and is
// not read. A file the grammar cannot take is read line by line.
//
// What a URI refers to, from lib/main.dart of package `own`:
//   dart:async                  -> nothing (platform library)
//   x.g.dart, x.freezed.dart    -> nothing (generated)
//   package:own/src/a.dart      -> own, lib::src::a   (also any workspace package)
//   package:http/http.dart      -> nothing, unless outside references are kept
//   src/a.dart                  -> own, lib::src::a
//   ../../c.dart                -> nothing: it leaves the package, a warning
// Module paths are computed, never looked up on disk, so no URI can make the
// scan read outside the workspace.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/building_block.h"
#include "scanner/common/tree_sitter_support.h"

namespace velkor::scanner::dart {

struct UriOccurrence {
  std::uint64_t line = 0;  // 1-based
  std::string line_text;   // trimmed

  bool operator==(const UriOccurrence&) const = default;
};

// Each distinct URI once, in order of its first occurrence, with all its
// occurrences in source order.
class UriOccurrences {
 public:
  void add(std::string_view uri, std::uint64_t line, std::string_view line_text);

  struct Entry {
    std::string uri;
    std::vector<UriOccurrence> occurrences;
  };
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<std::string> uris() const;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // uri -> entry
};

// The compiled URI query, shared read-only.
const Query& dart_uri_query();

// Through the grammar; through scan_dart_imports_fallback when the text
// gives no tree. A tree with syntax errors is used all the same.
UriOccurrences read_dart_uris(std::string_view text);
// The same read from `tree`, a parse of `text` already made.
UriOccurrences read_dart_tree_uris(const Tree& tree, std::string_view text);

// The line-based reader: the first quoted string of each line that begins
// with "import ", "export " or "part " (not "part of").
UriOccurrences scan_dart_imports_fallback(std::string_view text);

using PackageNames = std::unordered_set<std::string>;

// The references of one file.
//   file_in_package: the file's path below the package folder, "/" between names
//   file:            the file's path relative to the workspace root (locations)
std::vector<DependencyReference> resolve_dart_uris(const UriOccurrences& uris, const std::string& package_name,
                                                   const PackageNames& workspace_names,
                                                   std::string_view file_in_package, bool include_external,
                                                   const std::string& file);

}  // namespace velkor::scanner::dart
