#include "scanner/dart/module_scanner.h"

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

namespace velkor::scanner::dart {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::dart::module_scanner";

std::string slashed(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}


// STAND-IN until the shared module-tree walk lands.
BuildingBlock scan_dart_directory(const fs::path& dir, const DartScanContext& context) {
  BuildingBlock block(file_stem_or_unknown(dir), dart_relative_path(dir, context.root), BuildingBlockKind::Module,
                      Language::Dart);
  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(dir);
  if (!entries.ok()) return block;
  sort_dir_entries_by_path(*entries);
  std::vector<BuildingBlock> files, dirs;
  for (const DirectoryEntry& entry : *entries) {
    if (is_ignored_path(entry.path, context.root, context.options->ignore_paths)) continue;
    std::string in_package = dart_relative_path(entry.path, context.package_dir);
    if (is_directory_followed(entry.path)) {
      if (entry_exists(entry.path, "pubspec.yaml")) continue;
      if (!context.options->include_tests && (in_package == "test" || in_package == "integration_test")) continue;
      BuildingBlock sub = scan_dart_directory(entry.path, context);
      if (!sub.children.empty()) dirs.push_back(std::move(sub));
    } else if (is_dart_source_file(entry.path, in_package, *context.options)) {
      Result<std::string, files::ReadError> text = files::read_workspace_file(entry.path, nullptr, files::kSourceSizeCap);
      if (text.ok()) files.push_back(dart_file_block(entry.path, *text, context));
    }
  }
  sort_blocks_by_name(files);
  for (BuildingBlock& d : dirs) files.push_back(std::move(d));
  block.children = std::move(files);
  block.lines_of_code = total_line_count(block.children);
  return block;
}
std::vector<BuildingBlock> scan_dart_tree(const DartScanContext& context) {
  return scan_dart_directory(context.package_dir, context).children;
}

}  // namespace

std::string dart_relative_path(const fs::path& path, const fs::path& root) {
  std::string rest;
  if (strip_path_prefix_text(path.native(), root.native(), rest)) return rest;
  return slashed(lossy_utf8(path.native()));
}

Result<std::string> read_dart_manifest(const fs::path& file, const fs::path& root) {
  const files::WorkspaceRoot workspace(root);
  Result<std::string, files::ReadError> text = files::read_workspace_file(file, &workspace, files::kManifestSizeCap);
  if (!text.ok()) return Err(text.error().reason());
  if (!is_valid_utf8(*text)) return Err(std::string("stream did not contain valid UTF-8"));
  return std::move(text).value();
}

bool is_dart_source_file(const fs::path& file, std::string_view in_package, const ScanOptions& options) {
  const std::string name = file.filename().string();
  if (file_extension(name) != "dart" || is_generated_dart_file(lossy_utf8(file.native()))) return false;
  if (options.include_tests) return true;
  if (file.stem().string().ends_with("_test")) return false;
  std::string_view first = in_package.substr(0, in_package.find('/'));
  return first != "test" && first != "integration_test";
}

BuildingBlock dart_file_block(const fs::path& file, std::string_view text, const DartScanContext& context) {
  const std::string relative = dart_relative_path(file, context.root);
  std::string in_package = dart_relative_path(file, context.package_dir);
  BuildingBlock block(file_stem_or_unknown(file), relative, BuildingBlockKind::File, Language::Dart);
  block.lines_of_code = SourceLines(text).nonblank_count();
  // The workspace scan never keeps references to packages outside it.
  block.references = resolve_dart_uris(read_dart_uris(text), context.package_name, *context.workspace_names,
                                       in_package, /*include_external=*/false, relative);
  return block;
}

void add_workspace_package_references(const std::vector<BuildingBlock>& blocks, const std::string& package_name,
                                      const PackageNames& workspace_names, PackageNames& taken,
                                      std::vector<DependencyReference>& references) {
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

std::vector<BuildingBlock> scan_dart_packages(std::vector<BuildingBlock> packages, const fs::path& root,
                                              const ScanOptions& options) {
  PackageNames workspace_names;
  for (const BuildingBlock& package : packages) workspace_names.insert(package.name);
  for (BuildingBlock& package : packages) {
    DartScanContext context;
    context.root = root;
    context.package_dir = package.path.empty() ? root : root / package.path;
    context.package_name = package.name;
    context.workspace_names = &workspace_names;
    context.options = &options;

    auto [files, folders] = partition_blocks_by_kind(scan_dart_tree(context));
    std::vector<BuildingBlock> children;
    if (!files.empty()) {
      BuildingBlock group(package.name, package.path, BuildingBlockKind::Module, Language::Dart);
      group.lines_of_code = total_line_count(files);
      group.children = std::move(files);
      children.push_back(std::move(group));
    }
    for (BuildingBlock& folder : folders) children.push_back(std::move(folder));
    package.lines_of_code = total_line_count(children);
    package.children = std::move(children);

    PackageNames taken;
    for (const DependencyReference& reference : package.references) taken.insert(reference.target);
    add_workspace_package_references(package.children, package.name, workspace_names, taken, package.references);
  }
  return packages;
}

}  // namespace velkor::scanner::dart
