#pragma once
// Which directories hold Python packages, for the Python package finder and
// its package step.

#include <filesystem>
#include <string>
#include <vector>

#include "model/building_block.h"

#include "scanner/common/dir_walk.h"

namespace velkor::scanner::python {

// Whether a .py or .pyi file stands anywhere below `dir`, leaving out
// directories with a skipped name (venv, __pycache__, .git, ...).
bool has_python_sources(const std::filesystem::path& dir);

// A directory (links followed) that holds an __init__.py, or else has Python
// sources below it.
bool is_python_package_dir(const std::filesystem::path& path);

// The subdirectories of `dir` with a UTF-8 name that is not skipped and that
// are Python package directories, in path order; empty when `dir` cannot be
// opened.
std::vector<std::filesystem::path> list_python_package_dirs(const std::filesystem::path& dir);

// The same directories with their names, in name order.
std::vector<NamedDir> list_python_subpackages(const std::filesystem::path& dir);

// The last component of a folder path as text (invalid UTF-8 replaced); ""
// when the path has none ("/", "" or a path ending in "..").
std::string python_dir_name(const std::filesystem::path& dir);

// Python package blocks (kind 1) named by each directory's last component.
std::vector<BuildingBlock> python_package_blocks(const std::vector<std::filesystem::path>& dirs);

}  // namespace velkor::scanner::python
