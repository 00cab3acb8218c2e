#include "scanner/jvm/module_scanner.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "files/workspace_file.h"
#include "model/escaping.h"
#include "model/log.h"
#include "model/text_split.h"
#include "model/unicode_text.h"
#include "scanner/common/content_cache.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/entry_tasks.h"
#include "scanner/common/module_tree.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/workspace_files.h"
#include "scanner/jvm/import_resolution.h"
#include "scanner/jvm/java_source.h"
#include "scanner/jvm/kotlin_source.h"
#include "scanner/jvm/source_head.h"

namespace velkor::scanner::jvm {
namespace fs = std::filesystem;
namespace {

constexpr BuildingBlockKind kPackageKind = BuildingBlockKind::Package;       // 1
constexpr BuildingBlockKind kTestGroupKind = BuildingBlockKind::Directory;   // 3
constexpr BuildingBlockKind kKotlinModuleKind = BuildingBlockKind::File;     // 5

// Which folder a file was listed from: main sources declare packages and
// form the main trees; Java tests join them, Kotlin tests form groups.
enum class SourceSet { kMain, kTest, kAndroidTest };

// What one file was read for.
struct ParsedSource {
  std::string package_name;
  std::set<std::string> imports;
  std::uint64_t lines = 0;
};

struct SourceFile {
  std::size_t project = 0;
  SourceSet set = SourceSet::kMain;
  Language language = Language::Java;
  fs::path path;
  // The value kept for the file's text, shared with the cache: a scan
  // copies no import sets.
  std::shared_ptr<const ParsedSource> parsed;
};

// Read-only during the passes; the pointers outlive the scan.
struct ScanContext {
  JvmSources sources = JvmSources::kJava;
  const fs::path* root = nullptr;
  const ScanOptions* options = nullptr;
  const files::WorkspaceRoot* workspace = nullptr;
};

// What a source's text alone gives, from its head when that is enough
// (source_head.h); kept per text for the life of the process.
ParsedSource parse_text(std::string_view text, bool java) {
  ParsedSource parsed;
  if (java) {
    std::optional<JavaFileInfo> head = read_java_head(text);
    JavaFileInfo info = head ? std::move(*head) : parse_java_source(text);
    parsed.package_name = std::move(info.package_name);
    parsed.imports = std::move(info.imports);
    parsed.lines = count_java_code_lines(text);
  } else {
    std::optional<KotlinFileInfo> info = read_kotlin_head(text);
    if (!info) info = parse_kotlin_source(text);
    parsed.package_name = info ? std::move(info->package_name) : std::string(kDefaultPackage);
    if (info) parsed.imports = std::move(info->imports);
    parsed.lines = count_kotlin_code_lines(text);
  }
  return parsed;
}

// What the process keeps of Java and Kotlin texts it has read, at most this
// much.
constexpr std::size_t kParsedSourceBudget = std::size_t{128} << 20;

ContentCache<ParsedSource>& parsed_sources() {
  static ContentCache<ParsedSource> cache(kParsedSourceBudget);
  return cache;
}

std::size_t parsed_size(const ParsedSource& parsed) {
  // A set node holds its string and about four pointers.
  std::size_t size = sizeof(ParsedSource) + parsed.package_name.capacity();
  for (const std::string& name : parsed.imports) size += name.capacity() + sizeof(std::string) + 32;
  return size;
}

const char* log_target(JvmSources sources) {
  switch (sources) {
    case JvmSources::kKotlin: return "velkor_scanner::kotlin::module_scanner";
    case JvmSources::kBoth: return "velkor_scanner::jvm::module_scanner";
    case JvmSources::kJava: break;
  }
  return "velkor_scanner::java::module_scanner";
}

// A source that cannot be read (too large, not UTF-8, a link out of the
// workspace) is left out after a warning; one that does not parse keeps its
// line count in the package "default".
std::shared_ptr<const ParsedSource> parse_file(const ScanContext& context, const fs::path& file, Language language) {
  Result<SourceText> read = read_source_text(file, context.workspace);
  if (!read.ok()) {
    log::warn(log_target(context.sources), "Skipping source file " + read.error());
    return nullptr;
  }
  const std::string& text = read.value();
  const bool java = language == Language::Java;
  return parsed_sources().get(java ? "java" : "kt", read.value(), [&] { return parse_text(text, java); },
                              parsed_size);
}

// The last name of a listed entry's path, as its filename() but without
// splitting the path into components.
std::string_view entry_name(const fs::path& entry) {
  std::string_view path = entry.native();
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Which of the two languages' files a walk lists.
struct WalkedLanguages {
  bool java = false;
  bool kotlin = false;
};

// The walk of one source folder: the files with the extension of a listed
// language (.java, .kt), links followed only inside the workspace and every
// folder entered once. Skipped names count below the folder, ignore paths
// below the workspace root. Files are only listed here; they are read and
// parsed afterwards, all files of the scan in one go. The folders that
// cannot be listed are collected in `skipped` ("<dir>: <error>").
class SourceFolderPolicy final : public ModuleTreePolicy {
 public:
  SourceFolderPolicy(const ScanContext& context, WalkedLanguages languages, std::vector<std::string>& skipped)
      : context_(context), languages_(languages), skipped_(skipped) {}

  bool keep_file(const fs::path& file) const override { return language_of(file) && kept(file); }
  bool keep_directory(const fs::path& dir) const override { return kept(dir); }
  std::optional<BuildingBlock> scan_file(const fs::path& file) const override {
    return BuildingBlock(std::string(), file.native(), BuildingBlockKind::SourceFile,
                         language_of(file).value_or(Language::Java));
  }
  // Files are only listed here; they are read in a pass of their own.
  bool reads_files() const override { return false; }
  BuildingBlock directory_block(const fs::path& dir) const override {
    return BuildingBlock(std::string(), dir.native(), BuildingBlockKind::Group, Language::Java);
  }
  void directory_skipped(const std::string& error) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    skipped_.push_back(error);
  }

 private:
  std::optional<Language> language_of(const fs::path& file) const {
    const std::string_view extension = file_extension(entry_name(file));
    if (languages_.java && extension == "java") return Language::Java;
    if (languages_.kotlin && extension == "kt") return Language::Kotlin;
    return std::nullopt;
  }
  bool kept(const fs::path& entry) const {
    return !is_skipped_dir_name(entry_name(entry)) &&
           !matches_ignore_path_below_root(entry, *context_.root, context_.options->ignore_paths);
  }

  const ScanContext& context_;
  WalkedLanguages languages_;
  std::vector<std::string>& skipped_;
  mutable std::mutex mutex_;
};

// The files of a walked tree in walk order (names sorted, depth first).
std::vector<fs::path> tree_files(const BuildingBlock& tree) {
  std::vector<fs::path> files;
  std::vector<const BuildingBlock*> stack;
  for (auto it = tree.children.rbegin(); it != tree.children.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const BuildingBlock* block = stack.back();
    stack.pop_back();
    if (block->kind == BuildingBlockKind::SourceFile) files.emplace_back(block->path);
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.push_back(&*it);
  }
  return files;
}

// One walk of a source folder for the files of both languages: each
// language's files in walk order are those of the walk with its
// extension, so a folder both languages list (Java and Kotlin files in
// src/main/java) is walked once.
struct FolderWalk {
  // The walk's failure ("<dir>: <error>"), else the files in walk order.
  std::optional<std::string> failure;
  std::vector<fs::path> files;
  // The folders below that could not be listed, as the walk met them.
  std::vector<std::string> skipped;
};

FolderWalk walk_source_folder(const fs::path& folder, WalkedLanguages languages, const ScanContext& context) {
  FolderWalk walk;
  SourceFolderPolicy policy(context, languages, walk.skipped);
  Result<BuildingBlock> tree = walk_module_tree(folder, BuildingBlock(), policy, *context.workspace);
  if (tree.ok()) {
    walk.files = tree_files(*tree);
  } else {
    walk.failure = std::move(tree).error();
  }
  return walk;
}

// Whether a file's name has the extension of `language`.
bool has_extension_of(const fs::path& file, Language language) {
  return file_extension(entry_name(file)) == (language == Language::Java ? "java" : "kt");
}

// What one project's listing asks of the disk, each question once: the
// answer cannot change within the listing.
class ProjectFolders {
 public:
  ProjectFolders(const fs::path& dir, const ScanContext& context) : dir_(dir), context_(context) {}

