/*
 * Tells whether one directory is a Rust, JavaScript, Go or C# workspace root, from marker files or
 * from one key in a parsed manifest. The manifest probes share a reader that gives nullopt for a
 * file that does not open or is not UTF-8, and they catch parser exceptions, so callers get a
 * plain false. The C# probe and the solution listing share one name test and so agree on which
 * files count.
 */
#include "scanner/common/workspace_root_probes.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "scanner/common/dir_walk.h"
#include "scanner/common/path_components.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

static std::optional<std::string> read_utf8_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // Copying an empty file sets failbit on `text`, not on `in`, so the result is an empty string,
  // not nullopt.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string content = std::move(text).str();
  if (!is_valid_utf8(content)) return std::nullopt;
  return content;
}

bool is_rust_workspace_root(const fs::path& dir) {
  std::optional<std::string> text = read_utf8_file(dir / "Cargo.toml");
  if (!text) return false;
  try {
    toml::table table = toml::parse(*text);
    return table.contains("workspace");
  } catch (const std::exception&) {
    return false;
  }
}

bool is_javascript_workspace_root(const fs::path& dir) {
  if (entry_exists(dir, "pnpm-workspace.yaml")) return true;
  std::optional<std::string> text = read_utf8_file(dir / "package.json");
  if (!text) return false;
  try {
    nlohmann::json document = nlohmann::json::parse(*text);
    // An array such as ["workspaces"] parses too, but is no object.
    return document.is_object() && document.contains("workspaces");
  } catch (const std::exception&) {
    return false;
  }
}

bool is_go_workspace_root(const fs::path& dir) { return entry_exists(dir, "go.work"); }

static bool is_solution_file_name(std::string_view name) {
  std::string_view extension = file_extension(name);
  return extension == "sln" || extension == "slnx";
}

bool is_csharp_workspace_root(const fs::path& dir) {
  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(dir);
  if (!entries.ok()) return false;
  for (const DirectoryEntry& entry : entries.value()) {
    if (is_solution_file_name(entry.file_name().native())) return true;
  }
  return false;
}

std::vector<fs::path> list_solution_files(const fs::path& dir) {
  std::vector<fs::path> out;
  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(dir);
  if (!entries.ok()) return out;
  for (DirectoryEntry& entry : entries.value()) {
    // The name is tested before the path is moved out of the entry.
    if (is_solution_file_name(entry.file_name().native())) out.push_back(std::move(entry.path));
  }
  return out;
}

}  // namespace velkor::scanner
