#include "scanner/dart/module_scanner.h"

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
#include "scanner/dart/dart_files.h"
#include "scanner/dart/dart_head.h"

namespace velkor::scanner::dart {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::dart::module_scanner";

// What a Dart file's text alone gives: its lines and its directives' URIs
// as written, kept per text for the life of the process.
struct ParsedDart {
  std::uint64_t lines = 0;
  UriOccurrences uris;
};

// What the process keeps of Dart texts it has read, at most this much: the
// texts and URIs of a workspace of 50,000 files.
constexpr std::size_t kParsedSourceBudget = std::size_t{256} << 20;

ContentCache<ParsedDart>& parsed_sources() {
  static ContentCache<ParsedDart> cache(kParsedSourceBudget);
  return cache;
}

std::size_t parsed_dart_size(const ParsedDart& parsed) {
  std::size_t size = sizeof(ParsedDart);
  // Each URI is held twice (entry and index), an index node about four
  // pointers besides.
  for (const UriOccurrences::Entry& entry : parsed.uris.entries()) {
    size += 2 * (entry.uri.capacity() + sizeof(std::string)) + 64;
    for (const UriOccurrence& occurrence : entry.occurrences) size += sizeof(UriOccurrence) + occurrence.line_text.capacity();
  }
  return size;
}

// The head alone when it ends cleanly (dart_head.h), else the whole text.
ParsedDart parse_dart_text(std::string_view text) {
  ParsedDart parsed;
  parsed.lines = SourceLines(text).nonblank_count();
  std::optional<UriOccurrences> head = read_dart_head_uris(text);
  parsed.uris = head ? std::move(*head) : read_dart_uris(text);
  return parsed;
}

std::string slashed(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// dart_relative_path(path, dir) as a view into `path` where the path is
// plain names below `dir` (as the walks build them), else held in `storage`.
std::string_view dart_path_below(const fs::path& path, const fs::path& dir, std::string& storage) {
  if (std::optional<std::string_view> plain = plain_path_below(path.native(), dir.native())) return *plain;
  storage = dart_relative_path(path, dir);
  return storage;
}

// The tests of is_dart_source_file that need the file's name alone.
bool is_dart_source_name(std::string_view name, const ScanOptions& options) {
  if (file_extension(name) != "dart" || is_generated_dart_file(name)) return false;
  // The extension is "dart", so the stem is the name before its last dot.
  return options.include_tests || !name.substr(0, name.rfind('.')).ends_with("_test");
}

// Whether a path below the package folder lies in its test folders.
bool in_test_folder(std::string_view in_package) {
  std::string_view first = in_package.substr(0, in_package.find('/'));
  return first == "test" || first == "integration_test";
}


// Which entries of a package's folders take part: Dart sources that are not
// generated (and not tests, unless asked), folders that are neither ignored
// nor packages of their own.
class DartTreePolicy final : public ModuleTreePolicy {
 public:
  DartTreePolicy(const DartScanContext& context, const files::WorkspaceRoot& root) : context_(context), root_(root) {}

  // is_dart_source_file and the ignore paths, the tests of the name first.
  bool keep_file(const fs::path& file) const override {
    if (!is_dart_source_name(file.filename().native(), *context_.options) || ignored(file)) return false;
    if (context_.options->include_tests) return true;
    std::string storage;
    return !in_test_folder(dart_path_below(file, context_.package_dir, storage));
  }
  bool keep_directory(const fs::path& dir) const override {
    if (ignored(dir) || entry_exists(dir, "pubspec.yaml")) return false;  // a package of its own
    if (context_.options->include_tests) return true;
    std::string storage;
    const std::string_view in_package = dart_path_below(dir, context_.package_dir, storage);
    return in_package != "test" && in_package != "integration_test";
  }

  std::optional<BuildingBlock> scan_file(const fs::path& file) const override {
    Result<SourceText> text = read_source_text(file, &root_);
    if (!text.ok()) {
      log::warn(kLogTarget, "Failed to read " + text.error());
      return std::nullopt;
    }
    return dart_file_block(file, *text, context_);
  }

  BuildingBlock directory_block(const fs::path& dir) const override {
    return BuildingBlock(directory_block_name(dir), dart_relative_path(dir, context_.root), BuildingBlockKind::Module,
                         Language::Dart);
  }
  void directory_skipped(const std::string& error) const override {
    log::warn(kLogTarget, "Cannot read directory " + error);
  }

 private:
  bool ignored(const fs::path& path) const {
    return is_ignored_path(path, context_.root, context_.options->ignore_paths);
  }

  const DartScanContext& context_;
  const files::WorkspaceRoot& root_;
};

// The blocks below the package folder: its modules, then its folders.
std::vector<BuildingBlock> scan_dart_tree(const DartScanContext& context, const files::WorkspaceRoot& root) {
  BuildingBlock top(context.package_name, dart_relative_path(context.package_dir, context.root),
                    BuildingBlockKind::Module, Language::Dart);
  Result<BuildingBlock> tree =
      walk_module_tree(context.package_dir, std::move(top), DartTreePolicy(context, root), root);
  if (!tree.ok()) {
    log::warn(kLogTarget, "Cannot read directory " + tree.error());
    return {};
  }
  std::vector<BuildingBlock> children = std::move(tree->children);
  put_file_blocks_first(children);
  return children;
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

// The generated suffixes hold no "/", so the name alone decides them as the
// whole path would.
bool is_dart_source_file(const fs::path& file, std::string_view in_package, const ScanOptions& options) {
  return is_dart_source_name(file.filename().native(), options) && (options.include_tests || !in_test_folder(in_package));
}

BuildingBlock dart_file_block(const fs::path& file, const SourceText& text, const DartScanContext& context) {
  const std::string relative = dart_relative_path(file, context.root);
  std::string storage;
  const std::string_view in_package = dart_path_below(file, context.package_dir, storage);
  BuildingBlock block(file_stem_or_unknown(file), relative, BuildingBlockKind::File, Language::Dart);
  std::shared_ptr<const ParsedDart> parsed =
      parsed_sources().get("dart", text, [&text] { return parse_dart_text(text.text()); }, parsed_dart_size);
  block.lines_of_code = parsed->lines;
  block.references = resolve_dart_uris(parsed->uris, context.package_name, *context.workspace_names,
                                       in_package, context.options->include_external, relative);
  return block;
}

void forget_parsed_dart_sources() { parsed_sources().clear(); }

std::vector<BuildingBlock> scan_dart_packages(std::vector<BuildingBlock> packages, const fs::path& root,
                                              const ScanOptions& options) {
  const files::WorkspaceRoot workspace_root(root);
  PackageNames workspace_names;
  for (const BuildingBlock& package : packages) workspace_names.insert(package.name);
  // The trees are built package by package in parallel (each package's walk
  // is parallel too), each package's own references then added from its
  // tree.
  struct Shared {
    const fs::path& root;
    const ScanOptions& options;
    const PackageNames& workspace_names;
    const files::WorkspaceRoot& workspace_root;
  };
  const Shared shared{root, options, workspace_names, workspace_root};
  Status<std::string> filled =
      fill_packages_in_parallel(packages, shared, [](const Shared& s, BuildingBlock& package) -> Status<std::string> {
        DartScanContext context;
        context.root = s.root;
        context.package_dir = package.path.empty() ? s.root : s.root / package.path;
        context.package_name = package.name;
        context.workspace_names = &s.workspace_names;
        context.options = &s.options;

        set_package_tree(package, scan_dart_tree(context, s.workspace_root));
        PackageNames taken;
        for (const DependencyReference& reference : package.references) taken.insert(reference.target);
        add_workspace_package_references(package.children, package.name, s.workspace_names, taken,
                                         package.references);
        return Ok();
      });
  (void)filled;  // the step never fails
  return packages;
}

}  // namespace velkor::scanner::dart
