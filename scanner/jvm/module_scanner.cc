#include "scanner/jvm/module_scanner.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "files/workspace_file.h"
#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/entry_tasks.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/sort_orders.h"
#include "scanner/jvm/import_resolution.h"
#include "scanner/jvm/java_source.h"
#include "scanner/jvm/kotlin_source.h"

namespace velkor::scanner::jvm {
namespace fs = std::filesystem;
namespace {

constexpr BuildingBlockKind kPackageKind = BuildingBlockKind::Package;       // 1
constexpr BuildingBlockKind kTestGroupKind = BuildingBlockKind::Directory;   // 3
constexpr BuildingBlockKind kKotlinModuleKind = BuildingBlockKind::File;     // 5

enum class SourceSet { kMain, kTest, kAndroidTest };

struct SourceFile {
  std::size_t project = 0;
  SourceSet set = SourceSet::kMain;
  fs::path path;
};

// What one file was read for; `file` indexes the scan's file list.
struct ParsedSource {
  std::size_t file = 0;
  std::string package_name;
  std::set<std::string> imports;
  std::uint64_t lines = 0;
};

struct ScanContext {
  Language language = Language::Java;
  const fs::path* root = nullptr;
  const ScanOptions* options = nullptr;
  files::WorkspaceRoot* workspace = nullptr;
};

const char* log_target(Language language) {
  return language == Language::Kotlin ? "velkor_scanner::kotlin::module_scanner"
                                      : "velkor_scanner::java::module_scanner";
}

// The source files below one folder with the given extension, in walk order
// (names sorted, depth first). Skipped names count below the folder, ignore
// paths below the workspace root; a folder that cannot be listed is skipped
// with a warning.
std::vector<fs::path> list_source_files(const fs::path& folder, std::string_view extension, const ScanContext& context) {
  std::optional<std::vector<std::string>> ignore = context.options->ignore_paths;
  const fs::path& root = *context.root;
  WalkFilter filter = [folder, &root, ignore](const WalkEntry& entry) {
    return !is_ignored_path(entry.path, folder, std::nullopt) &&
           !matches_ignore_path_below_root(entry.path, root, ignore);
  };
  std::vector<fs::path> files;
  DirectoryWalker walker(folder, std::nullopt, std::move(filter));
  while (std::optional<WalkItem> item = walker.next()) {
    if (const WalkError* error = std::get_if<WalkError>(&*item)) {
      log::warn(log_target(context.language), "Skipping unreadable folder " + error->message());
      continue;
    }
    const WalkEntry& entry = std::get<WalkEntry>(*item);
    if (entry.is_dir || file_extension(entry.path.filename().native()) != extension) continue;
    if (!is_regular_file_followed(entry.path)) continue;
    files.push_back(entry.path);
  }
  return files;
}

// The first of `candidates` below `dir` that is a directory.
std::optional<fs::path> first_directory(const fs::path& dir, std::initializer_list<const char*> candidates) {
  for (const char* candidate : candidates) {
    if (is_directory_followed(dir / candidate)) return dir / candidate;
  }
  return std::nullopt;
}

// One project's source files, main first; a file reached from two folders
// (tests below a main folder "src") is listed once, under the first.
std::vector<SourceFile> list_project_files(std::size_t index, const fs::path& dir, const ScanContext& context) {
  std::vector<SourceFile> files;
  std::unordered_set<std::string> seen;
  auto add_folder = [&](const std::optional<fs::path>& folder, SourceSet set, std::string_view extension) {
    if (!folder) return;
    for (fs::path& path : list_source_files(*folder, extension, context)) {
      if (seen.insert(path.native()).second) files.push_back(SourceFile{index, set, std::move(path)});
    }
  };
  const bool tests = context.options->include_tests;
  if (context.language == Language::Java) {
    add_folder(first_directory(dir, {"src/main/java", "src"}), SourceSet::kMain, "java");
    if (tests) add_folder(first_directory(dir, {"src/test/java"}), SourceSet::kTest, "java");
  } else {
    add_folder(first_directory(dir, {"src/main/kotlin", "src/main/java", "src"}), SourceSet::kMain, "kt");
    if (tests) {
      add_folder(first_directory(dir, {"src/test/kotlin"}), SourceSet::kTest, "kt");
      add_folder(first_directory(dir, {"src/test/java"}), SourceSet::kTest, "kt");
      add_folder(first_directory(dir, {"src/androidTest/kotlin"}), SourceSet::kAndroidTest, "kt");
      add_folder(first_directory(dir, {"src/androidTest/java"}), SourceSet::kAndroidTest, "kt");
    }
  }
  return files;
}

std::optional<ParsedSource> parse_file(const ScanContext& context, const SourceFile& file, std::size_t index) {
  Result<std::string, files::ReadError> read =
      files::read_workspace_file(file.path, context.workspace, files::kSourceSizeCap);
  if (!read.ok() || !is_valid_utf8(read.value())) return std::nullopt;
  const std::string& text = read.value();
  ParsedSource parsed;
  parsed.file = index;
  if (context.language == Language::Java) {
    JavaFileInfo info = parse_java_source(text);
    parsed.package_name = std::move(info.package_name);
    parsed.imports = std::move(info.imports);
    parsed.lines = count_java_code_lines(text);
  } else {
    std::optional<KotlinFileInfo> info = parse_kotlin_source(text);
    parsed.package_name = info ? std::move(info->package_name) : std::string(kDefaultPackage);
    if (info) parsed.imports = std::move(info->imports);
    parsed.lines = count_kotlin_code_lines(text);
  }
  return parsed;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// The references of one file's imports, in import order.
std::vector<DependencyReference> import_references(const ParsedSource& parsed, const ImportTables& tables,
                                                   Language language) {
  std::vector<DependencyReference> references;
  for (const std::string& import : parsed.imports) {
    bool platform = language == Language::Java ? is_java_platform_import(import) : is_kotlin_platform_import(import);
    if (platform) continue;
    if (std::optional<DependencyReference> reference = resolve_jvm_import(import, tables)) {
      references.push_back(std::move(*reference));
    }
  }
  return references;
}

// Line counts bottom-up: a block with children counts its own (0 without
// one) plus theirs. Explicit stack: package nesting is the input's choice.
void roll_up_line_counts(std::vector<BuildingBlock>& blocks) {
  struct Step {
    BuildingBlock* block;
    bool children_done;
  };
  std::vector<Step> stack;
  for (BuildingBlock& block : blocks) stack.push_back({&block, false});
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    BuildingBlock& block = *step.block;
    if (block.children.empty()) continue;
    if (!step.children_done) {
      stack.push_back({&block, true});
      for (BuildingBlock& child : block.children) stack.push_back({&child, false});
      continue;
    }
    std::uint64_t total = block.lines_of_code.value_or(0);
    for (const BuildingBlock& child : block.children) total += child.lines_of_code.value_or(0);
    block.lines_of_code = total;
  }
}

std::uint64_t sum_line_counts(const std::vector<BuildingBlock>& blocks) {
  std::uint64_t total = 0;
  for (const BuildingBlock& block : blocks) total += block.lines_of_code.value_or(0);
  return total;
}

// Appends one reference per project the tree's files point at (depth first,
// a block's references before its children's), unless the project already
// refers to it; the project itself and external references add nothing.
void add_project_references(BuildingBlock& project) {
  std::unordered_set<std::string> present;
  for (const DependencyReference& reference : project.references) present.insert(reference.target);
  std::vector<const BuildingBlock*> stack;
  for (auto it = project.children.rbegin(); it != project.children.rend(); ++it) stack.push_back(&*it);
  std::vector<std::string> targets;
  while (!stack.empty()) {
    const BuildingBlock* block = stack.back();
    stack.pop_back();
    for (const DependencyReference& reference : block->references) {
      if (reference.target.empty() || reference.target == project.name) continue;
      if (present.insert(reference.target).second) targets.push_back(reference.target);
    }
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.push_back(&*it);
  }
  for (std::string& target : targets) project.references.push_back(DependencyReference::plain(target, target));
}

// Every block below the list gets its parent's path and its name joined by
// "/".
void set_block_paths_below(std::vector<BuildingBlock>& children, const std::string& parent_path) {
  std::vector<std::pair<BuildingBlock*, const std::string*>> stack;
  for (BuildingBlock& child : children) stack.push_back({&child, &parent_path});
  while (!stack.empty()) {
    auto [block, parent] = stack.back();
    stack.pop_back();
    block->path = parent->empty() ? block->name : *parent + "/" + block->name;
    for (BuildingBlock& child : block->children) stack.push_back({&child, &block->path});
  }
}

// ---------------------------------------------------------------------------
// Java

// The package blocks of one segment path below `children`, created where
// missing; returns the innermost one.
BuildingBlock& java_package_block(std::vector<BuildingBlock>& children, const std::vector<std::string_view>& segments,
                                  std::size_t from, std::string parent_path) {
  std::vector<BuildingBlock>* level = &children;
  BuildingBlock* block = nullptr;
  for (std::size_t i = from; i < segments.size(); ++i) {
    std::string name(segments[i]);
    std::string path = parent_path + "/" + name;
    auto found = std::find_if(level->begin(), level->end(), [&](const BuildingBlock& b) { return b.name == name; });
    if (found == level->end()) {
      level->emplace_back(std::move(name), path, kPackageKind, Language::Java);
      found = level->end() - 1;
    }
    block = &*found;
    parent_path = block->path;
    level = &block->children;
  }
  return *block;
}

BuildingBlock build_java_project(BuildingBlock project, const fs::path& dir, std::vector<const ParsedSource*> sources,
                                 const std::vector<SourceFile>& files, const ImportTables& tables) {
  std::map<std::string, std::vector<BuildingBlock>> groups;
  for (const ParsedSource* source : sources) {
    BuildingBlock file(file_stem_or_unknown(files[source->file].path), std::string(), kSourceFileKind,
                       Language::Java);
    file.path = file.name;
    file.lines_of_code = source->lines;
    file.references = import_references(*source, tables, Language::Java);
    groups[source->package_name].push_back(std::move(file));
  }
  std::error_code ec;
  std::string source_root = fs::exists(dir / "src/main/java", ec) ? "src/main/java"
                            : fs::exists(dir / "src", ec)         ? "src"
                                                                  : "src/main/java";
  std::map<std::string, BuildingBlock> top_level;
  for (auto& [package_name, blocks] : groups) {
    std::vector<std::string_view> segments = split_dots(package_name);
    sort_blocks_by_name(blocks);
    std::string first(segments.front());
    auto [it, inserted] = top_level.try_emplace(first);
    if (inserted) it->second = BuildingBlock(first, source_root + "/" + first, kPackageKind, Language::Java);
    BuildingBlock& target =
        segments.size() == 1 ? it->second : java_package_block(it->second.children, segments, 1, it->second.path);
    for (BuildingBlock& block : blocks) target.children.push_back(std::move(block));
  }
  std::vector<BuildingBlock> packages;
  for (auto& [name, block] : top_level) packages.push_back(std::move(block));
  sort_blocks_by_name(packages);
  roll_up_line_counts(packages);
  project.lines_of_code = sum_line_counts(packages);
  project.children = std::move(packages);
  add_project_references(project);
  for (BuildingBlock& child : project.children) {
    if (child.path.empty()) {
      child.path = project.path;
    } else if (!project.path.empty() && !path_starts_with_components(child.path, project.path)) {
      child.path = project.path + "/" + child.path;
    }
    set_block_paths_below(child.children, child.path);
  }
  return project;
}

// ---------------------------------------------------------------------------
// Kotlin

// The package trees of one set of files: segment blocks (kind 1, path the
// segments joined by "::") reused by name, modules at the package's last
// segment.
void build_kotlin_modules(const std::vector<const ParsedSource*>& sources, const std::vector<SourceFile>& files,
                          const ImportTables& tables, std::vector<BuildingBlock>& target) {
  std::map<std::string, std::vector<const ParsedSource*>> groups;
  for (const ParsedSource* source : sources) groups[source->package_name].push_back(source);
  for (const auto& [package_name, members] : groups) {
    std::vector<std::string_view> segments = split_dots(package_name);
    std::vector<BuildingBlock>* level = &target;
    std::string path;
    BuildingBlock* block = nullptr;
    for (std::string_view segment : segments) {
      if (!path.empty()) path += "::";
      path += segment;
      auto found = std::find_if(level->begin(), level->end(), [&](const BuildingBlock& b) { return b.name == segment; });
      if (found == level->end()) {
        BuildingBlock created(std::string(segment), path, kPackageKind, Language::Kotlin);
        created.lines_of_code = 0;
        level->push_back(std::move(created));
        found = level->end() - 1;
      }
      block = &*found;
      level = &block->children;
    }
    std::string module_dir;
    for (std::string_view segment : segments) {
      module_dir += segment;
      module_dir += '/';
    }
    for (const ParsedSource* source : members) {
      BuildingBlock module(file_stem_or_unknown(files[source->file].path), std::string(), kKotlinModuleKind,
                           Language::Kotlin);
      module.path = module_dir + module.name;
      module.lines_of_code = source->lines;
      module.references = import_references(*source, tables, Language::Kotlin);
      block->children.push_back(std::move(module));
    }
    block->lines_of_code = 0;
  }
  roll_up_line_counts(target);
}

// Every path below the project begins with the project's path: "a::b"
// becomes "<project>/a/b"; an empty path becomes the project's. A root
// project (empty path) adds no leading "/".
void prefix_block_paths(std::vector<BuildingBlock>& blocks, const std::string& project_path) {
  std::vector<BuildingBlock*> stack;
  for (BuildingBlock& block : blocks) stack.push_back(&block);
  while (!stack.empty()) {
    BuildingBlock* block = stack.back();
    stack.pop_back();
    if (block->path.empty()) {
      block->path = project_path;
    } else {
      std::string rest;
      for (std::size_t i = 0; i < block->path.size(); ++i) {
        if (block->path.compare(i, 2, "::") == 0) {
          rest += '/';
          ++i;
        } else {
          rest += block->path[i];
        }
      }
      block->path = project_path.empty() ? rest : project_path + "/" + rest;
    }
    for (BuildingBlock& child : block->children) stack.push_back(&child);
  }
}

BuildingBlock build_kotlin_project(BuildingBlock project, const std::vector<const ParsedSource*>& sources,
                                   const std::vector<SourceFile>& files, const ImportTables& tables) {
  std::vector<const ParsedSource*> by_set[3];
  for (const ParsedSource* source : sources) by_set[static_cast<int>(files[source->file].set)].push_back(source);
  build_kotlin_modules(by_set[0], files, tables, project.children);
  const std::pair<SourceSet, const char*> groups[] = {{SourceSet::kTest, "test"},
                                                      {SourceSet::kAndroidTest, "androidTest"}};
  for (const auto& [set, name] : groups) {
    const std::vector<const ParsedSource*>& members = by_set[static_cast<int>(set)];
    if (members.empty()) continue;
    BuildingBlock group(name, name, kTestGroupKind, Language::Kotlin);
    build_kotlin_modules(members, files, tables, group.children);
    group.lines_of_code = sum_line_counts(group.children);
    project.children.push_back(std::move(group));
  }
  project.lines_of_code = sum_line_counts(project.children);
  add_project_references(project);
  prefix_block_paths(project.children, project.path);
  return project;
}

// ---------------------------------------------------------------------------

std::vector<BuildingBlock> scan_projects(std::vector<DiscoveredProject> projects, const fs::path& root,
                                         const ScanOptions& options, Language language) {
  files::WorkspaceRoot workspace(root);
  ScanContext context{language, &root, &options, &workspace};

  // Source files of every project, listed on the pool project by project.
  std::vector<std::size_t> indices(projects.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  std::vector<std::vector<SourceFile>> listed = map_entries_in_parallel(
      indices, context, [&](const ScanContext& ctx, const std::size_t& i) -> std::optional<std::vector<SourceFile>> {
        return list_project_files(i, projects[i].dir, ctx);
      });
  std::vector<SourceFile> files;
  for (std::vector<SourceFile>& list : listed) {
    for (SourceFile& file : list) files.push_back(std::move(file));
  }

  // Every file read and parsed once, all projects at a time.
  std::vector<std::size_t> file_indices(files.size());
  for (std::size_t i = 0; i < file_indices.size(); ++i) file_indices[i] = i;
  std::vector<ParsedSource> parsed = map_entries_in_parallel(
      file_indices, context,
      [&](const ScanContext& ctx, const std::size_t& i) { return parse_file(ctx, files[i], i); });

  // Declared packages of the main sources, claimed in discovery order.
  ImportTables tables;
  for (const DiscoveredProject& project : projects) tables.project_names.push_back(project.block.name);
  std::vector<std::vector<const ParsedSource*>> by_project(projects.size());
  for (const ParsedSource& source : parsed) by_project[files[source.file].project].push_back(&source);
  for (std::size_t i = 0; i < projects.size(); ++i) {
    for (const ParsedSource* source : by_project[i]) {
      if (files[source->file].set != SourceSet::kMain || source->package_name == kDefaultPackage) continue;
      tables.claim(source->package_name, projects[i].block.name);
    }
  }
  std::unordered_set<std::string> names(tables.project_names.begin(), tables.project_names.end());
  std::unordered_set<std::string> external;
  for (const DiscoveredProject& project : projects) {
    for (const DependencyReference& reference : project.block.references) {
      if (!names.contains(reference.target) && external.insert(reference.target).second) {
        tables.external_names.push_back(reference.target);
      }
    }
  }

  // Each project's tree, assembled on the pool; tables are read-only now.
  return map_entries_in_parallel(
      indices, context, [&](const ScanContext& ctx, const std::size_t& i) -> std::optional<BuildingBlock> {
        if (ctx.language == Language::Java) {
          return build_java_project(projects[i].block, projects[i].dir, by_project[i], files, tables);
        }
        return build_kotlin_project(projects[i].block, by_project[i], files, tables);
      });
}

}  // namespace

bool path_starts_with_components(std::string_view path, std::string_view prefix) {
  std::string rest;
  return strip_path_prefix_text(path, prefix, rest);
}

std::vector<BuildingBlock> scan_java_projects(std::vector<DiscoveredProject> projects, const fs::path& root,
                                              const ScanOptions& options) {
  return scan_projects(std::move(projects), root, options, Language::Java);
}

std::vector<BuildingBlock> scan_kotlin_projects(std::vector<DiscoveredProject> projects, const fs::path& root,
                                                const ScanOptions& options) {
  return scan_projects(std::move(projects), root, options, Language::Kotlin);
}

}  // namespace velkor::scanner::jvm
