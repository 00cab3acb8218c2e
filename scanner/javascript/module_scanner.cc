/*
 * Turns the JavaScript, TypeScript, Vue and Svelte sources of workspace packages into trees of
 * building blocks with line counts and import references. Package names are mapped to directories
 * first; then each package's directory is walked under a policy that picks the entries and scans
 * the files. Raw imports depend on a file's bytes and extension alone and come from a process-wide
 * cache, while resolving them needs the file's place in its package and is done per file. When a
 * package's tree is complete, src is taken out of references and tree, lines are summed and paths
 * are rebased on the workspace root.
 */
#include "scanner/javascript/module_scanner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "model/escaping.h"
#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/content_cache.h"
#include "scanner/common/module_tree.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/workspace_files.h"
#include "scanner/javascript/component_scripts.h"
#include "scanner/javascript/source_parser.h"

namespace velkor::scanner::javascript {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::javascript::module_scanner";

// The bytes of sources and their parses kept between calls.
constexpr std::size_t kParsedSourceBudget = std::size_t{256} << 20;

// ---------------------------------------------------------------------------
// Text helpers

// `path` relative to `base` as text, component by component; the whole path
// when `base` is not a prefix of it.
std::string relative_text(const fs::path& path, const fs::path& base) {
  std::string rest;
  // The prefix is compared on the raw bytes and the result converted afterwards, so a name that is
  // not valid UTF-8 still matches its base.
  if (strip_path_prefix_text(path.native(), base.native(), rest)) return lossy_utf8(rest);
  return lossy_utf8(path.native());
}

// src/components/Card with "::" gives src::components::Card. The root component is dropped, so an
// absolute path does not begin with a separator; an empty path gives an empty text.
std::string join_components(std::string_view path_text, std::string_view separator) {
  std::string out;
  for (const PathComponent& component : split_path_components(path_text)) {
    if (component.kind == ComponentKind::kRoot) continue;
    if (!out.empty()) out += separator;
    out.append(component.text);
  }
  return out;
}

// The line from its first character that is not Unicode white space on; the
// bytes of a line are mostly ASCII, which needs no decoding.
std::string_view skip_leading_white_space(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    // Decoding moves pos past the character, so its start is kept for the returned text.
    const std::size_t at = pos;
    const unsigned char c = static_cast<unsigned char>(line[pos]);
    if (c < 0x80) {
      // 0x09 to 0x0D runs from tab to carriage return, so the "\r" left on a line with a Windows
      // ending counts as white space.
      if (c != ' ' && (c < 0x09 || c > 0x0D)) return line.substr(at);
      ++pos;
    } else if (!is_unicode_white_space(decode_utf8_at(line, pos))) {
      return line.substr(at);
    }
  }
  return line.substr(line.size());
}

// ---------------------------------------------------------------------------
// What a source's bytes alone give, kept for a text seen again

struct ParsedSource {
  std::uint64_t lines = 0;
  // Still unresolved: equal bytes may stand in several directories or packages, where the same
  // specifier means different modules.
  std::vector<RawImport> imports;
};

// The result may depend on nothing but these two arguments, because they are the cache key; a
// further input would have to join the key. Lines are counted over the whole text, so the markup
// and styles of a component count as well.
ParsedSource parse_source_text(std::string_view text, std::string_view extension) {
  ParsedSource parsed;
  parsed.lines = count_code_lines(text);
  if (extension == "svelte") {
    parsed.imports = extract_svelte_imports(text);
  } else if (extension == "vue") {
    parsed.imports = extract_vue_imports(text);
  } else {
    // Whatever is neither tsx nor ts is read as JavaScript here, which covers js, jsx and mjs.
    SourceDialect dialect = extension == "tsx"  ? SourceDialect::kTsx
                            : extension == "ts" ? SourceDialect::kTypeScript
                                                : SourceDialect::kJavaScript;
    parsed.imports = extract_javascript_imports(text, dialect, 0);
  }
  return parsed;
}

