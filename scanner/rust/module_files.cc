#include "scanner/rust/module_files.h"

#include <sys/stat.h>

#include <memory>
#include <utility>

#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/workspace_files.h"
#include "scanner/rust/file_facts.h"
#include "scanner/rust/manifests.h"
#include "scanner/rust/rust_syntax.h"
#include "scanner/rust/use_declarations.h"

namespace velkor::scanner::rust {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::rust::module_scanner";

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// `path` below `base` with '/' between names, or nothing when it lies
// elsewhere.
std::optional<std::string> relative_text(const fs::path& path, const fs::path& base) {
  std::string rest;
  if (!strip_path_prefix_text(path.native(), base.native(), rest)) return std::nullopt;
  return lossy_utf8(rest);
}

// Equal component by component ("a/b" and "a//b" are one path).
bool same_path(const fs::path& a, const fs::path& b) {
  std::optional<std::string> rest = relative_text(a, b);
  return rest && rest->empty();
}

std::string relative_or_whole(const fs::path& path, const fs::path& base) {
  std::optional<std::string> rest = relative_text(path, base);
  return rest ? *rest : path_text(path);
}

// The block of a finished file: a leaf, or a group with a "mod" child that
// holds the file's own lines and references, then the submodules.
BuildingBlock finish_module(std::string name, std::string path, std::uint64_t lines,
                            std::vector<DependencyReference> references, std::vector<BuildingBlock> submodules,
                            bool is_mod_rs) {
  BuildingBlock block(std::move(name), path, BuildingBlockKind::Module, Language::Rust);
  if (!is_mod_rs && submodules.empty()) {
    block.lines_of_code = lines;
    block.references = std::move(references);
    return block;
  }
  BuildingBlock own("mod", std::move(path), BuildingBlockKind::Module, Language::Rust);
  own.lines_of_code = lines;
  own.references = std::move(references);
  block.children.push_back(std::move(own));
  for (BuildingBlock& submodule : submodules) block.children.push_back(std::move(submodule));
  std::uint64_t total = 0;
  for (const BuildingBlock& child : block.children) total += child.lines_of_code.value_or(0);
  if (total != 0) block.lines_of_code = total;
  return block;
}

// One file of the descent through `mod` items: what is known of it, and
// which of its submodules are still to be looked at.
struct Frame {
  fs::path path;
  std::string key;
  std::string name;
  std::uint64_t lines = 0;
  std::vector<DependencyReference> references;
  bool is_mod_rs = false;
  std::vector<std::string> submodules;
  std::size_t next = 0;
  std::vector<BuildingBlock> children;
};

// The identity of a module file for the circular guard: its device and
// inode, the same by whichever route (link, "..") the file is reached, for
// one stat call; the path itself when the file cannot be examined.
std::string file_key(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return "path:" + path.native();
  return std::to_string(static_cast<std::uint64_t>(info.st_dev)) + ":" +
         std::to_string(static_cast<std::uint64_t>(info.st_ino));
}

// Where the submodule `name` of `frame`'s file is looked for.
// A file at the module root that is the crate root (lib, main) or a mod.rs
// keeps its submodules beside it; any other file in a folder of its own
// name. At the module root the folder beside is tried as well.
std::optional<fs::path> locate_submodule(const Frame& frame, std::string_view name, const fs::path& module_root) {
  fs::path parent = frame.path.parent_path();
  fs::path stem_path = frame.path.stem();
  if (parent.empty() || stem_path.empty() || !is_valid_utf8(stem_path.native())) return std::nullopt;
  std::string stem = stem_path.native();
  bool at_root = same_path(parent, module_root);
  fs::path search;
  if (at_root) {
    search = (stem == "lib" || stem == "main" || stem == "mod") ? parent : parent / stem;
  } else {
    search = stem == "mod" ? parent : parent / stem;
  }
  std::optional<fs::path> file = find_submodule_file(name, search);
  if (!file && at_root) file = find_submodule_file(name, parent);
  return file;
}

// What the re-export index read of the file, if it did.
std::shared_ptr<const RustFileFacts> read_file_facts(const fs::path& file, const CrateScanContext& context) {
  if (!context.read_files) return nullptr;
  auto found = context.read_files->find(file.native());
  return found == context.read_files->end() ? nullptr : found->second;
}

}  // namespace

Result<SourceText> read_rust_source(const fs::path& path, const CrateScanContext& context) {
  return read_source_text(path, context.workspace_root);
}

