#include "scanner/go/module_scanner.h"

#include <utility>

#include "files/workspace_file.h"
#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/entry_tasks.h"
#include "scanner/common/line_totals.h"
#include "scanner/common/path_components.h"
#include "scanner/common/scanner_steps.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/source_lines.h"
#include "scanner/go/go_manifests.h"
#include "scanner/go/package_finder.h"

namespace velkor::scanner::go {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::go::module_scanner";

fs::path package_dir_of(const BuildingBlock& package, const fs::path& root) {
  return package.path.empty() ? root : root / package.path;
}


// STAND-IN until the shared module-tree walk lands.
BuildingBlock scan_go_directory(const fs::path& dir, const GoScanContext& context) {
  BuildingBlock block(file_stem_or_unknown(dir), go_relative_path(dir, context.root), BuildingBlockKind::Module,
                      Language::Go);
  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(dir);
  if (!entries.ok()) return block;
  sort_dir_entries_by_path(*entries);
  std::vector<BuildingBlock> files, dirs;
  for (const DirectoryEntry& entry : *entries) {
    if (is_ignored_path(entry.path, context.root, context.options->ignore_paths)) continue;
    if (is_directory_followed(entry.path)) {
      BuildingBlock sub = scan_go_directory(entry.path, context);
      if (!sub.children.empty()) dirs.push_back(std::move(sub));
    } else if (is_go_source_file(entry.path, *context.options)) {
      Result<std::string, files::ReadError> text = files::read_workspace_file(entry.path, nullptr, files::kSourceSizeCap);
      if (text.ok()) files.push_back(go_file_block(entry.path, *text, context));
    }
  }
  sort_blocks_by_name(files);
  if (files.empty()) block.kind = BuildingBlockKind::Directory;
  for (BuildingBlock& d : dirs) files.push_back(std::move(d));
  block.children = std::move(files);
  block.lines_of_code = total_line_count(block.children);
  return block;
}
std::vector<BuildingBlock> scan_go_tree(const GoScanContext& context) {
  return scan_go_directory(context.package_dir, context).children;
}

}  // namespace

Result<std::string> read_go_manifest(const fs::path& file, const fs::path& module_dir, const fs::path& root) {
  const files::WorkspaceRoot workspace(root);
  const bool inside = files::resolves_inside(module_dir, workspace);
  const files::WorkspaceRoot own(module_dir);
  Result<std::string, files::ReadError> text =
      files::read_workspace_file(file, inside ? &workspace : &own, files::kManifestSizeCap);
  if (!text.ok()) return Err(text.error().reason());
  if (!is_valid_utf8(*text)) return Err(std::string("stream did not contain valid UTF-8"));
  return std::move(text).value();
}

std::optional<WorkspaceModule> workspace_module_entry(const BuildingBlock& package, const fs::path& root) {
  const fs::path dir = package_dir_of(package, root);
  Result<std::string> text = read_go_manifest(dir / "go.mod", dir, root);
  if (!text.ok()) return std::nullopt;
  std::string module_path = go_mod_module_path(*text);
  if (module_path.empty()) return std::nullopt;
  return WorkspaceModule{package.name, std::move(module_path)};
}

std::string dir_import_path(const std::string& module_path, const fs::path& package_dir, const fs::path& dir) {
  std::string rest;
  if (!strip_path_prefix_text(dir.native(), package_dir.native(), rest) || rest.empty()) return module_path;
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return module_path + "/" + rest;
}

bool is_go_source_file(const fs::path& file, const ScanOptions& options) {
  const std::string name = file.filename().string();
  if (file_extension(name) != "go") return false;
  return options.include_tests || !file.stem().string().ends_with("_test");
}

BuildingBlock go_file_block(const fs::path& file, std::string_view text, const GoScanContext& context) {
  const std::string relative = go_relative_path(file, context.root);
  BuildingBlock block(file_stem_or_unknown(file), relative, BuildingBlockKind::File, Language::Go);
  block.lines_of_code = SourceLines(text).nonblank_count();
  block.references = build_import_references(
      read_go_imports(text), dir_import_path(context.module_path, context.package_dir, file.parent_path()),
      context.module_path, *context.workspace_modules, /*include_external=*/false, relative);
  return block;
}

void add_go_workspace_package_references(const std::vector<BuildingBlock>& blocks, const std::string& package_name,
                                         const std::set<std::string>& workspace_names, std::set<std::string>& taken,
                                         std::vector<DependencyReference>& references) {
  if (workspace_names.empty()) return;
  // Depth first with an explicit stack, children pushed in reverse so they
  // come off in order.
  std::vector<const BuildingBlock*> stack;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const BuildingBlock* block = stack.back();
    stack.pop_back();
    for (const DependencyReference& reference : block->references) {
      if (reference.target == package_name || !workspace_names.contains(reference.target)) continue;
      if (taken.insert(reference.target).second) {
        references.push_back(DependencyReference::plain(reference.target, reference.target));
      }
    }
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.push_back(&*it);
  }
}

std::vector<BuildingBlock> scan_go_packages(std::vector<BuildingBlock> packages, const fs::path& root,
                                            const ScanOptions& options) {
  std::vector<WorkspaceModule> workspace_modules;
  for (const BuildingBlock& package : packages) {
    if (std::optional<WorkspaceModule> entry = workspace_module_entry(package, root)) {
      workspace_modules.push_back(std::move(*entry));
    }
  }
  std::set<std::string> workspace_names;
  for (const WorkspaceModule& module : workspace_modules) workspace_names.insert(module.name);

  for (BuildingBlock& package : packages) {
    GoScanContext context;
    context.root = root;
    context.package_dir = package_dir_of(package, root);
    context.workspace_modules = &workspace_modules;
    context.options = &options;
    if (std::optional<WorkspaceModule> own = workspace_module_entry(package, root)) {
      context.module_path = own->module_path;
    }
    context.boundary = files::resolves_inside(context.package_dir, files::WorkspaceRoot(root))
                           ? root
                           : context.package_dir;

    auto [files, dirs] = partition_blocks_by_kind(scan_go_tree(context));
    std::vector<BuildingBlock> children;
    if (!files.empty()) {
      BuildingBlock group(package.name, package.path, BuildingBlockKind::Module, Language::Go);
      group.lines_of_code = total_line_count(files);
      group.children = std::move(files);
      children.push_back(std::move(group));
    }
    for (BuildingBlock& dir : dirs) children.push_back(std::move(dir));
    package.lines_of_code = total_line_count(children);
    package.children = std::move(children);

    std::set<std::string> taken;
    for (const DependencyReference& reference : package.references) taken.insert(reference.target);
    add_go_workspace_package_references(package.children, package.name, workspace_names, taken,
                                        package.references);
  }
  return packages;
}

}  // namespace velkor::scanner::go
