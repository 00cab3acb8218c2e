#pragma once
// The Python package finder: which packages a workspace holds, named from
// the manifests at its root, tried in a fixed order; the first that yields
// a package decides:
//
//   1. pyproject.toml with a name   4. two or more package folders (no root __init__.py)
//   2. setup.py with a name         5. requirements.txt
//   3. setup.cfg with a name        6. Pipfile
//                                   7. Python sources anywhere below the root
//
// Each package block carries its declared requirements as references and,
// after the module scan, its module tree.

#include <filesystem>
#include <vector>

#include "files/workspace_file.h"
#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::python {

class PythonPackageFinder final : public PackageFinder {
 public:
  ScanResult find_packages(const std::filesystem::path& root, const ScanOptions& options) const override;
};

const PackageFinder& python_package_finder();

// The package blocks before the module scan (paths absolute), or the
// failure: a setup.py, setup.cfg, requirements.txt or Pipfile that cannot
// be read, a Pipfile that does not parse, or no package at all.
Result<std::vector<BuildingBlock>> discover_python_packages(const std::filesystem::path& root);

}  // namespace velkor::scanner::python
