#include "scanner/go/module_scanner.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "files/workspace_file.h"
#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/content_cache.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/entry_tasks.h"
#include "scanner/common/module_tree.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/scanner_steps.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/source_lines.h"
#include "scanner/common/workspace_files.h"
#include "scanner/go/go_head.h"
#include "scanner/go/go_manifests.h"
#include "scanner/go/package_finder.h"

namespace velkor::scanner::go {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::go::module_scanner";

// What a Go file's text alone gives: its lines and the first occurrence of
// each import as written, kept per text for the life of the process.
struct ParsedGo {
  std::uint64_t lines = 0;
  FirstImports imports;
};

// What the process keeps of Go texts it has read, at most this much: the
// texts and imports of a workspace of 50,000 files.
constexpr std::size_t kParsedSourceBudget = std::size_t{256} << 20;

ContentCache<ParsedGo>& parsed_sources() {
  static ContentCache<ParsedGo> cache(kParsedSourceBudget);
  return cache;
}

std::size_t parsed_go_size(const ParsedGo& parsed) { return sizeof(ParsedGo) + parsed.imports.heap_size(); }

// The head alone when it gives the imports (go_head.h), else the whole text.
ParsedGo parse_go_text(std::string_view text) {
  ParsedGo parsed;
  parsed.lines = SourceLines(text).nonblank_count();
  std::optional<ImportMap> head = read_go_head_imports(text);
  parsed.imports = head ? FirstImports(*head) : FirstImports(read_go_imports(text));
  return parsed;
}

fs::path package_dir_of(const BuildingBlock& package, const fs::path& root) {
  return package.path.empty() ? root : root / package.path;
}

// A directory without files of its own is a Directory block.
void mark_directories_without_files(std::vector<BuildingBlock>& top) {
  std::vector<std::vector<BuildingBlock>*> stack = {&top};
  while (!stack.empty()) {
    std::vector<BuildingBlock>* list = stack.back();
    stack.pop_back();
    for (BuildingBlock& block : *list) {
      if (block.kind == BuildingBlockKind::File) continue;
      const bool has_files = std::any_of(block.children.begin(), block.children.end(),
                                         [](const BuildingBlock& b) { return b.kind == BuildingBlockKind::File; });
      if (!has_files) block.kind = BuildingBlockKind::Directory;
      stack.push_back(&block.children);
    }
  }
}

// Which entries of a module's directories take part: .go files (tests only
// when asked) and directories that are not ignored. A nested module's
// directory is scanned like any other directory of the outer module.
class GoTreePolicy final : public ModuleTreePolicy {
 public:
  GoTreePolicy(const GoScanContext& context, const files::WorkspaceRoot& boundary)
      : context_(context), boundary_(boundary) {}

  bool keep_file(const fs::path& file) const override {
    return is_go_source_file(file, *context_.options) && !ignored(file);
  }
  bool keep_directory(const fs::path& dir) const override { return !ignored(dir); }

  std::optional<BuildingBlock> scan_file(const fs::path& file) const override {
    Result<SourceText> text = read_source_text(file, &boundary_);
    if (!text.ok()) {
      log::warn(kLogTarget, "Failed to read " + text.error());
      return std::nullopt;
    }
    return go_file_block(file, *text, context_);
  }

  BuildingBlock directory_block(const fs::path& dir) const override {
    return BuildingBlock(directory_block_name(dir), go_relative_path(dir, context_.root), BuildingBlockKind::Module,
                         Language::Go);
  }
  void directory_skipped(const std::string& error) const override {
    log::warn(kLogTarget, "Cannot read directory " + error);
  }

 private:
  // Skipped names count below the workspace root, or below the module's own
  // directory for a module outside it.
  bool ignored(const fs::path& path) const {
    return is_ignored_path(path, context_.boundary, context_.options->ignore_paths);
  }

  const GoScanContext& context_;
  const files::WorkspaceRoot& boundary_;
};

// The blocks below the module directory: its files, then its directories.
std::vector<BuildingBlock> scan_go_tree(const GoScanContext& context) {
  const files::WorkspaceRoot boundary(context.boundary);
  BuildingBlock top(context.package_dir.filename().string(), go_relative_path(context.package_dir, context.root),
                    BuildingBlockKind::Module, Language::Go);
  Result<BuildingBlock> tree = walk_module_tree(context.package_dir, std::move(top), GoTreePolicy(context, boundary),
                                                boundary);
  if (!tree.ok()) {
    log::warn(kLogTarget, "Cannot read directory " + tree.error());
    return {};
  }
  std::vector<BuildingBlock> children = std::move(tree->children);
  put_file_blocks_first(children);
  mark_directories_without_files(children);
  return children;
}

}  // namespace

Result<std::string> read_go_manifest(const fs::path& file, const fs::path& module_dir,
                                     const files::WorkspaceRoot& workspace) {
  // The module directory resolved once, for both the test and the boundary.
  const files::WorkspaceRoot own(module_dir);
  const bool inside = workspace.contains(own.canonical());
  Result<std::string, files::ReadError> text =
      files::read_workspace_file(file, inside ? &workspace : &own, files::kManifestSizeCap);
  if (!text.ok()) return Err(text.error().reason());
  if (!is_valid_utf8(*text)) return Err(std::string("stream did not contain valid UTF-8"));
  return std::move(text).value();
}