// The process's parses of JavaScript, TypeScript and component sources,
// keyed by extension and bytes.
ContentCache<ParsedSource>& parsed_sources() {
  // Built on first use; C++ runs this initialization once even when several package scans arrive
  // here together.
  static ContentCache<ParsedSource> cache(kParsedSourceBudget);
  return cache;
}

// ---------------------------------------------------------------------------
// The walk's policy

class JavaScriptTreePolicy final : public ModuleTreePolicy {
 public:
  explicit JavaScriptTreePolicy(const PackageScanContext& context) : context_(context) {}

  // The first test drops excluded directory names and config files, the second anything without a
  // source extension.
  bool keep_file(const fs::path& file) const override {
    return keep_js_dir_entry(file, context_.package_dir) && is_js_source_file(file);
  }

  bool keep_directory(const fs::path& dir) const override {
    if (!keep_js_dir_entry(dir, context_.package_dir)) return false;
    // Skipped names count below the package, ignore paths (workspace
    // paths) below the workspace root; neither above it.
    if (is_ignored_path(dir, context_.package_dir, std::nullopt)) return false;
    if (matches_ignore_path_below_root(dir, context_.workspace_dir, context_.options->ignore_paths)) return false;
    // Without this test the files of a package nested in this one would be taken into this
    // package's tree.
    return !is_nested_package_dir(dir, context_.package_dir);
  }

  std::optional<BuildingBlock> scan_file(const fs::path& file) const override;

  // The path is relative to the package here; prefix_module_paths rebases it once the whole tree
  // exists.
  BuildingBlock directory_block(const fs::path& dir) const override {
    return BuildingBlock(lossy_utf8(dir.filename().native()), relative_text(dir, context_.package_dir),
                         BuildingBlockKind::Directory, Language::JavaScript);
  }

 private:
  // Borrowed, so the context must outlive the policy; its options pointer is followed without a
  // null check and must be set.
  const PackageScanContext& context_;
};

// A module block, or nothing after a warning.
std::optional<BuildingBlock> JavaScriptTreePolicy::scan_file(const fs::path& file) const {
  Result<BuildingBlock> block = scan_file_module(file, context_);
  if (!block.ok()) {
    // The reader's text names the file first; the log line names it once.
    std::string reason = std::move(block).error();
    const std::string named = lossy_utf8(file.native()) + ": ";
    if (reason.starts_with(named)) reason.erase(0, named.size());
    log::warn(kLogTarget, "Failed to scan module at " + lossy_debug_quoted(file.native()) + ": " + reason);
    return std::nullopt;
  }
  // scan_file_module names the block by its whole module path, but in the tree the parent
  // directories already carry that: src::components::Card becomes Card. Compound extensions go
  // entirely, so page.svelte.ts is named page.
  block->name = strip_source_extension(lossy_utf8(file.filename().native()));
  return std::move(block).value();
}

// ---------------------------------------------------------------------------
// Package post-processing

// Visits every block below `blocks`, parents before children.
template <typename Visit>
void for_each_descendant(std::vector<BuildingBlock>& blocks, const Visit& visit) {
  // An explicit stack keeps deep trees off the call stack. It holds pointers into the child
  // vectors, so a visitor may edit a block's fields but must not grow or reorder a vector whose
  // blocks are already stacked. Siblings are visited last to first.
  std::vector<BuildingBlock*> stack;
  for (BuildingBlock& block : blocks) stack.push_back(&block);
  while (!stack.empty()) {
    BuildingBlock* block = stack.back();
    stack.pop_back();
    visit(*block);
    for (BuildingBlock& child : block->children) stack.push_back(&child);
  }
}

// src::lib::api -> lib::api, src/button -> button.
void strip_src_prefix(std::vector<BuildingBlock>& blocks) {
  for_each_descendant(blocks, [](BuildingBlock& block) {
    for (DependencyReference& reference : block.references) {
      // Imports of external packages carry no module path.
      if (!reference.module_path) continue;
      std::string& path = *reference.module_path;
      // One prefix comes off, whichever package the reference targets: shared/src/format resolves
      // to src::format in shared and becomes format, matching that package's own flattened tree.
      // Likewise src::index becomes index.
      if (path.starts_with("src::")) {
        path.erase(0, 5);
      } else if (path.starts_with("src/")) {
        path.erase(0, 4);
      }
    }
  });
}

