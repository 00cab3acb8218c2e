#pragma once
// What the Python package finder reads from a package's manifests: the
// package name and the declared requirements.
//
//   pyproject.toml  [project] name, dependencies, optional-dependencies;
//                   [tool.poetry] name, dependencies, dev-dependencies
//   setup.py        the first quoted text on a line that begins with "name",
//                   the quoted requirements of install_requires
//   setup.cfg       name = ... in [metadata]
//   requirements.txt, Pipfile [packages] and [dev-packages]
//
// Everything here works on texts; reading the files is the finder's.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"

namespace velkor::toml {
class Value;
}

namespace velkor::scanner::python {

// The name a requirement text installs: "requests>=2.31" -> "requests",
// "pydantic[email]~=2.0" -> "pydantic", "git+https://..." -> "git-dependency".
std::string requirement_package_name(std::string_view requirement);

// The name and the requirements of a parsed pyproject.toml; nothing when it
// names no package.
struct PyprojectPackage {
  std::string name;
  std::vector<DependencyReference> references;
};
std::optional<PyprojectPackage> pyproject_package(const toml::Value& document);

// The name of a parsed pyproject.toml: [project] name, else [tool.poetry] name.
std::optional<std::string> pyproject_name(const toml::Value& document);

std::optional<std::string> setup_py_package_name(std::string_view text);
std::vector<DependencyReference> install_requires_references(std::string_view text);
std::optional<std::string> setup_cfg_package_name(std::string_view text);
std::vector<DependencyReference> requirements_txt_references(std::string_view text);
// The keys of [packages], then of [dev-packages], each in key order.
std::vector<DependencyReference> pipfile_references(const toml::Value& document);

}  // namespace velkor::scanner::python
