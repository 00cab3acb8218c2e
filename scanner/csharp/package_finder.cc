#include "scanner/csharp/package_finder.h"

#include <set>
#include <utility>

#include "model/escaping.h"
#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/entry_tasks.h"
#include "scanner/common/path_components.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/workspace_files.h"
#include "scanner/csharp/module_scanner.h"
#include "scanner/csharp/project_files.h"
#include "scanner/csharp/registration.h"

namespace velkor::scanner::csharp {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::csharp::package_finder";

// A path that names its place outright rather than below the solution.
bool is_absolute_project_path(std::string_view path) {
  if (path.starts_with("/")) return true;
  // A drive letter ("C:/...") names a place on another system outright.
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// `relative` joined below `base`, with "." and ".." resolved by name; nothing
// when it climbs above `root`. The file system is not asked: links are the
// reader's to refuse.
std::optional<fs::path> join_inside(const fs::path& root, const fs::path& base, std::string_view relative) {
  std::string below;
  if (!strip_path_prefix_text(base.native(), root.native(), below)) return std::nullopt;
  std::vector<std::string> names;
  for (std::string_view part : {std::string_view(below), relative}) {
    for (const PathComponent& component : split_path_components(part)) {
      if (component.kind == ComponentKind::kParentDir) {
        if (names.empty()) return std::nullopt;
        names.pop_back();
      } else if (component.kind == ComponentKind::kNormal) {
        names.emplace_back(component.text);
      }
    }
  }
  fs::path out = root;
  for (const std::string& name : names) out /= name;
  return out;
}

}  // namespace

Result<BuildingBlock> parse_csproj(const fs::path& file, const fs::path& root,
                                   const files::WorkspaceRoot& workspace_root) {
  Result<std::string> text = read_manifest_text(file, &workspace_root);
  if (!text.ok()) return Err(std::move(text).error());
  // The package's path is the project's folder below the root, "/"-separated;
  // the empty text for a project in the root.
  std::string path;
  fs::path folder = file.parent_path();
  if (!strip_path_prefix_text(folder.native(), root.native(), path)) path = folder.native();
  path = lossy_utf8(path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  BuildingBlock block(file_stem_or_unknown(file), std::move(path), BuildingBlockKind::Module, Language::CSharp);
  for (std::string& name : csproj_reference_names(text.value())) {
    std::string symbol = name;
    block.references.push_back(DependencyReference::plain(std::move(name), std::move(symbol)));
  }
  return block;
}

Result<std::vector<BuildingBlock>> find_csharp_projects(const fs::path& root) {
  const files::WorkspaceRoot workspace_root(root);
  std::vector<BuildingBlock> blocks;

  // The first classic solution in name order, else the first XML one.
  std::optional<fs::path> solution;
  std::optional<fs::path> slnx;
  for (fs::path& candidate : list_solution_files(root)) {
    const bool classic = file_extension(candidate.filename().native()) == "sln";
    if (classic && !solution) solution = candidate;
    if (!classic && !slnx) slnx = std::move(candidate);
  }
  if (!solution) solution = std::move(slnx);

  if (solution) {
    Result<std::string> text = read_manifest_text(*solution, &workspace_root);
    if (!text.ok()) return Err(std::move(text).error());
    const bool xml = file_extension(solution->filename().native()) == "slnx";
    std::vector<std::string> listed = xml ? slnx_project_paths(text.value()) : sln_project_paths(text.value());
    const fs::path folder = solution->parent_path().empty() ? root : solution->parent_path();
    // One package per project file, however often the solution lists it.
    std::set<fs::path> taken;
    for (const std::string& relative : listed) {
      if (is_absolute_project_path(relative)) {
        log::warn(kLogTarget, "Skipped project " + lossy_debug_quoted(relative) + " of " + lossy_utf8(solution->native()) +
                                  ": an absolute path");
        continue;
      }
      std::optional<fs::path> project = join_inside(root, folder, relative);
      if (!project) {
        log::warn(kLogTarget, "Skipped project " + lossy_debug_quoted(relative) + " of " + lossy_utf8(solution->native()) +
                                  ": it lies outside the workspace");
        continue;
      }
      std::error_code ec;
      if (!fs::exists(*project, ec) || !taken.insert(*project).second) continue;
      Result<BuildingBlock> block = parse_csproj(*project, root, workspace_root);
      if (block.ok()) {
        blocks.push_back(std::move(block).value());
      } else {
        log::warn(kLogTarget, "Skipped project " + block.error());
      }
    }
    if (!blocks.empty()) return blocks;
  }

  // No usable solution: every project file at most five folders down.
  DirectoryWalker walker(root, 5, walk_entries_not_ignored(root));
  while (std::optional<WalkItem> item = walker.next()) {
    const WalkEntry* entry = std::get_if<WalkEntry>(&*item);
    if (entry == nullptr || entry->is_dir || file_extension(entry->file_name().native()) != "csproj") continue;
    Result<BuildingBlock> block = parse_csproj(entry->path, root, workspace_root);
    if (block.ok()) {
      blocks.push_back(std::move(block).value());
    } else {
      log::warn(kLogTarget, "Skipped project " + block.error());
    }
  }
  if (blocks.empty()) return Err("No .sln or .csproj found at " + lossy_utf8(root.native()));
  return blocks;
}

ScanResult CSharpPackageFinder::find_packages(const fs::path& root, const ScanOptions& options) const {
  Result<std::vector<BuildingBlock>> found = find_csharp_projects(root);
  if (!found.ok()) return Err(std::move(found).error());
  std::vector<BuildingBlock> projects = std::move(found).value();
  if (options.package_filter) retain_selected_packages(projects, *options.package_filter);
  // Package (NuGet) references and references to projects not found go,
  // unless external references are kept; a nested workspace leaves that to
  // the scan entry.
  if (!options.nested_workspace && !options.include_external) {
    std::vector<std::string> names;
    for (const BuildingBlock& project : projects) names.push_back(project.name);
    for (BuildingBlock& project : projects) retain_references_to_names(project.references, names);
  }
  return scan_csharp_packages(std::move(projects), root, options);
}

bool CSharpPackageFinder::is_workspace_root(const fs::path& dir) const { return is_csharp_workspace_root(dir); }

const PackageFinder& csharp_package_finder() {
  static const CSharpPackageFinder finder;
  return finder;
}

}  // namespace velkor::scanner::csharp