// The package's own src directory gives its children to the package. Only a
// directory is flattened: a module src (from src.ts) stays with its imports.
void flatten_src(std::vector<BuildingBlock>& children) {
  std::vector<BuildingBlock> flattened;
  flattened.reserve(children.size());
  for (BuildingBlock& child : children) {
    // Looks at the package's direct children alone, so a src directory deeper down stays. The
    // moved blocks take the place of src in order and keep their paths, which still contain src/.
    if (child.name == "src" && child.kind == BuildingBlockKind::Directory) {
      std::move(child.children.begin(), child.children.end(), std::back_inserter(flattened));
    } else {
      flattened.push_back(std::move(child));
    }
  }
  children = std::move(flattened);
}

// Paths relative to the package become paths relative to the workspace root
// with "/" separators: src/Button.tsx in packages/ui -> packages/ui/src/Button.tsx.
// Built in one string: every block and reference of a package passes here.
std::string workspace_path(std::string_view path, const std::string& package_path, bool replace_colons) {
  // An empty path stands for the package directory itself.
  if (path.empty()) return package_path;
  std::string out;
  out.reserve(package_path.size() + 1 + path.size());
  if (!package_path.empty()) {
    out.append(package_path);
    out += '/';
  }
  // Marks where the path's own text starts, so the backslash replacement below leaves the package
  // path as it was given.
  const std::size_t own = out.size();
  if (replace_colons) {
    std::size_t start = 0;
    // Copies the text between separators: for a::b::c the loop writes a/ and b/, and the append
    // after it writes c.
    for (std::size_t at = path.find("::"); at != std::string_view::npos; at = path.find("::", start)) {
      out.append(path.substr(start, at - start));
      out += '/';
      start = at + 2;
    }
    out.append(path.substr(start));
  } else {
    out.append(path);
  }
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(own), out.end(), '\\', '/');
  return out;
}

// Must run once per tree, since a second run would put the package path in front again. Block
// paths have "::" turned into "/", while a reference's file is a real file path and keeps any
// colons. The references' module paths are not touched.
void prefix_module_paths(std::vector<BuildingBlock>& blocks, const std::string& package_path) {
  for_each_descendant(blocks, [&](BuildingBlock& block) {
    block.path = workspace_path(block.path, package_path, true);
    for (DependencyReference& reference : block.references) {
      if (reference.location) reference.location->file = workspace_path(reference.location->file, package_path, false);
    }
  });
}

// Fills the package in place. The steps after the walk also pass over children the package already
// had, so a block scanned twice would have its older paths prefixed twice. If the walk fails, the
// package is left unchanged.
Status<std::string> scan_package_with_root(BuildingBlock& package, const fs::path& root,
                                           const files::WorkspaceRoot& workspace_root, const ScanOptions& options,
                                           const WorkspacePackages& packages) {
  PackageScanContext context;
  // A package at the workspace root has an empty path; joining that to root would add a trailing
  // slash.
  context.package_dir = package.path.empty() ? root : root / package.path;
  context.workspace_dir = root;
  context.package_name = package.name;
  // The context keeps pointers to the options, the packages and the workspace root, so all three
  // must live until the walk is over.
  context.options = &options;
  context.workspace_packages = &packages;
  context.workspace_root = &workspace_root;

  Result<BuildingBlock> tree = scan_directory_module(context.package_dir, context);
  if (!tree.ok()) return Err(std::move(tree).error());

  std::vector<BuildingBlock>& children = package.children;
  // Only the children are taken over; the top block of the walk merely stands for the package
  // directory and is dropped.
  std::move(tree->children.begin(), tree->children.end(), std::back_inserter(children));
  strip_src_prefix(children);
  flatten_src(children);

  // Adds up the direct children without descending, so a directory counts with the total its own
  // block carries. A sum of 0 leaves the package without a line count.
  std::uint64_t lines = 0;
  for (const BuildingBlock& child : children) lines += child.lines_of_code.value_or(0);
  package.lines_of_code = lines == 0 ? std::nullopt : std::optional<std::uint64_t>(lines);

  prefix_module_paths(children, package.path);
  return Ok();
}

}  // namespace

