#include "scanner/python/manifests.h"

#include "toml/toml_reader.h"
#include "model/unicode_text.h"
#include "scanner/common/text_helpers.h"

namespace velkor::scanner::python {
namespace {

// A declared requirement names the package both as target and as symbol.
DependencyReference requirement(std::string name) {
  std::string symbol = name;
  return DependencyReference::plain(std::move(name), std::move(symbol));
}

// The entry under `key` of a table; nothing for a missing table, a value
// that is not a table, or a missing key.
const toml::Value* table_entry(const toml::Value* table, std::string_view key) {
  if (table == nullptr || !table->is_table()) return nullptr;
  return table->find(key);
}

// The text under `key`, when the entry is a string.
const std::string* string_entry(const toml::Value* table, std::string_view key) {
  const toml::Value* value = table_entry(table, key);
  if (value == nullptr || value->kind != toml::Kind::String) return nullptr;
  return &value->string;
}

// PEP 621 lists: every string item is a requirement; other items are not
// requirements and are passed over.
void append_project_dependencies(const toml::Value* value, std::vector<DependencyReference>& out) {
  if (value == nullptr || !value->is_array()) return;
  for (const toml::Value& item : value->array) {
    if (item.kind == toml::Kind::String) out.push_back(requirement(requirement_package_name(item.string)));
  }
}

// Poetry tables: every key names a package, in key order, except the
// interpreter constraint "python".
void append_poetry_dependencies(const toml::Value* value, std::vector<DependencyReference>& out) {
  if (value == nullptr || !value->is_table()) return;
  for (const auto& [key, entry] : value->table) {
    if (key != "python") out.push_back(requirement(key));
  }
}

// The text between the first quote of `piece` and the next same quote.
std::optional<std::string_view> first_quoted(std::string_view piece) {
  std::size_t open = piece.find_first_of("\"'");
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = piece.find(piece[open], open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return piece.substr(open + 1, close - open - 1);
}

}  // namespace

std::string requirement_package_name(std::string_view text) {
  std::string_view trimmed = trim_unicode_white_space(text);
  if (trimmed.size() >= 4 && trimmed.starts_with("git+")) return "git-dependency";
  // The name ends at a version operator, an extra, a space or "!"; markers
  // after ";" stay when no space stands before them, as pip would not read
  // them either.
  std::size_t cut = trimmed.find_first_of("<> !=[~");
  return std::string(trim_unicode_white_space(trimmed.substr(0, cut)));
}

std::optional<std::string> pyproject_name(const toml::Value& document) {
  if (const std::string* name = string_entry(table_entry(&document, "project"), "name")) return *name;
  const toml::Value* poetry = table_entry(table_entry(&document, "tool"), "poetry");
  if (const std::string* name = string_entry(poetry, "name")) return *name;
  return std::nullopt;
}

std::optional<PyprojectPackage> pyproject_package(const toml::Value& document) {
  std::optional<std::string> name = pyproject_name(document);
  if (!name) return std::nullopt;
  PyprojectPackage package{std::move(*name), {}};
  const toml::Value* project = table_entry(&document, "project");
  if (project != nullptr && project->is_table()) {
    append_project_dependencies(project->find("dependencies"), package.references);
    const toml::Value* optional = project->find("optional-dependencies");
    if (optional != nullptr && optional->is_table()) {
      for (const auto& [key, group] : optional->table) append_project_dependencies(&group, package.references);
    }
    // A named [project] decides alone; [tool.poetry] is not read.
    if (string_entry(project, "name") != nullptr) return package;
  }
  const toml::Value* poetry = table_entry(table_entry(&document, "tool"), "poetry");
  if (poetry != nullptr && poetry->is_table()) {
    append_poetry_dependencies(poetry->find("dependencies"), package.references);
    append_poetry_dependencies(poetry->find("dev-dependencies"), package.references);
  }
  return package;
}

std::optional<std::string> setup_py_package_name(std::string_view text) {
  for (std::string_view line : trimmed_lines(text)) {
    // Only the quote decides: "name=" and "names=[" both count, and a line
    // without a closed quote lets the search go on.
    if (line.size() <= 3 || !line.starts_with("name")) continue;
    if (std::optional<std::string_view> quoted = first_quoted(line)) return std::string(*quoted);
  }
  return std::nullopt;
}

std::vector<DependencyReference> install_requires_references(std::string_view text) {
  std::vector<DependencyReference> out;
  // The list is followed across lines by its bracket depth; signed, so a
  // stray "]" cannot wrap it around.
  bool in_list = false;
  long depth = 0;
  for (std::string_view line : trimmed_lines(text)) {
    if (!in_list && line.find("install_requires") == std::string_view::npos) continue;
    for (char c : line) {
      if (c == '[') ++depth;
      if (c == ']') --depth;
    }
    // The first quoted text of each comma-separated piece is a requirement.
    std::size_t start = 0;
    while (start <= line.size()) {
      std::size_t comma = line.find(',', start);
      if (comma == std::string_view::npos) comma = line.size();
      if (std::optional<std::string_view> quoted = first_quoted(line.substr(start, comma - start))) {
        std::string name = requirement_package_name(*quoted);
        if (!name.empty() && name != "git-dependency") out.push_back(requirement(std::move(name)));
      }
      start = comma + 1;
    }
    // A list that has not closed goes on; an "install_requires =" whose
    // list opens on the next line keeps the reading open until it does.
    in_list = depth != 0 || line.find(']') == std::string_view::npos;
  }
  return out;
}

std::optional<std::string> setup_cfg_package_name(std::string_view text) {
  // Only the [metadata] section names the package; any other section, or a
  // line outside every section, ends it.
  bool in_metadata = false;
  for (std::string_view line : trimmed_lines(text)) {
    if (line.empty()) continue;
    if (line == "[metadata]") {
      in_metadata = true;
    } else if (in_metadata && !line.starts_with("[")) {
      std::size_t equals = line.find('=');
      if (line.size() > 3 && line.starts_with("name") && equals != std::string_view::npos) {
        return std::string(trim_unicode_white_space(line.substr(equals + 1)));
      }
    } else {
      in_metadata = false;
    }
  }
  return std::nullopt;
}

std::vector<DependencyReference> requirements_txt_references(std::string_view text) {
  std::vector<DependencyReference> out;
  for (std::string_view line : trimmed_lines(text)) {
    // Options (-r, -e, --index-url), comments, local paths and URLs name no
    // package of an index.
    if (line.empty() || line.front() == '#' || line.front() == '-') continue;
    if (line.find('/') != std::string_view::npos) continue;
    if (line.size() >= 4 && (line.starts_with("git+") || line.starts_with("http"))) continue;
    std::string name = requirement_package_name(line);
    if (!name.empty()) out.push_back(requirement(std::move(name)));
  }
  return out;
}

std::vector<DependencyReference> pipfile_references(const toml::Value& document) {
  std::vector<DependencyReference> out;
  // Every key counts, "python" too: a Pipfile keeps the interpreter under
  // [requires], so a package of that name is a real one.
  for (std::string_view section : {"packages", "dev-packages"}) {
    const toml::Value* table = table_entry(&document, section);
    if (table == nullptr || !table->is_table()) continue;
    for (const auto& [key, value] : table->table) out.push_back(requirement(key));
  }
  return out;
}

}  // namespace velkor::scanner::python
