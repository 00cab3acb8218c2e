#pragma once
// Shared shapes of the entry tasks that module scanners hand to
// map_entries_in_parallel. An entry task turns one item (a directory entry,
// a source file, a crate target) into at most one value and never fails:
// whatever goes wrong makes it return nothing, so one unreadable file never
// stops a scan.
//
// Directory-entry tasks follow one skeleton:
//   file of the language   -> a file module and its line count
//   directory              -> the language's directory scan, renamed to the
//                             directory's name; dropped when it is empty
//   anything else          -> nothing
// Source-file tasks return the package or namespace a file declares with the
// file block, so the caller can group files by it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/building_block.h"

namespace velkor::scanner {

// A module block and its line count (the block's count, or 0 without one).
struct ModuleValue {
  BuildingBlock block;
  std::uint64_t lines = 0;
};

// The package or namespace a file declares, and the file's block.
struct DeclaredScopeValue {
  std::string scope;
  BuildingBlock block;
};

// The file name without its last extension; "unknown" when the path has no
// file name or the stem is not valid UTF-8.
//   "src/Upper.PHP" -> "Upper", "lib.d.ts" -> "lib.d", ".env" -> ".env"
std::string file_stem_or_unknown(const std::filesystem::path& path);

// The value a directory-entry task returns for a scanned directory module,
// or nothing when the module is empty (no children, no line count or 0).
// Renames the module to the directory's final name when it has one (text
// that is not valid UTF-8 replaced).
std::optional<ModuleValue> directory_module_value(BuildingBlock module, const std::filesystem::path& dir);

// The value for a file module: the block and its line count or 0.
ModuleValue file_module_value(BuildingBlock module);

}  // namespace velkor::scanner
