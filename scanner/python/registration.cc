/*
 * Tests whether a directory shows Python, from a listing or a bare path.
 */
#include "scanner/python/registration.h"

#include "scanner/common/marker_probes.h"

namespace velkor::scanner::python {

namespace fs = std::filesystem;

Result<bool, std::error_code> shows_python_markers(const ListedDir& dir) {
  // A listed manifest settles it, so subdirectories are probed only without one.
  if (dir.has_any({"pyproject.toml", "setup.py", "setup.cfg", "requirements.txt", "Pipfile"})) return true;
  return subdirectory_has_entry(dir, "__init__.py");
}

Result<bool, std::error_code> is_python_scan_root(const fs::path& dir) {
  return run_marker_test(dir, &shows_python_markers);
}

}  // namespace velkor::scanner::python
