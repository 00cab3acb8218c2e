#pragma once
// How Python joins the scan pipeline.
//
// Detection: a directory shows Python when it holds a pyproject.toml, setup.py, setup.cfg, requirements.txt or Pipfile, or a
// subdirectory with an __init__.py.
// Scanning: the finder scans a directory as it is when it holds the same markers;
// otherwise the nested workspaces below it are scanned.

#include <filesystem>
#include <system_error>

#include "model/result.h"
#include "scanner/common/language_registration.h"
#include "scanner/python/package_finder.h"

namespace velkor::scanner::python {

Result<bool, std::error_code> shows_python_markers(const ListedDir& dir);
Result<bool, std::error_code> is_python_scan_root(const std::filesystem::path& dir);

inline constexpr LanguageRegistration kRegistration{Language::Python, &shows_python_markers, &is_python_scan_root,
                                                   &python_package_finder};

}  // namespace velkor::scanner::python