std::string module_name_from_path(std::string_view path) {
  std::string text = lossy_utf8(path);
  if (text.ends_with(".rs")) text.resize(text.size() - 3);
  if (text.ends_with("/mod")) text.resize(text.size() - 4);
  std::size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string module_path_of_file(std::string_view crate_name, std::string_view relative) {
  std::string text = lossy_utf8(relative);
  bool is_mod_rs = text == "mod.rs" || text.ends_with("/mod.rs");
  if (text.ends_with(".rs")) text.resize(text.size() - 3);
  if (text.ends_with("/mod")) text.resize(text.size() - 4);
  std::string out(crate_name);
  out += "::";
  for (char c : text) {
    if (c == '/') {
      out += "::";
    } else {
      out += c;
    }
  }
  if (is_mod_rs) out += "::mod";
  return out;
}

// The leading "/" lets a tests folder directly below the crate count as
// one; folders above the crate are not part of the text at all.
bool keep_source_file(std::string_view relative, bool include_tests) {
  if (include_tests) return true;
  std::string lower = "/" + std::string(relative);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view name = lower;
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.starts_with("test_") || name.ends_with("_test.rs") || name == "tests.rs") return false;
  return lower.find("/tests/") == std::string::npos && lower.find("\\tests\\") == std::string::npos;
}

std::optional<fs::path> find_source_dir(const fs::path& crate_dir) {
  Result<std::vector<DirectoryEntry>> entries = list_dir_entries(crate_dir);  // sorted by name
  if (!entries.ok()) return std::nullopt;
  for (const DirectoryEntry& entry : *entries) {
    std::string name = entry.file_name().native();
    if (!is_valid_utf8(name) || name.find("src") == std::string::npos) continue;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(entry.path, ec)) && !ec) return entry.path;
  }
  return std::nullopt;
}

// Lines inside a block comment that do not begin with "/*" count: the
// count is by line, not by comment state.
std::uint64_t count_rust_lines(std::string_view text) {
  std::uint64_t count = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = str_trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty() && !line.starts_with("//") && !line.starts_with("/*")) ++count;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return count;
}

std::optional<fs::path> find_submodule_file(std::string_view name, const fs::path& dir) {
  fs::path file = dir / (std::string(name) + ".rs");
  if (path_exists(file)) return file;
  fs::path mod = dir / std::string(name) / "mod.rs";
  if (path_exists(mod)) return mod;
  return std::nullopt;
}

// The descent through `mod` items keeps one frame per file on an explicit
// stack: a frame takes its submodules one at a time, each either a new
// frame on top, a placeholder (a file already on the way down) or nothing;
// a frame whose submodules are done becomes its block and joins its parent.
Result<BuildingBlock> scan_module_file(const fs::path& path, const fs::path& module_root,
                                       const CrateScanContext& context, const std::set<fs::path>& top_level_files,
                                       std::set<std::string>& in_progress) {
  const bool include_tests = context.options && context.options->include_tests;
  std::vector<Frame> stack;

  // Opens the scan of one file: nothing on success (a frame is pushed), a
  // placeholder block for a file already being scanned, or the failure.
  auto open = [&](const fs::path& file) -> std::optional<Result<BuildingBlock>> {
    std::string key = file_key(file);
    std::string relative = relative_or_whole(file, module_root);
    if (in_progress.contains(key)) {
      log::warn(kLogTarget, "Circular module reference detected at " + path_text(file) +
                                ". Returning incomplete module to prevent stack overflow. This module will have no "
                                "dependencies or submodules in the output.");
      return Result<BuildingBlock>(
          BuildingBlock(module_name_from_path(relative), relative, BuildingBlockKind::Module, Language::Rust));
    }
    std::shared_ptr<const RustFileFacts> facts = read_file_facts(file, context);
    if (!facts) {
      Result<SourceText> text = read_rust_source(file, context);
      if (!text.ok()) {
        // Too large, not UTF-8, no regular file, a link out of the root.
        log::warn(kLogTarget, "Skipped Rust file " + text.error());
        return Result<BuildingBlock>(Err(std::move(text).error()));
      }
      facts = rust_file_facts(*text);
    }
    in_progress.insert(key);
    Frame frame;
    frame.path = file;
    frame.key = std::move(key);
    frame.name = module_name_from_path(relative);
    frame.is_mod_rs = file.filename() == "mod.rs";
    frame.lines = facts->lines;
    frame.references = resolve_written_references(facts->references, path_text(file),
                                                  module_path_of_file(context.crate_name, relative), context);
    frame.submodules = facts->submodules;
    stack.push_back(std::move(frame));
    return std::nullopt;
  };

  if (std::optional<Result<BuildingBlock>> first = open(path)) return std::move(*first);
  while (true) {
    Frame& frame = stack.back();
    if (frame.next < frame.submodules.size()) {
      std::string name = frame.submodules[frame.next++];
      std::optional<fs::path> file = locate_submodule(frame, name, module_root);
      if (!file || top_level_files.contains(*file)) continue;
      // Below the module root, as for the top-level files below the crate.
      if (!keep_source_file(relative_or_whole(*file, module_root), include_tests)) continue;
      std::optional<Result<BuildingBlock>> opened = open(*file);
      if (!opened) continue;  // a new frame is on top
      if (opened->ok()) {
        stack.back().children.push_back(std::move(*opened).value());
      } else {
        log::warn(kLogTarget, "Failed to scan submodule at " + path_text(*file));
      }
      continue;
    }
    Frame done = std::move(stack.back());
    stack.pop_back();
    in_progress.erase(done.key);
    BuildingBlock block = finish_module(std::move(done.name), path_text(done.path), done.lines,
                                        std::move(done.references), std::move(done.children), done.is_mod_rs);
    if (stack.empty()) return block;
    stack.back().children.push_back(std::move(block));
  }
}

