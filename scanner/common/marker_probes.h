#pragma once
// Building blocks of the marker tests that languages register: whether a
// directory, or one of its subdirectories, holds an entry of a given name or
// extension. One-level listings only, links followed, names compared byte
// for byte; an unreadable directory holds nothing.

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include "model/result.h"

namespace velkor::scanner {

// Whether `dir` has an entry (file, directory or link) of one of the names.
bool any_entry_exists(const std::filesystem::path& dir, std::initializer_list<std::string_view> names);

// Whether a subdirectory of `dir` (one level down) has an entry `name`.
bool subdirectory_has_entry(const std::filesystem::path& dir, std::string_view name);

// Whether a subdirectory of `dir`, or a subdirectory of one of those (two
// levels down), has an entry `name`.
bool subdirectory_or_below_has_entry(const std::filesystem::path& dir, std::string_view name);

// Whether a subdirectory of `dir` (one level down) has a file with `extension`.
bool subdirectory_has_extension(const std::filesystem::path& dir, std::string_view extension);

// Whether `dir`, or a subdirectory of it, has a file with `extension`.
bool dir_or_subdirectory_has_extension(const std::filesystem::path& dir, std::string_view extension);

// `relative` (a path such as "src/main/x") exists in `dir` or in one of its
// subdirectories. Fails when `dir` cannot be listed.
Result<bool, std::error_code> dir_or_subdirectory_has_path(const std::filesystem::path& dir,
                                                           std::string_view relative);

}  // namespace velkor::scanner