  // Whether `path` is a directory, links followed.
  bool is_directory(const fs::path& path) {
    auto [it, inserted] = directories_.try_emplace(path.native());
    if (inserted) it->second = is_directory_followed(path);
    return it->second;
  }

  // The first of `candidates` below the project's folder that is a
  // directory.
  std::optional<fs::path> first_directory(std::initializer_list<const char*> candidates) {
    for (const char* candidate : candidates) {
      if (is_directory(dir_ / candidate)) return dir_ / candidate;
    }
    return std::nullopt;
  }

  // Whether `folder` resolves to a place inside the workspace.
  bool resolves_inside(const fs::path& folder) {
    auto [it, inserted] = inside_.try_emplace(folder.native());
    if (inserted) it->second = files::resolves_inside(folder, *context_.workspace);
    return it->second;
  }

  // The walk of `folder` for `languages`; a folder is walked once, so the
  // first call names every language listed from it.
  const FolderWalk& walk(const fs::path& folder, WalkedLanguages languages) {
    auto [it, inserted] = walks_.try_emplace(folder.native());
    if (inserted) it->second = walk_source_folder(folder, languages, context_);
    return it->second;
  }

 private:
  const fs::path& dir_;
  const ScanContext& context_;
  std::map<std::string, bool> directories_;
  std::map<std::string, bool> inside_;
  std::map<std::string, FolderWalk> walks_;
};

// What one project's listing found.
struct ProjectListing {
  std::vector<SourceFile> files;
  // The source folders listed, and the classes ("package.Stem" read from
  // the path) of the project's other source sets (src/testFixtures/java,
  // src/jvmTest/kotlin), which are found on disk but not scanned.
  std::vector<fs::path> folders;
  std::vector<std::string> unscanned_classes;
};

// The classes of the source sets below `dir`/src that no listed folder
// covers: src/<set>/java and src/<set>/kotlin, each file's package taken
// from its folders, the Java files' first. They are only named, never
// read: an import of one belongs to the project even though its module is
// not in the tree.
std::vector<std::string> unscanned_classes(const fs::path& dir, const std::vector<fs::path>& scanned,
                                           ProjectFolders& disk, const ScanContext& context) {
  std::vector<std::string> classes;
  if (!disk.is_directory(dir / "src")) return classes;
  for (const fs::path& set : list_subdirectories(dir / "src")) {
    for (const char* language_folder : {"java", "kotlin"}) {
      const fs::path folder = set / language_folder;
      if (!disk.is_directory(folder)) continue;
      bool covered = std::any_of(scanned.begin(), scanned.end(), [&](const fs::path& listed) {
        return path_starts_with_components(folder.native(), listed.native());
      });
      if (covered || !disk.resolves_inside(folder)) continue;
      // Only names are taken here; the scan itself warns about its own
      // folders. The subfolders that cannot be listed are named once per
      // language, as by a walk of each.
      const FolderWalk walk = walk_source_folder(folder, WalkedLanguages{true, true}, context);
      if (walk.failure) continue;
      for (Language language : {Language::Java, Language::Kotlin}) {
        for (const std::string& error : walk.skipped) {
          log::warn(log_target(context.sources), "Skipping unreadable folder " + error);
        }
        for (const fs::path& file : walk.files) {
          if (!has_extension_of(file, language)) continue;
          std::string relative;
          if (!strip_path_prefix_text(file.parent_path().native(), folder.native(), relative) || relative.empty()) {
            continue;  // a file without a package folder names no class of a package
          }
          std::replace(relative.begin(), relative.end(), '/', '.');
          classes.push_back(lossy_utf8(relative) + "." + file_stem_or_unknown(file));
        }
      }
    }
  }
  return classes;
}

// One project's source files, main first; a file reached from two folders
// (tests below a main folder "src") is taken once, under the first.
ProjectListing list_project_files(std::size_t index, const fs::path& dir, const ScanContext& context) {
  ProjectListing listing;
  ProjectFolders disk(dir, context);
  // Kotlin: src/main/kotlin, else src/main/java, else src (.kt files only);
  // Java: src/main/java, else all of src (.java files only). A build of both
  // languages lists both.
  struct Listed {
    std::optional<fs::path> folder;
    SourceSet set;
    Language language;
  };
  std::vector<Listed> listed;
  const bool tests = context.options->include_tests;
  if (context.sources != JvmSources::kJava) {
    listed.push_back({disk.first_directory({"src/main/kotlin", "src/main/java", "src"}), SourceSet::kMain,
                      Language::Kotlin});
    if (tests) {
      listed.push_back({disk.first_directory({"src/test/kotlin"}), SourceSet::kTest, Language::Kotlin});
      listed.push_back({disk.first_directory({"src/test/java"}), SourceSet::kTest, Language::Kotlin});
      listed.push_back({disk.first_directory({"src/androidTest/kotlin"}), SourceSet::kAndroidTest, Language::Kotlin});
      listed.push_back({disk.first_directory({"src/androidTest/java"}), SourceSet::kAndroidTest, Language::Kotlin});
    }
  }
  if (context.sources != JvmSources::kKotlin) {
    listed.push_back({disk.first_directory({"src/main/java", "src"}), SourceSet::kMain, Language::Java});
    if (tests) listed.push_back({disk.first_directory({"src/test/java"}), SourceSet::kTest, Language::Java});
  }
  // Every folder walked once, for the languages listed from it.
  std::map<std::string, WalkedLanguages> languages;
  for (const Listed& each : listed) {
    if (!each.folder) continue;
    WalkedLanguages& wanted = languages[each.folder->native()];
    (each.language == Language::Java ? wanted.java : wanted.kotlin) = true;
  }

  std::vector<SourceFile>& files = listing.files;
  std::unordered_set<std::string> seen;
  for (const auto& [folder, set, language] : listed) {
    if (!folder) continue;
    listing.folders.push_back(*folder);
    // A source folder that is a link out of the workspace is not listed.
    if (!disk.resolves_inside(*folder)) {
      log::warn(log_target(context.sources), "Skipping source folder outside the workspace " +
                                                 debug_quoted(lossy_utf8(folder->native())));
      continue;
    }
    // Each listing of a folder warns as a walk of its own would.
    const FolderWalk& walk = disk.walk(*folder, languages[folder->native()]);
    for (const std::string& error : walk.skipped) {
      log::warn(log_target(context.sources), "Skipping unreadable folder " + error);
    }
    if (walk.failure) {
      log::warn(log_target(context.sources), "Skipping unreadable folder " + *walk.failure);
      continue;
    }
    for (const fs::path& path : walk.files) {
      if (has_extension_of(path, language) && seen.insert(path.native()).second) {
        files.push_back(SourceFile{index, set, language, path, {}});
      }
    }
  }
  listing.unscanned_classes = unscanned_classes(dir, listing.folders, disk, context);
  return listing;
}

// The references of a project's imports, each import resolved once per
// project and language: the files of a project import much the same names.
class ImportReferences {
 public:
  ImportReferences(const ImportTables& tables, std::size_t project) : tables_(tables), project_(project) {}