// With a source directory: its .rs files, then the mod.rs of each
// subdirectory without a file of its own name (foo.rs wins over
// foo/mod.rs). Without one: the target files the manifest names, each once.
CrateFiles list_crate_module_files(const fs::path& crate_dir, const CrateScanContext& context) {
  CrateFiles crate;
  crate.crate_dir = crate_dir;
  const bool include_tests = context.options && context.options->include_tests;
  std::optional<fs::path> source_dir = find_source_dir(crate_dir);
  if (!source_dir) {
    Result<toml::Value> manifest = read_manifest_table(crate_dir / "Cargo.toml", context.workspace_root);
    if (!manifest.ok()) return crate;
    std::vector<fs::path> targets;
    for (std::string_view key : {"lib", "bin", "example", "test", "bench"}) {
      const toml::Value* value = manifest->find(key);
      if (!value) continue;
      std::vector<const toml::Value*> items;
      if (value->is_array()) {
        for (const toml::Value& item : value->array) items.push_back(&item);
      } else {
        items.push_back(value);
      }
      for (const toml::Value* item : items) {
        const toml::Value* target_path = item->find("path");
        if (!target_path || target_path->kind != toml::Kind::String) continue;
        const std::string& written = target_path->string;
        fs::path file = crate_dir / written;
        // A path that leads out of the workspace, written so or through a
        // link, is refused before the file is opened; one that leads
        // nowhere is passed over.
        if (context.workspace_root) {
          std::error_code ec;
          const fs::path resolved = fs::canonical(file, ec);
          if (ec) continue;
          if (!context.workspace_root->contains(resolved)) {
            log::warn(kLogTarget, "Skipping target path outside the workspace root: " + lossy_utf8(written));
            continue;
          }
        }
        if (!is_regular(file)) continue;
        bool listed = false;
        for (const fs::path& known : targets) listed = listed || same_path(known, file);
        if (!listed) targets.push_back(std::move(file));
      }
    }
    for (fs::path& file : targets) {
      if (!keep_source_file(relative_or_whole(file, crate_dir), include_tests)) continue;
      fs::path root = file.has_parent_path() ? file.parent_path() : crate_dir;
      std::string name = module_name_from_path(path_text(file));
      crate.files.push_back(ModuleFile{std::move(file), std::move(name), std::move(root)});
    }
  } else {
    Result<std::vector<DirectoryEntry>> entries = list_dir_entries(*source_dir);  // sorted by name
    if (entries.ok()) {
      std::set<std::string> names_with_file;
      for (const DirectoryEntry& entry : *entries) {
        if (file_extension(entry.file_name().native()) != "rs" || !is_regular(entry.path)) continue;
        if (!keep_source_file(relative_or_whole(entry.path, crate_dir), include_tests)) continue;
        std::string name = module_name_from_path(relative_or_whole(entry.path, *source_dir));
        if (is_dir(*source_dir / name)) names_with_file.insert(name);
        crate.files.push_back(ModuleFile{entry.path, std::move(name), *source_dir});
      }
      for (const DirectoryEntry& entry : *entries) {
        if (!is_dir(entry.path)) continue;
        std::string name = entry.file_name().native();
        if (!is_valid_utf8(name)) name.clear();
        if (names_with_file.contains(name)) continue;
        fs::path mod = entry.path / "mod.rs";
        if (!is_regular(mod) || !keep_source_file(relative_or_whole(mod, crate_dir), include_tests)) continue;
        crate.files.push_back(ModuleFile{std::move(mod), std::move(name), *source_dir});
      }
    }
  }
  for (const ModuleFile& file : crate.files) crate.top_level_files.insert(file.path);
  return crate;
}

namespace {

struct TargetTaskContext {
  const CrateScanContext* context;
  const CrateFiles* crate;
};

// One top-level file becomes its module tree; a file that cannot be
// scanned gives nothing.
std::optional<BuildingBlock> rust_target_task(const TargetTaskContext& task, const ModuleFile& file) {
  std::set<std::string> in_progress;
  Result<BuildingBlock> block =
      scan_module_file(file.path, file.module_root, *task.context, task.crate->top_level_files, in_progress);
  if (!block.ok()) return std::nullopt;
  return std::move(block).value();
}

}  // namespace

// The top-level files are scanned on the pool, one task each; their blocks
// join the crate in list order.
void scan_crate_modules(BuildingBlock& crate, const CrateScanContext& context) {
  if (crate.path.empty()) return;
  CrateFiles files = list_crate_module_files(fs::path(crate.path), context);
  std::vector<BuildingBlock> blocks =
      map_entries_in_parallel(files.files, TargetTaskContext{&context, &files}, rust_target_task);
  std::uint64_t total = 0;
  for (BuildingBlock& block : blocks) {
    total += block.lines_of_code.value_or(0);
    crate.children.push_back(std::move(block));
  }
  if (total != 0) crate.lines_of_code = total;
}

}  // namespace velkor::scanner::rust
