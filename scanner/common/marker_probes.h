#pragma once
// Building blocks of the marker tests that languages register: whether a
// directory, or one of its subdirectories, holds an entry of a given name or
// extension. They answer from the listings of a DirListings (dir_listings.h):
// in one detection each directory is read once and the nine languages' tests
// all answer from that listing; a name in a directory not read is asked of
// the file system. Links are followed, names compared byte for byte; an
// unreadable directory holds nothing.

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include "model/result.h"
#include "scanner/common/dir_listings.h"

namespace velkor::scanner {

// A marker test of one directory; it fails only with the platform's error
// of a directory that had to be listed to answer.
using MarkerTest = Result<bool, std::error_code> (*)(const ListedDir& dir);

// `test` for `dir` alone, with listings of its own.
Result<bool, std::error_code> run_marker_test(const std::filesystem::path& dir, MarkerTest test);

// Whether `dir` has an entry (file, directory or link) of one of the names,
// each asked of the file system: for a test of a few names in a directory
// that nothing else lists.
bool any_entry_exists(const std::filesystem::path& dir, std::initializer_list<std::string_view> names);

// Whether a subdirectory of `dir` (one level down) has an entry `name`.
bool subdirectory_has_entry(const ListedDir& dir, std::string_view name);

// Whether a subdirectory of `dir`, or a subdirectory of one of those (two
// levels down), has an entry `name`.
bool subdirectory_or_below_has_entry(const ListedDir& dir, std::string_view name);

// Whether a subdirectory of `dir` (one level down) has a file with `extension`.
bool subdirectory_has_extension(const ListedDir& dir, std::string_view extension);

// `relative` (a path such as "src/main/x") exists in `dir` or in one of its
// subdirectories. Fails when `dir` cannot be listed and `relative` is not
// found in it or in what could be read of it.
Result<bool, std::error_code> dir_or_subdirectory_has_path(const ListedDir& dir, std::string_view relative);
// The same for `dir` alone, with a listing of its own.
Result<bool, std::error_code> dir_or_subdirectory_has_path(const std::filesystem::path& dir,
                                                           std::string_view relative);

}  // namespace velkor::scanner