// ---------------------------------------------------------------------------

void forget_parsed_sources() { parsed_sources().clear(); }

bool is_js_source_file(const fs::path& path) {
  static constexpr std::array<std::string_view, 7> kExtensions = {"js", "ts", "jsx", "tsx", "mjs", "vue", "svelte"};
  // Kept in a variable because the extension is a view into it.
  std::string name = path.filename().native();
  std::string_view extension = file_extension(name);
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

bool is_nested_package_dir(const fs::path& dir, const fs::path& package_dir) {
  std::string rest;
  // The package directory holds a package.json of its own, and an empty remainder means dir is
  // that directory.
  if (strip_path_prefix_text(dir.native(), package_dir.native(), rest) && rest.empty()) return false;
  std::error_code ec;
  // With the error code, a failed lookup does not throw and counts as no package.json.
  return fs::exists(dir / "package.json", ec);
}

bool keep_js_dir_entry(const fs::path& entry, const fs::path& package_dir) {
  static constexpr std::array<std::string_view, 7> kExcluded = {"node_modules", ".git", "dist",  "build",
                                                                "coverage",     ".next", ".nuxt"};
  std::string below;
  // Names above the package do not count: a package in /work/build/app is still scanned although
  // build is excluded. An entry outside the package is judged by its whole path.
  if (!strip_path_prefix_text(entry.native(), package_dir.native(), below)) below = entry.native();
  for (const PathComponent& component : split_path_components(below)) {
    if (component.kind != ComponentKind::kNormal) continue;
    std::string lowered(component.text);
    // Lowers ASCII letters alone, so Build and DIST are excluded too, whatever the locale, and the
    // bytes of other characters stay intact.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (std::find(kExcluded.begin(), kExcluded.end(), lowered) != kExcluded.end()) return false;
  }
  std::string name = entry.filename().native();
  // The name is tested first, so the disk is asked only about names that look like config files. A
  // directory called vite.config.ts is kept.
  if (is_config_file(name) && is_regular_file_followed(entry)) return false;
  return true;
}

bool is_config_file(std::string_view file_name) {
  if (!is_valid_utf8(file_name)) return false;
  static constexpr std::array<std::string_view, 6> kExtensions = {"ts", "js", "jsx", "tsx", "mjs", "cjs"};
  static constexpr std::string_view kMarker = ".config.";
  // The last marker decides, and what follows it must be exactly a listed extension:
  // vite.config.ts leaves ts and matches, app.config.test.ts leaves test.ts and does not. In
  // a.config.config.js the first marker would leave config.js, the last one leaves js.
  std::size_t at = file_name.rfind(kMarker);
  if (at == std::string_view::npos) return false;
  std::string_view extension = file_name.substr(at + kMarker.size());
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// Judges each line by its first characters and keeps no state between lines, so a line inside a
// block comment counts unless it starts with "*". The text "let a;\n\n// b\nf();\n" gives 2, and
// its final newline does not open another line.
std::uint64_t count_code_lines(std::string_view text) {
  std::uint64_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Only the start of the trimmed line matters: it is empty exactly when
    // nothing but white space is left after the leading white space.
    line = skip_leading_white_space(line);
    if (!line.empty() && !line.starts_with("//") && !line.starts_with("/*") && !line.starts_with("*")) ++count;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return count;
}

// For src/components/Card.tsx in package ui, the block is named src::components::Card, its path
// stays src/components/Card.tsx, and the imports are resolved from ui::src::components::Card. A
// read error goes to the caller, and the tree policy turns it into a warning.
Result<BuildingBlock> scan_file_module(const fs::path& file, const PackageScanContext& context) {
  Result<SourceText> text = read_source_text(file, context.workspace_root);
  if (!text.ok()) return Err(std::move(text).error());

  std::string relative = relative_text(file, context.package_dir);
  // Removes the last extension only, so page.svelte.ts leaves page.svelte in the module path.
  // Relative imports are unaffected, since resolve_relative_specifier drops the importer's last
  // piece.
  fs::path without_extension = fs::path(relative).replace_extension();
  std::string module_name = join_components(lossy_utf8(without_extension.native()), "::");

  BuildingBlock block(module_name, relative, BuildingBlockKind::Module, Language::JavaScript);

  FileParseContext parse;
  parse.module_path = context.package_name + "::" + module_name;
  parse.package_name = context.package_name;
  parse.workspace_packages = context.workspace_packages;
  parse.file_path = relative;
  parse.package_dir = context.package_dir;

  std::string name = file.filename().native();
  std::string_view extension = file_extension(name);
  // The extension belongs to the key because the same bytes can parse differently as ts and as
  // tsx. The last function gives the size of a parse, and the shared pointer keeps the parse alive
  // here even if the cache lets go of it.
  std::shared_ptr<const ParsedSource> parsed = parsed_sources().get(
      extension, *text, [&] { return parse_source_text(*text, extension); },
      [](const ParsedSource& value) { return sizeof(ParsedSource) + raw_imports_size(value.imports); });
  block.lines_of_code = parsed->lines;
  // Done for each file even when the parse came from the cache: './api' is src::a::api in
  // ui::src::a::X but src::b::api in ui::src::b::X.
  resolve_javascript_imports(parsed->imports, parse, block.references);
  return block;
}

Result<BuildingBlock> scan_directory_module(const fs::path& dir, const PackageScanContext& context) {
  std::string relative = relative_text(dir, context.package_dir);
  // The package directory itself has an empty relative path and is named root.
  std::string name = relative.empty() ? std::string("root") : join_components(relative, "::");
  BuildingBlock top(name, relative, BuildingBlockKind::Directory, Language::JavaScript);
  // The temporary policy lives until the walk returns. The context's workspace root must not be
  // null here.
  return walk_module_tree(dir, std::move(top), JavaScriptTreePolicy(context), *context.workspace_root);
}

// For one package alone; it builds its own workspace root, which lives until the call returns.
// Imports count as workspace imports only for names in the given map.
Status<std::string> scan_javascript_package(BuildingBlock& package, const fs::path& root,
                                            const ScanOptions& options, const WorkspacePackages& packages) {
  return scan_package_with_root(package, root, files::WorkspaceRoot(root), options, packages);
}

ScanResult scan_javascript_packages(std::vector<BuildingBlock> packages, const fs::path& root,
                                    const ScanOptions& options) {
  // Only the packages that survived the filters are known: an import of a
  // package the filter left out is external. The first of two packages with
  // one name gives the directory.
  WorkspacePackages names;
  // The map must be complete before the parallel scans start: a package may import one that comes
  // later in the list, and all the scans read this one map.
  for (const BuildingBlock& package : packages) {
    names.emplace(package.name, package.path.empty() ? root : root / package.path);
  }
  struct Shared {
    const fs::path& root;
    // Built once and used by all package scans, whereas scan_javascript_package builds one per
    // call.
    files::WorkspaceRoot workspace_root;
    const ScanOptions& options;
    const WorkspacePackages& names;
  };
  Shared shared{root, files::WorkspaceRoot(root), options, names};
  Status<std::string> status =
      fill_packages_in_parallel(packages, shared, [](const Shared& s, BuildingBlock& package) {
        return scan_package_with_root(package, s.root, s.workspace_root, s.options, s.names);
      });
  // A failure gives up the whole result, including packages already filled.
  if (!status.ok()) return Err(std::move(status).error());
  return packages;
}

}  // namespace velkor::scanner::javascript