  // The references of one file's imports, in import order. Imports come
  // sorted (a set), so a file's references read the same on every run.
  std::vector<DependencyReference> of(const SourceFile& source) {
    const bool java = source.language == Language::Java;
    auto& resolved = resolved_[java ? 0 : 1];
    std::vector<DependencyReference> references;
    for (const std::string& import : source.parsed->imports) {
      auto [it, inserted] = resolved.try_emplace(import);
      if (inserted) {
        const bool platform = java ? is_java_platform_import(import) : is_kotlin_platform_import(import);
        if (!platform) it->second = resolve_jvm_import(import, tables_, project_);
      }
      if (it->second) references.push_back(*it->second);
    }
    return references;
  }

 private:
  const ImportTables& tables_;
  std::size_t project_;
  // Java's and Kotlin's: the reference of each import met so far, or
  // nothing. The keys point into the files' parses, which outlive this.
  std::unordered_map<std::string_view, std::optional<DependencyReference>> resolved_[2];
};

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

// The total of a list's own counts (a block without one counts 0).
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

// The Java trees of a project: package blocks named by segment, the file
// blocks of each package sorted by name, the top level sorted by name. Paths
// first hold the source folder's text (src/main/java/com/acme) and then get
// the project's path in front, unless they already begin with it.
std::vector<BuildingBlock> java_trees(const std::string& project_path, const fs::path& dir,
                                      const std::vector<const SourceFile*>& sources, ImportReferences& imports) {
  std::map<std::string, std::vector<BuildingBlock>> groups;
  for (const SourceFile* source : sources) {
    BuildingBlock file(file_stem_or_unknown(source->path), std::string(), BuildingBlockKind::SourceFile,
                       Language::Java);
    file.path = file.name;
    file.source_file = source->path.native();
    file.lines_of_code = source->parsed->lines;
    file.references = imports.of(*source);
    groups[source->parsed->package_name].push_back(std::move(file));
  }
  std::error_code ec;
  std::string source_root = fs::exists(dir / "src/main/java", ec) ? "src/main/java"
                            : fs::exists(dir / "src", ec)         ? "src"
                                                                  : "src/main/java";
  std::map<std::string, BuildingBlock> top_level;
  for (auto& [package_name, blocks] : groups) {
    std::vector<std::string_view> segments = collect_split_segments(package_name, ".");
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
  // Component-wise, so a project "app" does not count as leading a path
  // "application/src".
  for (BuildingBlock& child : packages) {
    if (child.path.empty()) {
      child.path = project_path;
    } else if (!project_path.empty() && !path_starts_with_components(child.path, project_path)) {
      child.path = project_path + "/" + child.path;
    }
    set_block_paths_below(child.children, child.path);
  }
  return packages;
}

// ---------------------------------------------------------------------------
// Kotlin

// The package trees of one set of files: segment blocks (kind 1, path the
// segments joined by "::") reused by name, modules at the package's last
// segment.
void build_kotlin_modules(const std::vector<const SourceFile*>& sources, ImportReferences& imports,
                          std::vector<BuildingBlock>& target) {
  std::map<std::string, std::vector<const SourceFile*>> groups;
  for (const SourceFile* source : sources) groups[source->parsed->package_name].push_back(source);
  for (const auto& [package_name, members] : groups) {
    std::vector<std::string_view> segments = collect_split_segments(package_name, ".");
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
    // A module's path is its package's segments and its name, "/"-joined.
    std::string module_dir;
    for (std::string_view segment : segments) {
      module_dir += segment;
      module_dir += '/';
    }
    for (const SourceFile* source : members) {
      BuildingBlock module(file_stem_or_unknown(source->path), std::string(), kKotlinModuleKind,
                           Language::Kotlin);
      module.path = module_dir + module.name;
      module.source_file = source->path.native();
      module.lines_of_code = source->parsed->lines;
      module.references = imports.of(*source);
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

// The Kotlin trees of a project: the main package trees, then one group per
// test source set that has files.
std::vector<BuildingBlock> kotlin_trees(const std::string& project_path, const std::vector<const SourceFile*>& sources,
                                        ImportReferences& imports) {
  std::vector<BuildingBlock> children;
  std::vector<const SourceFile*> by_set[3];
  for (const SourceFile* source : sources) by_set[static_cast<int>(source->set)].push_back(source);
  build_kotlin_modules(by_set[0], imports, children);
  const std::pair<SourceSet, const char*> groups[] = {{SourceSet::kTest, "test"},
                                                      {SourceSet::kAndroidTest, "androidTest"}};
  for (const auto& [set, name] : groups) {
    const std::vector<const SourceFile*>& members = by_set[static_cast<int>(set)];
    if (members.empty()) continue;
    BuildingBlock group(name, name, kTestGroupKind, Language::Kotlin);
    build_kotlin_modules(members, imports, group.children);
    group.lines_of_code = sum_line_counts(group.children);
    children.push_back(std::move(group));
  }
  prefix_block_paths(children, project_path);
  return children;
}

// Lays the trees of `extra` into `into`: a package block of the same name
// on both sides becomes one, holding both sides' children (merged the same
// way) and both line counts, with the path of `into`'s; any other block is
// appended. Explicit stack: package nesting is the input's choice. Each
// list is merged once, and only grows while it is merged, before any entry
// pointing into its blocks is made, so the pointers stay valid.
void merge_package_trees(std::vector<BuildingBlock>& into, std::vector<BuildingBlock> extra) {
  std::vector<std::pair<std::vector<BuildingBlock>*, std::vector<BuildingBlock>>> pending;
  pending.emplace_back(&into, std::move(extra));
  while (!pending.empty()) {
    auto [target, blocks] = std::move(pending.back());
    pending.pop_back();
    std::map<std::size_t, std::vector<BuildingBlock>> below;  // by index into *target
    for (BuildingBlock& block : blocks) {
      auto same = std::find_if(target->begin(), target->end(), [&](const BuildingBlock& b) {
        return b.kind == kPackageKind && block.kind == kPackageKind && b.name == block.name;
      });
      if (same == target->end()) {
        target->push_back(std::move(block));
        continue;
      }
      same->lines_of_code = same->lines_of_code.value_or(0) + block.lines_of_code.value_or(0);
      std::vector<BuildingBlock>& children = below[static_cast<std::size_t>(same - target->begin())];
      for (BuildingBlock& child : block.children) children.push_back(std::move(child));
    }
    for (auto& [index, children] : below) pending.emplace_back(&(*target)[index].children, std::move(children));
  }
}

// A project's block: its trees (Kotlin's with their test groups, Java's),
// the line count over all of them and one reference per other project its
// files import. The project is of the language of its files; with both,
// the one that holds more of its lines leads: its blocks come first and a
// package both declare keeps its path. A project without files keeps the
// language discovery gave it. `project_index` is its place in the tables.
BuildingBlock build_project(BuildingBlock project, std::size_t project_index, const fs::path& dir,
                            const std::vector<const SourceFile*>& sources, const ImportTables& tables) {
  std::vector<const SourceFile*> java;
  std::vector<const SourceFile*> kotlin;
  std::uint64_t java_lines = 0;
  std::uint64_t kotlin_lines = 0;
  for (const SourceFile* source : sources) {
    if (source->language == Language::Java) {
      java.push_back(source);
      java_lines += source->parsed->lines;
    } else {
      kotlin.push_back(source);
      kotlin_lines += source->parsed->lines;
    }
  }
  ImportReferences imports(tables, project_index);
  std::vector<BuildingBlock> java_children = java_trees(project.path, dir, java, imports);
  std::vector<BuildingBlock> kotlin_children = kotlin_trees(project.path, kotlin, imports);
  if (java.empty() != kotlin.empty()) {
    project.language = java.empty() ? Language::Kotlin : Language::Java;
  } else if (!java.empty()) {
    project.language = kotlin_lines > java_lines ? Language::Kotlin : Language::Java;
  }
  if (project.language == Language::Kotlin) {
    project.children = std::move(kotlin_children);
    merge_package_trees(project.children, std::move(java_children));
  } else {
    project.children = std::move(java_children);
    merge_package_trees(project.children, std::move(kotlin_children));
  }
  project.lines_of_code = sum_line_counts(project.children);
  add_project_references(project);
  return project;
}

// ---------------------------------------------------------------------------

// What one project's files give the import tables: its own sources, and
// the packages its main files declare, each once, in file order.
struct ProjectDeclarations {
  ImportTables::OwnSources own;
  std::vector<std::string> main_packages;
};

// Hands a project's files their parses (`parsed`, in file order), drops the
// files that could not be read and gathers what the rest declare.
ProjectDeclarations take_parses(ProjectListing& listing, std::shared_ptr<const ParsedSource>* parsed) {
  std::vector<SourceFile>& files = listing.files;
  for (std::size_t j = 0; j < files.size(); ++j) files[j].parsed = std::move(parsed[j]);
  std::erase_if(files, [](const SourceFile& file) { return file.parsed == nullptr; });
  ProjectDeclarations declared;
  std::unordered_set<std::string_view> main_seen;
  for (const SourceFile& file : files) {
    const std::string& package_name = file.parsed->package_name;
    if (package_name == kDefaultPackage) continue;
    declared.own.packages.insert(package_name);
    declared.own.classes.insert(package_name + "." + file_stem_or_unknown(file.path));
    if (file.set == SourceSet::kMain && main_seen.insert(package_name).second) {
      declared.main_packages.push_back(package_name);
    }
  }
  for (std::string& name : listing.unscanned_classes) declared.own.unscanned_classes.insert(std::move(name));
  return declared;
}

// The scan of the projects in four passes on the pool: list every source
// folder, read and parse every file, gather what each project declares,
// then assemble each project. Only the main sources claim packages for the
// other projects, so test code never takes a package away from the project
// that ships it; every file declares its package for its own project's
// imports.
std::vector<BuildingBlock> scan_projects(std::vector<DiscoveredProject> projects, const fs::path& root,
                                         const ScanOptions& options, JvmSources sources) {
  files::WorkspaceRoot workspace(root);
  const ScanContext context{sources, &root, &options, &workspace};

  // Every project's source folders, walked on the pool (one listing per
  // project, in project order).
  std::vector<std::size_t> indices(projects.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  std::vector<ProjectListing> listed = map_entries_in_parallel(
      indices, context, [&](const ScanContext& ctx, const std::size_t& i) -> std::optional<ProjectListing> {
        return list_project_files(i, projects[i].dir, ctx);
      });

  // Every file read and parsed once, all projects' files in one go so the
  // pool stays busy to the end. Each file gets a slot, empty when the file
  // cannot be read; a project's slots follow one another from first_slot.
  std::vector<std::pair<std::size_t, std::size_t>> slots;  // (project, file)
  std::vector<std::size_t> first_slot(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    first_slot[i] = slots.size();
    for (std::size_t j = 0; j < listed[i].files.size(); ++j) slots.emplace_back(i, j);
  }
  std::vector<std::shared_ptr<const ParsedSource>> parsed = map_entries_in_parallel(
      slots, context,
      [&](const ScanContext& ctx,
          const std::pair<std::size_t, std::size_t>& slot) -> std::optional<std::shared_ptr<const ParsedSource>> {
        const SourceFile& file = listed[slot.first].files[slot.second];
        return parse_file(ctx, file.path, file.language);
      });
  std::vector<ProjectDeclarations> declared = map_entries_in_parallel(
      indices, context, [&](const ScanContext&, const std::size_t& i) -> std::optional<ProjectDeclarations> {
        return take_parses(listed[i], parsed.data() + first_slot[i]);
      });

  // Declared packages of the main sources, claimed in discovery order, and
  // each project's own packages. Files come in project order and, within a
  // project, in walk order, so the first claim of a package is the same on
  // every run.
  ImportTables tables;
  tables.keep_external = options.include_external;
  for (const DiscoveredProject& project : projects) tables.project_names.push_back(project.block.name);
  tables.index_project_names();
  tables.own_sources.resize(projects.size());
  for (std::size_t i = 0; i < projects.size(); ++i) {
    tables.own_sources[i] = std::move(declared[i].own);
    for (const std::string& package_name : declared[i].main_packages) {
      tables.claim(package_name, projects[i].block.name);
    }
  }
  // Build dependencies that name no project: the outside libraries an
  // import may be kept as, when external references are asked for.
  std::unordered_set<std::string> names(tables.project_names.begin(), tables.project_names.end());
  std::unordered_set<std::string> external;
  for (const DiscoveredProject& project : projects) {
    for (const DependencyReference& reference : project.block.references) {
      if (!names.contains(reference.target) && external.insert(reference.target).second) {
        tables.external_names.push_back(reference.target);
      }
    }
  }

  // Each project's tree, assembled on the pool; the tables are read-only
  // now, but for each project's own entry: only its own files' imports read
  // it, so its task frees it with the project's files once the tree is
  // built, on the pool rather than on one thread after the scan.
  return map_entries_in_parallel(
      indices, context, [&](const ScanContext&, const std::size_t& i) -> std::optional<BuildingBlock> {
        std::vector<const SourceFile*> sources;
        sources.reserve(listed[i].files.size());
        for (const SourceFile& file : listed[i].files) sources.push_back(&file);
        BuildingBlock block = build_project(std::move(projects[i].block), i, projects[i].dir, sources, tables);
        sources.clear();
        ProjectListing done = std::move(listed[i]);
        ImportTables::OwnSources own = std::move(tables.own_sources[i]);
        return block;
      });
}

}  // namespace

void forget_parsed_jvm_sources() {
  parsed_sources().clear();
  forget_read_build_files();
}

bool path_starts_with_components(std::string_view path, std::string_view prefix) {
  std::string rest;
  return strip_path_prefix_text(path, prefix, rest);
}

std::vector<BuildingBlock> scan_jvm_projects(std::vector<DiscoveredProject> projects, const fs::path& root,
                                             const ScanOptions& options, JvmSources sources) {
  return scan_projects(std::move(projects), root, options, sources);
}

std::vector<BuildingBlock> scan_java_projects(std::vector<DiscoveredProject> projects, const fs::path& root,
                                              const ScanOptions& options) {
  return scan_projects(std::move(projects), root, options, JvmSources::kJava);
}

std::vector<BuildingBlock> scan_kotlin_projects(std::vector<DiscoveredProject> projects, const fs::path& root,
                                                const ScanOptions& options) {
  return scan_projects(std::move(projects), root, options, JvmSources::kKotlin);
}

}  // namespace velkor::scanner::jvm
