// Package names and requirements read from Python manifests.

#include <gtest/gtest.h>

#include "toml/toml_reader.h"
#include "scanner/python/manifests.h"

namespace velkor::scanner::python {
namespace {

// Reduces references to their targets for comparison and checks on the way that each symbol equals
// its target, so every test using it also pins that a manifest reference carries the package name
// in both fields.
std::vector<std::string> targets(const std::vector<DependencyReference>& references) {
  std::vector<std::string> out;
  for (const DependencyReference& reference : references) {
    EXPECT_EQ(reference.target, reference.symbol);
    out.push_back(reference.target);
  }
  return out;
}

toml::Value parse(std::string_view text) {
  auto parsed = toml::parse(text);
  EXPECT_TRUE(parsed.ok());
  return std::move(parsed).value();
}

using Names = std::vector<std::string>;

// Requirement texts as pip writes them.
TEST(PythonRequirements, NameEndsAtTheFirstVersionOrExtraCharacter) {
  // A space ends the name but a ";" does not, which is why the two marker rows differ: "black ;
  // ..." stops at the space, while "flask;python_version<'3.8'" runs on to the "<". Leading spaces
  // are dropped first, and a text that starts with an operator gives an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"requests>=2.31", "requests"},
      {"pydantic[email]~=2.0", "pydantic"},
      {"numpy", "numpy"},
      {"black ; python_version >= '3.8'", "black"},
      {"flask;python_version<'3.8'", "flask;python_version"},
      {"git+https://example.invalid/x.git", "git-dependency"},
      {">=1.0", ""},
      {"  Django == 4.2 ", "Django"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(requirement_package_name(text), want) << text;
}

// [project] with a name decides alone; without one, [tool.poetry] adds its
// name and dependencies after those of [project].
TEST(PythonPyproject, ProjectNameDecidesAndPoetryIsReadOnlyWithoutIt) {
  toml::Value both = parse(
      "[project]\nname = \"pkg\"\ndependencies = [\"requests>=2\", 3, \"git+x\"]\n"
      "[project.optional-dependencies]\ntest = [\"pytest\"]\ndev = [\"black\"]\n"
      "[tool.poetry]\nname = \"other\"\n[tool.poetry.dependencies]\nflask = \"*\"\n");
  std::optional<PyprojectPackage> package = pyproject_package(both);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->name, "pkg");
  // The number 3 in the list is passed over without ending it, and "git+x" stays as a placeholder
  // name. The optional groups follow in key order, dev before test, so black precedes pytest
  // although it is written later. Nothing from the poetry table appears.
  EXPECT_EQ(targets(package->references), (Names{"requests", "git-dependency", "black", "pytest"}));

  toml::Value poetry = parse(
      "[project]\ndependencies = [\"attrs\"]\n[tool.poetry]\nname = \"poet\"\n"
      "[tool.poetry.dependencies]\npython = \"^3.9\"\nflask = \"*\"\ndjango = \"*\"\n"
      "[tool.poetry.dev-dependencies]\npytest = \"*\"\n");
  package = pyproject_package(poetry);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->name, "poet");
  // The python entry is the interpreter constraint and is left out. Each poetry table is sorted on
  // its own, so pytest comes last because dev-dependencies are read after dependencies.
  EXPECT_EQ(targets(package->references), (Names{"attrs", "django", "flask", "pytest"}));

  EXPECT_FALSE(pyproject_package(parse("[project]\nversion = \"1\"\n")));
  // A project key that is not a table yields no package instead of failing.
  EXPECT_FALSE(pyproject_package(parse("project = 3\n")));
}

// setup.py and setup.cfg are read as text, never run.
TEST(PythonSetupFiles, NamesAndInstallRequires) {
  EXPECT_EQ(setup_py_package_name("from setuptools import setup\nsetup(\n    name=\"demo\",\n)\n"), "demo");
  EXPECT_EQ(setup_py_package_name("names=['x']\n"), "x");
  // An unquoted value does not end the search; the next line with a quoted one supplies the name.
  EXPECT_EQ(setup_py_package_name("name = unquoted\nname = 'late'\n"), "late");
  EXPECT_EQ(setup_py_package_name("version='1'\n"), std::nullopt);

  const char* multi_line = "setup(\n  install_requires=[\"requests>=2\",\n    'click',\n  ],\n  name='x')\n";
  // The list is followed across lines up to its "]", with either kind of quote, so the name='x'
  // after it is not taken.
  EXPECT_EQ(targets(install_requires_references(multi_line)), (Names{"requests", "click"}));
  // Unlike in pyproject.toml, a git requirement is dropped here, and so is '>=1', whose name is
  // empty.
  EXPECT_EQ(targets(install_requires_references("install_requires=['a', \"git+x\", '>=1']\nfoo = ['b']\n")),
            Names{"a"});
  // The opening bracket may stand on a line after the "=".
  EXPECT_EQ(targets(install_requires_references("install_requires=\n[\n'late'\n]\n'after'\n")), Names{"late"});

  EXPECT_EQ(setup_cfg_package_name("[metadata]\n\nversion = 1\nname = cfgpkg\n"), "cfgpkg");
  // A name counts only inside [metadata], and the next section header ends that section.
  EXPECT_EQ(setup_cfg_package_name("[options]\nname = no\n[metadata]\n[other]\nname = no\n"), std::nullopt);
}

// Only lines that name an index package become requirements.
TEST(PythonRequirementsTxt, SkipsOptionsPathsUrlsAndComments) {
  EXPECT_EQ(targets(requirements_txt_references(
                "-r base.txt\n# comment\n./libs/x\nhttps://x.invalid/p.whl\nDjango==4.2  # web\n\n"
                "git+ssh://x\r\nrequests\r\n")),
            (Names{"Django", "requests"}));
}

// Tables are read in key order, so the result never depends on the file's
// order of keys.
TEST(PythonPipfile, PackagesThenDevPackagesInKeyOrder) {
  toml::Value document =
      parse("[packages]\nrequests = \"*\"\nattrs = \"*\"\npython = \"3\"\n[dev-packages]\npytest = \"*\"\n");
  // Here python is kept as an ordinary entry, unlike in the poetry tables.
  EXPECT_EQ(targets(pipfile_references(document)), (Names{"attrs", "python", "requests", "pytest"}));
}

}  // namespace
}  // namespace velkor::scanner::python
