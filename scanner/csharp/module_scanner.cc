#include "scanner/csharp/module_scanner.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "files/workspace_file.h"
#include "model/log.h"
#include "model/text_split.h"
#include "model/unicode_text.h"
#include "scanner/common/content_cache.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/entry_tasks.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/workspace_files.h"
#include "scanner/csharp/source_file.h"
#include "scanner/csharp/source_walk.h"

namespace velkor::scanner::csharp {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::csharp::module_scanner";

bool is_generated_file(std::string_view name) {
  return name.ends_with(".g.cs") || name.ends_with(".Designer.cs") || name.ends_with(".AssemblyInfo.cs");
}


// What a file's text alone gives; kept per text for the life of the
// process, so an unchanged file is not parsed again.
struct ParsedText {
  CSharpSource source;
  std::uint64_t lines = 0;
};
constexpr std::size_t kParsedSourceBudget = std::size_t{128} << 20;

ContentCache<ParsedText>& parsed_sources() {
  static ContentCache<ParsedText> cache(kParsedSourceBudget);
  return cache;
}

std::size_t parsed_text_size(const ParsedText& parsed) {
  std::size_t size = sizeof(ParsedText) + parsed.source.namespace_name.capacity() +
                     parsed.source.declared_namespaces.capacity() * sizeof(std::string);
  for (const std::string& name : parsed.source.declared_namespaces) size += name.capacity();
  // A set node holds its string and about four pointers.
  for (const std::string& name : parsed.source.usings) size += name.capacity() + sizeof(std::string) + 32;
  return size;
}

// One source file read and parsed, before its usings are resolved.
struct ParsedFile {
  std::size_t project = 0;
  std::string name;
  std::shared_ptr<const ParsedText> text;
  fs::path path;
};

struct FileItem {
  std::size_t project;
  fs::path path;
};

// Whether `prefix` is `path` or one of its leading folders, name by name:
// "src" is a prefix of "src/Api", "s" is not.
bool is_component_prefix(std::string_view prefix, std::string_view path) {
  std::vector<PathComponent> a = split_path_components(prefix);
  std::vector<PathComponent> b = split_path_components(path);
  if (a.size() > b.size()) return false;
  return std::equal(a.begin(), a.end(), b.begin());
}

// One segment of a namespace as a block of its own.
BuildingBlock namespace_block(std::string segment, std::string path) {
  return BuildingBlock(std::move(segment), std::move(path), BuildingBlockKind::Package, Language::CSharp);
}

// Finds or makes the namespace blocks of `segments` below `blocks` and
// appends the files to the deepest one. Iterative: a namespace may have
// any number of segments.
void insert_namespace_path(std::vector<BuildingBlock>& blocks, const std::vector<std::string>& segments,
                           std::size_t from, std::vector<BuildingBlock> files, std::string parent_path) {
  std::vector<BuildingBlock>* level = &blocks;
  for (std::size_t i = from; i < segments.size(); ++i) {
    const std::string& segment = segments[i];
    parent_path += "/" + segment;
    auto it = std::find_if(level->begin(), level->end(), [&](const BuildingBlock& b) {
      return b.name == segment && b.kind == BuildingBlockKind::Package;
    });
    if (it == level->end()) {
      level->push_back(namespace_block(segment, parent_path));
      it = level->end() - 1;
    }
    level = &it->children;
  }
  for (BuildingBlock& file : files) level->push_back(std::move(file));
}

// Every block's count becomes the total of everything below it.
std::uint64_t sum_line_counts(BuildingBlock& top) {
  // Post-order with an explicit stack.
  std::vector<std::pair<BuildingBlock*, bool>> stack = {{&top, false}};
  while (!stack.empty()) {
    auto [block, done] = stack.back();
    stack.pop_back();
    if (!done) {
      stack.emplace_back(block, true);
      for (BuildingBlock& child : block->children) stack.emplace_back(&child, false);
      continue;
    }
    std::uint64_t total = block->lines_of_code.value_or(0);
    for (const BuildingBlock& child : block->children) total += child.lines_of_code.value_or(0);
    block->lines_of_code = total;
  }
  return top.lines_of_code.value_or(0);
}

// Every block below a parent gets the parent's path and its own name; an
// explicit stack, since namespaces nest as deep as a file declares.
void set_block_paths(std::vector<BuildingBlock>& blocks, const std::string& parent) {
  std::vector<std::pair<BuildingBlock*, std::string>> stack;
  for (BuildingBlock& block : blocks) stack.emplace_back(&block, parent);
  while (!stack.empty()) {
    auto [block, path] = std::move(stack.back());
    stack.pop_back();
    block->path = path + "/" + block->name;
    for (BuildingBlock& child : block->children) stack.emplace_back(&child, block->path);
  }
}

// The other projects a tree's files use, each once, in pre-order.
void collect_package_references(const BuildingBlock& top, const std::string& own,
                                std::vector<DependencyReference>& out, std::set<std::string>& seen) {
  std::vector<const BuildingBlock*> stack = {&top};
  while (!stack.empty()) {
    const BuildingBlock* block = stack.back();
    stack.pop_back();
    for (const DependencyReference& reference : block->references) {
      const bool fresh = seen.insert(reference.target + "::" + reference.symbol).second;
      if (!reference.target.empty() && reference.target != own && fresh) {
        out.push_back(DependencyReference::plain(reference.target, reference.target));
      }
    }
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.push_back(&*it);
  }
}

// One project's tree: its files by namespace, the line totals, the other
// projects its files use, and the block paths below the project's folder.
void build_project(BuildingBlock& project, std::vector<ParsedFile*> files, const NamespaceOwners& owners,
                   bool keep_external) {
  // Files grouped by namespace, in namespace order; each group by name.
  std::map<std::string, std::vector<BuildingBlock>> groups;
  for (ParsedFile* file : files) {
    BuildingBlock block(file->name, file->name, BuildingBlockKind::SourceFile, Language::CSharp);
    block.source_file = file->path.native();
    block.lines_of_code = file->text->lines;
    block.references = csharp_using_references(file->text->source.usings, owners, keep_external);
    groups[file->text->source.namespace_name].push_back(std::move(block));
  }
  std::map<std::string, BuildingBlock> tops;
  for (auto& [namespace_name, blocks] : groups) {
    sort_blocks_by_name(blocks);
    std::vector<std::string> segments;
    for (std::string_view segment : collect_split_segments(namespace_name, ".")) segments.emplace_back(segment);
    auto [it, inserted] = tops.try_emplace(segments.front(), namespace_block(segments.front(), segments.front()));
    if (segments.size() == 1) {
      for (BuildingBlock& block : blocks) it->second.children.push_back(std::move(block));
    } else {
      insert_namespace_path(it->second.children, segments, 1, std::move(blocks), segments.front());
    }
  }
  std::vector<BuildingBlock> children;
  for (auto& [name, block] : tops) children.push_back(std::move(block));
  sort_blocks_by_name(children);

  // A project with no files has 0 lines, not an absent count.
  std::uint64_t lines = 0;
  for (BuildingBlock& top : children) lines += sum_line_counts(top);
  project.lines_of_code = lines;

  std::vector<DependencyReference> gathered;
  std::set<std::string> seen;
  for (const BuildingBlock& top : children) collect_package_references(top, project.name, gathered, seen);
  for (DependencyReference& reference : gathered) {
    const bool present = std::any_of(project.references.begin(), project.references.end(),
                                     [&](const DependencyReference& r) { return r.target == reference.target; });
    if (!present) project.references.push_back(std::move(reference));
  }

  // A top-level namespace lies below the project's folder unless its name
  // already begins with that folder, name by name.
  for (BuildingBlock& top : children) {
    if (top.path.empty()) {
      top.path = project.path;
    } else if (!project.path.empty() && !is_component_prefix(project.path, top.path)) {
      top.path = project.path + "/" + top.path;
    }
    set_block_paths(top.children, top.path);
  }
  project.children = std::move(children);
}

}  // namespace

