#include "scanner/python/package_finder.h"

#include <utility>

#include "toml/toml_reader.h"
#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/path_helpers.h"
#include "scanner/python/python_dirs.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/workspace_files.h"
#include "scanner/python/manifests.h"
#include "scanner/python/module_scan.h"

namespace velkor::scanner::python {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::python::module_scanner";

// The root's one package block, named `name` or after the root folder.
std::vector<BuildingBlock> root_package(const fs::path& root, std::optional<std::string> name,
                                        std::vector<DependencyReference> references) {
  std::vector<BuildingBlock> blocks = python_package_blocks({root});
  if (name) blocks.front().name = std::move(*name);
  blocks.front().references = std::move(references);
  return blocks;
}

}  // namespace

Result<std::vector<BuildingBlock>> discover_python_packages(const fs::path& root) {
  // Every manifest is read through the safe reader: regular files only,
  // capped, never through a link out of the root.
  const files::WorkspaceRoot workspace_root(root);
  auto manifest = [&](std::string_view name) { return read_manifest_text(root / std::string(name), &workspace_root); };

  // pyproject.toml: one that cannot be read or parsed counts as unnamed;
  // one nested too deep to read is named in a warning.
  if (entry_exists(root, "pyproject.toml")) {
    if (Result<std::string> text = manifest("pyproject.toml"); text.ok()) {
      if (auto document = toml::parse(text.value()); document.ok()) {
        if (std::optional<PyprojectPackage> package = pyproject_package(document.value())) {
          return root_package(root, std::move(package->name), std::move(package->references));
        }
      } else if (document.error().too_deep) {
        const toml::Position at = toml::text_position(text.value(), document.error().span.begin);
        log::warn(kLogTarget, "Skipped " + lossy_utf8((root / "pyproject.toml").native()) + ": " +
                                  document.error().message + " at line " + std::to_string(at.line) + " column " +
                                  std::to_string(at.column));
      }
    }
  }
  // setup.py and setup.cfg: a file that exists but cannot be read fails the
  // scan; one without a name lets the next step decide.
  if (entry_exists(root, "setup.py")) {
    Result<std::string> text = manifest("setup.py");
    if (!text.ok()) return Err(std::move(text).error());
    if (std::optional<std::string> name = setup_py_package_name(text.value())) {
      return root_package(root, std::move(name), install_requires_references(text.value()));
    }
  }
  if (entry_exists(root, "setup.cfg")) {
    Result<std::string> text = manifest("setup.cfg");
    if (!text.ok()) return Err(std::move(text).error());
    if (std::optional<std::string> name = setup_cfg_package_name(text.value())) {
      return root_package(root, std::move(name), {});
    }
  }
  // A root that is no package itself and holds several package folders:
  // one package block per folder, in path order.
  if (!entry_exists(root, "__init__.py")) {
    std::vector<fs::path> dirs = list_python_package_dirs(root);
    if (dirs.size() >= 2) return python_package_blocks(dirs);
  }
  // requirements.txt and Pipfile name no package: the block takes the root
  // folder's name and the requirements as its references.
  if (entry_exists(root, "requirements.txt")) {
    Result<std::string> text = manifest("requirements.txt");
    if (!text.ok()) return Err(std::move(text).error());
    return root_package(root, std::nullopt, requirements_txt_references(text.value()));
  }
  if (entry_exists(root, "Pipfile")) {
    Result<std::string> text = manifest("Pipfile");
    if (!text.ok()) return Err(std::move(text).error());
    auto document = toml::parse(text.value());
    if (!document.ok()) return Err(lossy_utf8((root / "Pipfile").native()) + ": " + document.error().message);
    return root_package(root, std::nullopt, pipfile_references(document.value()));
  }
  // Plain sources with no manifest at all.
  if (has_python_sources(root)) return root_package(root, std::nullopt, {});
  return Err("No Python package found at " + lossy_utf8(root.native()) +
             ". Expected pyproject.toml, setup.py, setup.cfg, requirements.txt, Pipfile, or Python source files");
}

ScanResult PythonPackageFinder::find_packages(const fs::path& root, const ScanOptions& options) const {
  Result<std::vector<BuildingBlock>> discovered = discover_python_packages(root);
  if (!discovered.ok()) return Err(std::move(discovered).error());
  std::vector<BuildingBlock> packages = std::move(discovered).value();
  // The filter applies before any module is scanned, so a filtered package
  // costs nothing.
  if (options.package_filter) retain_selected_packages(packages, *options.package_filter);
  ScanResult scanned = scan_python_packages(std::move(packages), root, options);
  if (!scanned.ok()) return scanned;
  // Block paths were absolute while the scan needed them; the result holds
  // them relative to the root.
  const std::string root_text = root.native();
  for (BuildingBlock& block : scanned.value()) strip_path_prefix_in_block(block, root_text);
  return scanned;
}

const PackageFinder& python_package_finder() {
  static const PythonPackageFinder finder;
  return finder;
}

}  // namespace velkor::scanner::python
