#include "scanner/python/module_scan.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

#include "toml/toml_reader.h"
#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/content_cache.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/line_totals.h"
#include "scanner/common/module_tree.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/python/python_dirs.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/workspace_files.h"
#include "scanner/python/manifests.h"

namespace velkor::scanner::python {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::python::module_scanner";

// What the process keeps of Python texts it has read, at most this much.
constexpr std::size_t kParsedSourceBudget = std::size_t{128} << 20;

// What a file's text alone gives: its imports as written and its lines.
struct ParsedPython {
  PythonImports imports;
  std::uint64_t lines = 0;
};

ContentCache<ParsedPython>& parsed_sources() {
  static ContentCache<ParsedPython> cache(kParsedSourceBudget);
  return cache;
}

// The name Python imports a package under: "my-lib" is imported as my_lib.
std::string import_name_of(std::string_view package) {
  std::string out(package);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

// The names of `path`'s folders below `base`; empty when it does not lie
// below it.
std::vector<std::string> folders_below(const fs::path& path, const fs::path& base) {
  std::vector<std::string> out;
  std::string rest;
  // A name that is not UTF-8 cannot be written in an import, so it takes no
  // part in the dotted name.
  if (!strip_path_prefix_text(path.native(), base.native(), rest)) return out;
  for (const PathComponent& component : split_path_components(rest)) {
    if (component.kind == ComponentKind::kNormal && !component.text.empty() && is_valid_utf8(component.text)) {
      out.emplace_back(component.text);
    }
  }
  return out;
}

// Test sources, left out unless the scan asks for them.
bool is_test_name(std::string_view name) {
  return (name.size() >= 5 && name.starts_with("test_")) || (name.size() >= 8 && name.ends_with("_test.py")) ||
         name == "tests.py";
}

// The files of one package whose imports wait for the whole scan: a
// from-import names a submodule or a name in a package's __init__, and
// which one it is shows only once every package's modules are known.
struct PendingFile {
  std::shared_ptr<const ParsedPython> parsed;
  std::vector<std::string> file_package;
};
struct PendingFiles {
  std::mutex mutex;
  // By the file block's module path below the package ("sub::views").
  std::map<std::string, PendingFile, std::less<>> files;
};

// What every package's walk shares: read-only for the whole scan.
struct WorkspaceContext {
  const fs::path& root;
  const files::WorkspaceRoot& workspace_root;
  const ScanOptions& options;
  std::vector<std::string> package_names;
  std::unordered_set<std::string> top_level_names;
  std::map<std::string, fs::path, std::less<>> package_dirs;
  ImportRoots workspace_roots;
};

class PythonTreePolicy final : public ModuleTreePolicy {
 public:
  PythonTreePolicy(const WorkspaceContext& workspace, std::string package, const PythonScanRoot& scan_root,
                   PendingFiles& pending)
      : workspace_(workspace), package_(std::move(package)), scan_root_(scan_root), pending_(pending) {
    // A scan root that is a package itself (its own folder, or a folder
    // with __init__.py) is the top of every module's dotted name.
    std::error_code ec;
    if (scan_root.is_package_folder || fs::exists(scan_root.dir / "__init__.py", ec)) {
      package_prefix_.push_back(import_name_of(package_));
    }
  }

  // Sources are .py and .pyi files that no skip rule, ignore path or test
  // rule leaves out.
  bool keep_file(const fs::path& file) const override {
    std::string name = file.filename().native();
    std::string_view extension = file_extension(name);
    if (extension != "py" && extension != "pyi") return false;
    return !left_out(file, name);
  }

  bool keep_directory(const fs::path& dir) const override {
    if (left_out(dir, dir.filename().native())) return false;
    // One folder that cannot be read is passed over, not the whole scan.
    if (::access(dir.c_str(), R_OK | X_OK) != 0) {
      log::warn(kLogTarget, "Skipped unreadable Python folder " + lossy_utf8(dir.native()));
      return false;
    }
    return true;
  }

  // A file's block is named as Python imports it: its stem for .py, its
  // whole name for a .pyi stub. Its imports wait, with the package the file
  // lies in, until every module of the workspace is known.
  std::optional<BuildingBlock> scan_file(const fs::path& file) const override {
    Result<SourceText> text = read_source_text(file, &workspace_.workspace_root);
    if (!text.ok()) {
      log::warn(kLogTarget, "Skipped Python file " + text.error());
      return std::nullopt;
    }
    std::string name = lossy_utf8(file.filename().native());
    if (name.ends_with(".py")) name.resize(name.size() - 3);
    BuildingBlock block = BuildingBlock::group(std::move(name), BuildingBlockKind::Module, Language::Python);
    block.source_file = file.native();
    std::shared_ptr<const ParsedPython> parsed = parsed_sources().get(
        "py", *text, [&] { return ParsedPython{read_python_imports(*text), count_python_lines(*text)}; },
        [](const ParsedPython& value) { return python_imports_size(value.imports); });
    block.lines_of_code = parsed->lines;

    std::vector<std::string> file_package = package_prefix_;
    std::vector<std::string> folders = folders_below(file.parent_path(), scan_root_.dir);
    file_package.insert(file_package.end(), folders.begin(), folders.end());
    std::string key = module_key(file.parent_path());
    key += key.empty() ? block.name : "::" + block.name;
    std::lock_guard<std::mutex> lock(pending_.mutex);
    pending_.files.try_emplace(std::move(key), PendingFile{std::move(parsed), std::move(file_package)});
    return block;
  }

  // A folder's block carries the folder's own name, so a module's path is
  // its dotted import name below the package.
  BuildingBlock directory_block(const fs::path& dir) const override {
    return BuildingBlock::group(python_dir_name(dir), BuildingBlockKind::Module, Language::Python);
  }

 private:
  // The entry's own name against the skipped names; the ignore paths
  // against its path below the workspace root.
  bool left_out(const fs::path& path, std::string_view name) const {
    if (is_valid_utf8(name) && is_skipped_dir_name(name)) return true;
    if (matches_ignore_path_below_root(path, workspace_.root, workspace_.options.ignore_paths)) return true;
    return !workspace_.options.include_tests && is_test_name(name);
  }

  // The names of the folder blocks from the scan root down to `dir`,
  // joined with "::", as the tree names them.
  std::string module_key(const fs::path& dir) const {
    std::string key;
    std::string rest;
    if (!strip_path_prefix_text(dir.native(), scan_root_.dir.native(), rest)) return key;
    for (const PathComponent& component : split_path_components(rest)) {
      if (component.kind != ComponentKind::kNormal || component.text.empty()) continue;
      if (!key.empty()) key += "::";
      key += lossy_utf8(component.text);
    }
    return key;
  }

  const WorkspaceContext& workspace_;
  std::string package_;
  const PythonScanRoot& scan_root_;
  PendingFiles& pending_;
  std::vector<std::string> package_prefix_;
};

// Every block's module path below `package` ("shop", "shop::sub",
// "shop::sub::views"), the package's own too.
void add_module_paths(const BuildingBlock& package, std::unordered_set<std::string>& out) {
  std::vector<std::pair<const BuildingBlock*, std::string>> stack{{&package, package.name}};
  while (!stack.empty()) {
    auto [block, path] = std::move(stack.back());
    stack.pop_back();
    for (const BuildingBlock& child : block->children) stack.emplace_back(&child, path + "::" + child.name);
    out.insert(std::move(path));
  }
}

// Gives every file block below `package` the references of its waiting
// imports.
void resolve_pending_files(BuildingBlock& package, PendingFiles& pending, PythonFileContext context) {
  std::vector<std::pair<BuildingBlock*, std::string>> stack;
  for (BuildingBlock& child : package.children) stack.emplace_back(&child, child.name);
  while (!stack.empty()) {
    auto [block, key] = std::move(stack.back());
    stack.pop_back();
    for (BuildingBlock& child : block->children) stack.emplace_back(&child, key + "::" + child.name);
    if (!block->children.empty()) continue;
    auto it = pending.files.find(key);
    if (it == pending.files.end()) continue;
    context.file_package = it->second.file_package;
    block->references = python_file_references(it->second.parsed->imports, context);
  }
}

// Every block below a package carries the package's path; an explicit
// stack, since the tree is as deep as the workspace's folders.
void set_module_paths(std::vector<BuildingBlock>& blocks, const std::string& path) {
  std::vector<BuildingBlock*> stack;
  for (BuildingBlock& block : blocks) stack.push_back(&block);
  while (!stack.empty()) {
    BuildingBlock* block = stack.back();
    stack.pop_back();
    block->path = path;
    for (BuildingBlock& child : block->children) stack.push_back(&child);
  }
}

// What the parallel phase needs of one package, decided before it starts.
struct PackageStep {
  PythonScanRoot scan_root;
  ImportRoots own_roots;
  std::unique_ptr<PendingFiles> pending = std::make_unique<PendingFiles>();
};

// The folders that a pyproject.toml or setup.py below the root names, at
// most four levels down.
Result<std::map<std::string, fs::path, std::less<>>> find_package_dirs(const fs::path& root,
                                                                       const files::WorkspaceRoot& workspace_root) {
  std::map<std::string, fs::path, std::less<>> dirs;
  DirectoryWalker walker(root, 4, walk_entries_not_ignored(root));
  while (std::optional<WalkItem> item = walker.next()) {
    if (const WalkError* error = std::get_if<WalkError>(&*item)) {
      log::warn(kLogTarget, "Skipped unreadable Python folder " + error->message());
      continue;
    }
    const WalkEntry& entry = std::get<WalkEntry>(*item);
    if (entry.depth > 0 && !entry.is_dir) continue;
    if (!entry_exists(entry.path, "pyproject.toml") && !entry_exists(entry.path, "setup.py")) continue;
    Result<std::optional<std::string>> name = manifest_package_name(entry.path, workspace_root);
    if (!name.ok()) return Err(std::move(name).error());
    if (name.value()) dirs[*name.value()] = entry.path;
  }
  return dirs;
}

}  // namespace

void forget_parsed_python_sources() { parsed_sources().clear(); }

std::optional<PythonScanRoot> python_scan_root(const fs::path& package_dir, std::string_view package) {
  // The source root: src/, else lib/, else the package folder itself, the
  // first that holds Python sources.
  std::optional<fs::path> source_root;
  for (const char* candidate : {"src", "lib", "."}) {
    fs::path dir = std::string_view(candidate) == "." ? package_dir : package_dir / candidate;
    if (is_directory_followed(dir) && has_python_sources(dir)) {
      source_root = std::move(dir);
      break;
    }
  }
  if (!source_root) return std::nullopt;
  // The package's own folder is the scan root only when nothing else in
  // the source root is a Python package beside it.
  const std::string import_name = import_name_of(package);
  fs::path own = *source_root / import_name;
  if (is_python_package_dir(own)) {
    bool alone = true;
    for (const NamedDir& sub : list_python_subpackages(*source_root)) alone = alone && sub.name == import_name;
    if (alone) return PythonScanRoot{std::move(own), true};
  }
  return PythonScanRoot{std::move(*source_root), false};
}

ImportRoots python_import_roots(const PythonScanRoot& root, std::string_view package) {
  ImportRoots roots;
  const std::string import_name = import_name_of(package);
  if (root.is_package_folder) {
    roots.emplace(import_name, ImportRoot{std::string(package), true});
    return roots;
  }
  // Otherwise each package folder and module of the scan root is a
  // top-level name of its own, all of them children of the package block.
  for (const NamedDir& sub : list_python_subpackages(root.dir)) {
    roots.emplace(sub.name, ImportRoot{std::string(package), false});
  }
  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(root.dir);
  if (entries.ok()) {
    for (const DirectoryEntry& entry : entries.value()) {
      std::string name = entry.file_name().native();
      if (!name.ends_with(".py") || name.size() <= 3 || !is_valid_utf8(name)) continue;
      roots.emplace(name.substr(0, name.size() - 3), ImportRoot{std::string(package), false});
    }
  }
  // A scan root with an __init__.py is itself imported under the package's
  // name.
  std::error_code ec;
  if (fs::exists(root.dir / "__init__.py", ec)) roots.try_emplace(import_name, ImportRoot{std::string(package), true});
  return roots;
}

Result<std::optional<std::string>> manifest_package_name(const fs::path& dir, const files::WorkspaceRoot& root) {
  if (entry_exists(dir, "pyproject.toml")) {
    Result<std::string> text = read_manifest_text(dir / "pyproject.toml", &root);
    if (!text.ok()) return Err(std::move(text).error());
    auto document = toml::parse(text.value());
    // A pyproject.toml that does not parse leaves the name to setup.py.
    if (document.ok()) {
      if (std::optional<std::string> name = pyproject_name(document.value())) return name;
    }
  }
  if (entry_exists(dir, "setup.py")) {
    Result<std::string> text = read_manifest_text(dir / "setup.py", &root);
    if (!text.ok()) return Err(std::move(text).error());
    return setup_py_package_name(text.value());
  }
  return std::optional<std::string>();
}

std::uint64_t count_python_lines(std::string_view text) {
  std::uint64_t count = 0;
  // A final line feed starts no line of its own.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.empty()) return 0;
  for (std::string_view line : trimmed_lines(text)) {
    if (!line.empty() && line.front() != '#') ++count;
  }
  return count;
}

ScanResult scan_python_packages(std::vector<BuildingBlock> packages, const fs::path& root,
                                const ScanOptions& options) {
  const files::WorkspaceRoot workspace_root(root);
  WorkspaceContext workspace{root, workspace_root, options, {}, {}, {}, {}};

  Result<std::map<std::string, fs::path, std::less<>>> dirs = find_package_dirs(root, workspace_root);
  if (!dirs.ok()) return Err(std::move(dirs).error());
  workspace.package_dirs = std::move(dirs).value();
  // Without a named manifest below the root: several package folders each
  // stand for themselves, else the root stands for its one package.
  if (workspace.package_dirs.empty()) {
    std::error_code ec;
    std::vector<NamedDir> subpackages = list_python_subpackages(root);
    if (!fs::exists(root / "__init__.py", ec) && subpackages.size() >= 2) {
      for (NamedDir& sub : subpackages) workspace.package_dirs[sub.name] = std::move(sub.path);
    } else if (has_python_sources(root)) {
      workspace.package_dirs[python_dir_name(root)] = root;
    }
  }
  for (const BuildingBlock& package : packages) workspace.package_names.push_back(package.name);

  // The root's own top-level names. A folder with a skipped name is never
  // scanned, so it names no module, and a node_modules is not searched for
  // Python sources.
  if (Result<std::vector<DirectoryEntry>> entries = list_dir_entries(root); entries.ok()) {
    for (const DirectoryEntry& entry : entries.value()) {
      std::string name = entry.file_name().native();
      if (!is_valid_utf8(name) || is_skipped_dir_name(name)) continue;
      std::string_view extension = file_extension(name);
      if (is_directory_followed(entry.path)) {
        if (is_python_package_dir(entry.path)) workspace.top_level_names.insert(name);
      } else if (extension == "py" || extension == "pyi") {
        workspace.top_level_names.insert(name.substr(0, name.size() - extension.size() - 1));
      }
    }
  }

  // Where each package's modules come from, decided before the parallel
  // phase: every package's import names are known to all of them.
  std::vector<std::optional<PackageStep>> steps(packages.size());
  for (std::size_t i = 0; i < packages.size(); ++i) {
    // By the name a manifest below the root gives it, else its own folder:
    // a package named by setup.cfg, or a sub-package folder whose manifest
    // names it otherwise, still has its modules.
    auto dir = workspace.package_dirs.find(packages[i].name);
    const fs::path package_dir = dir != workspace.package_dirs.end() ? dir->second : fs::path(packages[i].path);
    if (package_dir.empty()) continue;
    std::optional<PythonScanRoot> scan_root = python_scan_root(package_dir, packages[i].name);
    if (!scan_root) {
      steps[i] = PackageStep{PythonScanRoot{}, {}};
      continue;
    }
    ImportRoots own = python_import_roots(*scan_root, packages[i].name);
    for (const auto& [name, import_root] : own) workspace.workspace_roots.try_emplace(name, import_root);
    steps[i] = PackageStep{std::move(*scan_root), std::move(own)};
  }

  Status<std::string> filled = fill_packages_in_parallel(
      packages, workspace, [&](const WorkspaceContext& shared, BuildingBlock& package) -> Status<std::string> {
        // The step writes only its own block; its index finds its plan.
        const std::size_t index = static_cast<std::size_t>(&package - packages.data());
        if (!steps[index]) return Ok();
        PackageStep& step = *steps[index];
        if (!step.scan_root.dir.empty()) {
          PythonTreePolicy policy(shared, package.name, step.scan_root, *step.pending);
          BuildingBlock top = BuildingBlock::group(std::string(), BuildingBlockKind::Module, Language::Python);
          Result<BuildingBlock> tree = walk_module_tree(step.scan_root.dir, std::move(top), policy,
                                                        shared.workspace_root);
          if (!tree.ok()) {
            log::warn(kLogTarget, "Skipped unreadable Python folder " + tree.error());
          } else {
            for (BuildingBlock& child : tree.value().children) package.children.push_back(std::move(child));
          }
        }
        // The package's count is absent, not 0, when it has no code.
        std::uint64_t lines = total_line_count(package.children);
        package.lines_of_code = lines > 0 ? std::optional<std::uint64_t>(lines) : std::nullopt;
        set_module_paths(package.children, package.path);
        return Ok();
      });
  if (!filled.ok()) return Err(std::move(filled).error());

  // With every module known, the imports become references.
  std::unordered_set<std::string> scanned;
  for (const BuildingBlock& package : packages) add_module_paths(package, scanned);
  Status<std::string> resolved = fill_packages_in_parallel(
      packages, workspace, [&](const WorkspaceContext& shared, BuildingBlock& package) -> Status<std::string> {
        const std::size_t index = static_cast<std::size_t>(&package - packages.data());
        if (!steps[index]) return Ok();
        PackageStep& step = *steps[index];
        PythonFileContext context{package.name, &shared.package_names, &shared.top_level_names, &step.own_roots,
                                  &shared.workspace_roots, {}, &scanned};
        resolve_pending_files(package, *step.pending, std::move(context));
        return Ok();
      });
  if (!resolved.ok()) return Err(std::move(resolved).error());
  return packages;
}

}  // namespace velkor::scanner::python