std::string dir_import_path(const std::string& module_path, const fs::path& package_dir, const fs::path& dir) {
  std::string rest;
  if (!strip_path_prefix_text(dir.native(), package_dir.native(), rest) || rest.empty()) return module_path;
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return module_path + "/" + rest;
}

namespace {

// dir_import_path(module_path, package_dir, file.parent_path()), from the
// file's own text where it is plain names below the module directory.
std::string file_dir_import_path(const std::string& module_path, const fs::path& package_dir, const fs::path& file) {
  const std::optional<std::string_view> in_module = plain_path_below(file.native(), package_dir.native());
  if (!in_module || in_module->empty()) return dir_import_path(module_path, package_dir, file.parent_path());
  const std::size_t slash = in_module->rfind('/');
  if (slash == std::string_view::npos) return module_path;
  std::string path;
  path.reserve(module_path.size() + 1 + slash);
  path += module_path;
  path += '/';
  path += in_module->substr(0, slash);
  return path;
}

}  // namespace

bool is_go_source_file(const fs::path& file, const ScanOptions& options) {
  const std::string& path = file.native();
  const std::string_view name = file.has_filename() ? std::string_view(path).substr(path.rfind('/') + 1) : "";
  if (file_extension(name) != "go") return false;
  // The extension is "go", so the stem is the name before its last dot.
  return options.include_tests || !name.substr(0, name.rfind('.')).ends_with("_test");
}

BuildingBlock go_file_block(const fs::path& file, const SourceText& text, const GoScanContext& context) {
  const std::string relative = go_relative_path(file, context.root);
  BuildingBlock block(file_stem_or_unknown(file), relative, BuildingBlockKind::File, Language::Go);
  std::shared_ptr<const ParsedGo> parsed =
      parsed_sources().get("go", text, [&text] { return parse_go_text(text.text()); }, parsed_go_size);
  block.lines_of_code = parsed->lines;
  block.references =
      build_import_references(parsed->imports, file_dir_import_path(context.module_path, context.package_dir, file),
                              context.module_path, *context.workspace_modules, context.options->include_external,
                              relative);
  return block;
}

void forget_parsed_go_sources() { parsed_sources().clear(); }

std::vector<BuildingBlock> scan_go_packages(std::vector<DiscoveredGoModule> modules, const fs::path& root,
                                            const ScanOptions& options) {
  // The workspace modules keep package order, and each package's scan takes
  // its own module path from discovery's read of its go.mod.
  std::vector<BuildingBlock> packages;
  packages.reserve(modules.size());
  std::vector<std::string> own_module_paths;
  own_module_paths.reserve(modules.size());
  std::vector<WorkspaceModule> workspace_modules;
  for (DiscoveredGoModule& module : modules) {
    if (!module.module_path.empty()) {
      workspace_modules.push_back(WorkspaceModule{module.package.name, module.module_path});
    }
    own_module_paths.push_back(std::move(module.module_path));
    packages.push_back(std::move(module.package));
  }
  std::unordered_set<std::string> workspace_names;
  for (const WorkspaceModule& module : workspace_modules) workspace_names.insert(module.name);

  // The trees are built package by package in parallel (each package's walk
  // is parallel too), each package's own references then added from its
  // tree.
  struct Shared {
    const fs::path& root;
    const ScanOptions& options;
    const WorkspaceModuleIndex workspace_modules;
    const files::WorkspaceRoot workspace_root;
    const BuildingBlock* first_package;
    const std::vector<std::string>& own_module_paths;  // per package; empty when unreadable
    const std::unordered_set<std::string>& workspace_names;
  };
  const Shared shared{root,
                      options,
                      WorkspaceModuleIndex(workspace_modules),
                      files::WorkspaceRoot(root),
                      packages.data(),
                      own_module_paths,
                      workspace_names};
  Status<std::string> filled =
      fill_packages_in_parallel(packages, shared, [](const Shared& s, BuildingBlock& package) -> Status<std::string> {
        GoScanContext context;
        context.root = s.root;
        context.package_dir = package_dir_of(package, s.root);
        context.workspace_modules = &s.workspace_modules;
        context.options = &s.options;
        // The step is given the package itself; its index finds its module.
        context.module_path = s.own_module_paths[static_cast<std::size_t>(&package - s.first_package)];
        context.boundary =
            files::resolves_inside(context.package_dir, s.workspace_root) ? s.root : context.package_dir;

        set_package_tree(package, scan_go_tree(context));
        if (s.workspace_names.empty()) return Ok();
        std::unordered_set<std::string> taken;
        for (const DependencyReference& reference : package.references) taken.insert(reference.target);
        add_workspace_package_references(package.children, package.name, s.workspace_names, taken,
                                         package.references);
        return Ok();
      });
  (void)filled;  // the step never fails
  return packages;
}

}  // namespace velkor::scanner::go
