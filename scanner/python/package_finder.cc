#include "scanner/python/package_finder.h"

#include <utility>

#include "config/toml_reader.h"
#include "model/unicode_text.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/path_components.h"
#include "scanner/common/path_helpers.h"
#include "scanner/python/python_dirs.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/workspace_files.h"
#include "scanner/python/manifests.h"
#include "scanner/python/module_scan.h"

namespace velkor::scanner::python {
namespace fs = std::filesystem;
namespace {

std::string dir_name_text(const fs::path& path) {
  std::vector<PathComponent> components = split_path_components(path.native());
  if (components.empty() || components.back().kind != ComponentKind::kNormal) return {};
  return lossy_utf8(components.back().text);
}

BuildingBlock package_block(std::string name, const fs::path& dir, std::vector<DependencyReference> references) {
  BuildingBlock block(std::move(name), lossy_utf8(dir.native()), BuildingBlockKind::Package, Language::Python);
  block.references = std::move(references);
  return block;
}

std::vector<BuildingBlock> one(BuildingBlock block) {
  std::vector<BuildingBlock> out;
  out.push_back(std::move(block));
  return out;
}

}  // namespace

Result<std::vector<BuildingBlock>> discover_python_packages(const fs::path& root) {
  const files::WorkspaceRoot workspace_root(root);
  auto manifest = [&](std::string_view name) { return read_manifest_text(root / std::string(name), &workspace_root); };

  // pyproject.toml: one that cannot be read or parsed counts as unnamed.
  if (entry_exists(root, "pyproject.toml")) {
    if (Result<std::string> text = manifest("pyproject.toml"); text.ok()) {
      if (auto document = toml::parse(text.value()); document.ok()) {
        if (std::optional<PyprojectPackage> package = pyproject_package(document.value())) {
          return one(package_block(std::move(package->name), root, std::move(package->references)));
        }
      }
    }
  }
  if (entry_exists(root, "setup.py")) {
    Result<std::string> text = manifest("setup.py");
    if (!text.ok()) return Err(std::move(text).error());
    if (std::optional<std::string> name = setup_py_package_name(text.value())) {
      return one(package_block(std::move(*name), root, install_requires_references(text.value())));
    }
  }
  if (entry_exists(root, "setup.cfg")) {
    Result<std::string> text = manifest("setup.cfg");
    if (!text.ok()) return Err(std::move(text).error());
    if (std::optional<std::string> name = setup_cfg_package_name(text.value())) {
      return one(package_block(std::move(*name), root, {}));
    }
  }
  if (!entry_exists(root, "__init__.py")) {
    std::vector<fs::path> dirs = list_python_package_dirs(root);
    if (dirs.size() >= 2) {
      std::vector<BuildingBlock> blocks;
      for (const fs::path& dir : dirs) blocks.push_back(package_block(dir_name_text(dir), dir, {}));
      return blocks;
    }
  }
  if (entry_exists(root, "requirements.txt")) {
    Result<std::string> text = manifest("requirements.txt");
    if (!text.ok()) return Err(std::move(text).error());
    return one(package_block(dir_name_text(root), root, requirements_txt_references(text.value())));
  }
  if (entry_exists(root, "Pipfile")) {
    Result<std::string> text = manifest("Pipfile");
    if (!text.ok()) return Err(std::move(text).error());
    auto document = toml::parse(text.value());
    if (!document.ok()) return Err(lossy_utf8((root / "Pipfile").native()) + ": " + document.error().message);
    return one(package_block(dir_name_text(root), root, pipfile_references(document.value())));
  }
  if (has_python_sources(root)) return one(package_block(dir_name_text(root), root, {}));
  return Err("No Python package found at " + lossy_utf8(root.native()) +
             ". Expected pyproject.toml, setup.py, setup.cfg, requirements.txt, Pipfile, or Python source files");
}

ScanResult PythonPackageFinder::find_packages(const fs::path& root, const ScanOptions& options) const {
  Result<std::vector<BuildingBlock>> discovered = discover_python_packages(root);
  if (!discovered.ok()) return Err(std::move(discovered).error());
  std::vector<BuildingBlock> packages = std::move(discovered).value();
  if (options.package_filter) retain_selected_packages(packages, *options.package_filter);
  ScanResult scanned = scan_python_packages(std::move(packages), root, options);
  if (!scanned.ok()) return scanned;
  const std::string root_text = root.native();
  for (BuildingBlock& block : scanned.value()) strip_path_prefix_in_block(block, root_text);
  return scanned;
}

const PackageFinder& python_package_finder() {
  static const PythonPackageFinder finder;
  return finder;
}

}  // namespace velkor::scanner::python