void forget_parsed_csharp_sources() { parsed_sources().clear(); }

std::vector<fs::path> collect_csharp_files(const fs::path& project_dir, const fs::path& root,
                                           const ScanOptions& options) {
  std::vector<fs::path> out;
  DirectoryWalker walker(project_dir, std::nullopt, walk_csharp_sources_not_ignored(project_dir, root, &options));
  while (std::optional<WalkItem> item = walker.next()) {
    const WalkEntry* entry = std::get_if<WalkEntry>(&*item);
    if (entry == nullptr || entry->is_dir) continue;  // walk errors are passed over
    std::string name = entry->file_name().native();
    // A link or special file is left to the reader, which refuses it by name.
    if (file_extension(name) != "cs" || is_generated_file(name)) continue;
    out.push_back(entry->path);
  }
  return out;
}

std::vector<BuildingBlock> scan_csharp_packages(std::vector<BuildingBlock> projects, const fs::path& root,
                                                const ScanOptions& options) {
  const files::WorkspaceRoot workspace_root(root);
  // Projects are keyed by their folder: two projects of one name keep
  // their own trees.
  std::vector<std::size_t> indices(projects.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  using Files = std::vector<fs::path>;
  std::vector<Files> listed = map_entries_in_parallel(
      indices, projects, [&](const std::vector<BuildingBlock>& all, std::size_t i) -> std::optional<Files> {
        return collect_csharp_files(all[i].path.empty() ? root : root / all[i].path, root, options);
      });
  std::vector<FileItem> items;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    for (fs::path& file : listed[i]) items.push_back(FileItem{i, std::move(file)});
  }

  // Every file is read and parsed once, on the pool.
  std::vector<ParsedFile> parsed = map_entries_in_parallel(
      items, workspace_root, [](const files::WorkspaceRoot& wr, const FileItem& item) -> std::optional<ParsedFile> {
        Result<SourceText> text = read_source_text(item.path, &wr);
        if (!text.ok()) {
          log::warn(kLogTarget, "Skipped C# file " + text.error());
          return std::nullopt;
        }
        std::shared_ptr<const ParsedText> parsed = parsed_sources().get(
            "cs", text.value(),
            [&] { return ParsedText{parse_csharp_source(text.value()), count_csharp_lines(text.value())}; },
            parsed_text_size);
        return ParsedFile{item.project, file_stem_or_unknown(item.path), std::move(parsed), item.path};
      });

  // The namespaces each project declares, owned by the first project (in
  // project order) that declares them.
  NamespaceOwners owners;
  std::vector<std::vector<ParsedFile*>> by_project(projects.size());
  for (ParsedFile& file : parsed) {
    add_namespace_owners(file.text->source.declared_namespaces, projects[file.project].name, owners);
    by_project[file.project].push_back(&file);
  }

  Status<std::string> filled = fill_packages_in_parallel(
      projects, owners, [&](const NamespaceOwners& shared, BuildingBlock& project) -> Status<std::string> {
        const std::size_t index = static_cast<std::size_t>(&project - projects.data());
        build_project(project, by_project[index], shared, options.include_external);
        return Ok();
      });
  (void)filled;  // the step never fails
  return projects;
}

}  // namespace velkor::scanner::csharp
