#include "scanner/php/module_scanner.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "model/escaping.h"
#include "model/log.h"
#include "scanner/common/content_cache.h"
#include "scanner/common/module_tree.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/line_totals.h"
#include "scanner/common/name_sets.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/path_helpers.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/text_helpers.h"
#include "scanner/php/file_text.h"

extern "C" const TSLanguage* tree_sitter_php(void);

namespace velkor::scanner::php {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::php::module_scanner";

// The grammar's three queries, compiled once per process on first use and
// shared read-only by every thread.
// Namespaces and use declarations are found by walking the tree (a query's
// cost grows with the nesting around its matches); the clauses of one
// declaration, a small node, by query.
struct PhpQueries {
  Query use_clauses;

  PhpQueries()
      : use_clauses(tree_sitter_php(), "(namespace_use_clause (qualified_name) @use_name)",
                    "valid use-clause query") {}
};

const PhpQueries& php_queries() {
  static const PhpQueries queries;
  return queries;
}

// ---------------------------------------------------------------------------
// Paths as text

// `path` relative to `base` with '/' between names; "" for `base` itself.
// Nothing when `path` does not lie under `base`.
std::optional<std::string> raw_relative(const fs::path& path, const fs::path& base) {
  std::string rest;
  if (!strip_path_prefix_text(path.native(), base.native(), rest)) return std::nullopt;
  return rest;
}

// The text every block and location path of a scan holds: relative to the
// root, or the whole path when it lies elsewhere; invalid UTF-8 replaced.
std::string path_text(const fs::path& path, const fs::path& root) {
  std::optional<std::string> relative = raw_relative(path, root);
  return lossy_utf8(relative ? *relative : path.native());
}

// The last name of a path, as a listing would give it: "src" for both
// "/ws/src" and "/ws/src/"; nothing for "/", "" or a path ending in "..".
std::optional<std::string> final_name(const fs::path& path) {
  std::vector<PathComponent> components = split_path_components(path.native());
  if (components.empty() || components.back().kind != ComponentKind::kNormal) return std::nullopt;
  return std::string(components.back().text);
}

// A PSR-4 directory as written lies inside the workspace root: its path
// relative to the root, or nothing. composer.json may name "../shared" or
// "/srv/lib"; such a directory is not part of this workspace.
std::optional<std::string> psr4_dir_inside_root(const fs::path& dir, const fs::path& root) {
  std::optional<std::string> relative = raw_relative(dir, root);
  if (!relative && dir.is_absolute() && !root.is_absolute()) {
    std::error_code ec;
    fs::path absolute_root = fs::absolute(root, ec);
    if (!ec) relative = raw_relative(dir, absolute_root);
  }
  if (!relative || !relative_path_stays_inside(*relative)) return std::nullopt;
  return relative;
}

// An entry of `dir` left out of the scan: its own name is a skipped one
// (with `dir` as the base, names above it are not looked at), or an ignore
// path occurs in its path below the workspace root. Paths above the root
// never count, so a workspace kept under ~/src/legacy/ws is not ignored by
// an ignore path "legacy".
bool is_left_out(const fs::path& entry, const fs::path& dir, const PhpScanContext& context) {
  if (is_ignored_path(entry, dir, std::nullopt)) return true;
  if (!context.options->ignore_paths) return false;
  std::optional<std::string> relative = raw_relative(entry, context.root);
  fs::path below_root(relative ? *relative : entry.native());
  // The path as its own base: no skipped-name test, only the ignore paths.
  return is_ignored_path(below_root, below_root, context.options->ignore_paths);
}

// ---------------------------------------------------------------------------
// File modules

std::string final_name_debug(const fs::path& dir) {
  std::optional<std::string> name = final_name(dir);
  return name ? "Some(" + lossy_debug_quoted(*name) + ")" : std::string("None");
}

// What a PHP file's text alone gives: its lines, its first namespace and
// the names of its use declarations as written, before they are resolved.
struct WrittenUse {
  std::string name;
  std::string statement;
  std::uint64_t line = 0;
};
struct ParsedPhp {
  std::uint64_t lines = 0;
  std::optional<std::string> namespace_name;
  std::vector<WrittenUse> uses;
};

// What the process keeps of PHP texts it has read, at most this much.
constexpr std::size_t kParsedSourceBudget = std::size_t{128} << 20;

ContentCache<ParsedPhp>& parsed_sources() {
  static ContentCache<ParsedPhp> cache(kParsedSourceBudget);
  return cache;
}

std::size_t parsed_php_size(const ParsedPhp& parsed) {
  std::size_t size = sizeof(ParsedPhp) + (parsed.namespace_name ? parsed.namespace_name->capacity() : 0);
  for (const WrittenUse& use : parsed.uses) size += sizeof(WrittenUse) + use.name.capacity() + use.statement.capacity();
  return size;
}

std::optional<std::vector<std::string>> grouped_use_names(TSNode declaration, std::string_view text);

// Every name of every use declaration, in source order, with the
// declaration's text and first line:
//   use App\A, App\B;  -> two names, both at the line of `use`
// A grouped use counts member by member, each joined to the group's prefix.
std::vector<WrittenUse> written_php_uses(const Tree& tree, std::string_view text) {
  const PhpQueries& queries = php_queries();
  std::vector<WrittenUse> uses;
  std::vector<TSNode> declarations;
  walk_nodes_in_text_order(tree.root(), [&](TSNode node) {
    if (node_kind(node) == "namespace_use_declaration") declarations.push_back(node);
    return true;
  });
  for (TSNode declaration : declarations) {
    const std::string_view declaration_text = node_text(declaration, text);
    std::string statement = evidence_text(declaration_text, declaration_text);
    std::uint64_t line = start_line(declaration);
    if (std::optional<std::vector<std::string>> grouped = grouped_use_names(declaration, text)) {
      // A long group shows each member as its own declaration would read.
      const bool long_group = declaration_text.size() > kEvidenceTextLimit;
      for (std::string& name : *grouped) {
        std::string own = long_group ? evidence_text("use " + name + ";", "use " + name + ";") : statement;
        uses.push_back(WrittenUse{std::move(name), std::move(own), line});
      }
      continue;
    }
    QueryMatches clauses(queries.use_clauses, declaration, text);
    while (const QueryMatch* clause = clauses.next()) {
      for (const TSQueryCapture& used : clause->captures) {
        std::string_view name = node_text(used.node, text);
        if (!name.empty()) uses.push_back(WrittenUse{std::string(name), statement, line});
      }
    }
  }
  return uses;
}

ParsedPhp parse_php_text(std::string_view text) {
  ParsedPhp parsed;
  parsed.lines = count_nonblank_lines(text);
  // A file outside any namespace has no use declarations worth reading: its
  // names cannot be told apart from global ones.
  if (std::optional<Tree> tree = parse_php_source(text)) {
    parsed.namespace_name = find_php_namespace(*tree, text);
    if (parsed.namespace_name) parsed.uses = written_php_uses(*tree, text);
  }
  return parsed;
}

// The references of the written uses that resolve from `namespace_name`.
std::vector<DependencyReference> resolve_php_uses(const std::vector<WrittenUse>& uses, const std::string& file,
                                                  std::string_view namespace_name, const PhpScanContext& context) {
  std::vector<DependencyReference> references;
  for (const WrittenUse& use : uses) {
    std::optional<DependencyReference> reference = resolve_php_use_name(use.name, namespace_name, context);
    if (reference) {
      references.push_back(std::move(*reference).with_location(SourceLocation{file, use.statement, use.line}));
    }
  }
  return references;
}

// The file module of one PHP file listed in `dir`, or nothing after a
// warning when the file cannot be read or is not UTF-8.
std::optional<BuildingBlock> php_file_module(const fs::path& file, const PhpScanContext& context,
                                             const fs::path& dir, const files::WorkspaceRoot& root) {
  Result<SourceText> text = read_utf8_file(file, &root);
  if (!text.ok()) {
    log::warn(kLogTarget, "Skipped PHP file " + text.error());
    return std::nullopt;
  }
  std::string path = path_text(file, context.root);
  BuildingBlock module(file_stem_or_unknown(file), path, BuildingBlockKind::Module, Language::Php);
  std::shared_ptr<const ParsedPhp> parsed =
      parsed_sources().get("php", *text, [&] { return parse_php_text(*text); }, parsed_php_size);
  module.lines_of_code = parsed->lines;
  if (parsed->namespace_name) {
    module.references = resolve_php_uses(parsed->uses, path, *parsed->namespace_name, context);
  }
  if (log::enabled(log::Level::kDebug, kLogTarget)) {
    log::debug(kLogTarget, "Created PHP file module: " + module.name + " in directory: " + final_name_debug(dir));
  }
  return module;
}

// A scan hands its resolved root down; a lone call resolves its own in
// `storage`.
const files::WorkspaceRoot& root_of(const PhpScanContext& context, std::optional<files::WorkspaceRoot>& storage) {
  if (context.workspace_root != nullptr) return *context.workspace_root;
  return storage.emplace(context.root);
}

// ---------------------------------------------------------------------------
// The walk's policy

class PhpTreePolicy final : public ModuleTreePolicy {
 public:
  PhpTreePolicy(const PhpScanContext& context, const files::WorkspaceRoot& root) : context_(context), root_(root) {}

  bool keep_file(const fs::path& file) const override {
    return is_php_source_file(file) && !is_left_out(file, file.parent_path(), context_);
  }
  bool keep_directory(const fs::path& dir) const override { return !is_left_out(dir, dir.parent_path(), context_); }

  std::optional<BuildingBlock> scan_file(const fs::path& file) const override {
    return php_file_module(file, context_, file.parent_path(), root_);
  }

  BuildingBlock directory_block(const fs::path& dir) const override {
    return BuildingBlock(lossy_utf8(final_name(dir).value_or(dir.filename().native())), path_text(dir, context_.root),
                         BuildingBlockKind::Module, Language::Php);
  }

  void directory_kept(const BuildingBlock& block) const override {
    if (log::enabled(log::Level::kDebug, kLogTarget)) {
      log::debug(kLogTarget, "Created PHP directory module: " + block.name);
    }
  }

 private:
  const PhpScanContext& context_;
  const files::WorkspaceRoot& root_;
};

std::string join(const std::vector<std::string_view>& pieces, std::size_t from, std::size_t to,
                 std::string_view separator) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += separator;
    out.append(pieces[i]);
  }
  return out;
}

std::vector<std::string_view> split_on_backslash(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find('\\', start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// One PSR-4 directory of a package, placed under its first path component.
struct GroupEntry {
  fs::path dir;
  std::string path;               // relative to the root, '/' between names
  std::vector<std::string> rest;  // the components after the first
};

// The names a grouped use declaration imports, each joined to the group's
// prefix as the ungrouped form would spell it:
//   use App\Models\{Post, Comment};   -> App\Models\Post, App\Models\Comment
//   use App\{Models\User, Jobs\Send};  -> App\Models\User, App\Jobs\Send
//   use function App\Support\{slugify}; -> App\Support\slugify
// Nothing when the declaration is not grouped. The members' own text is
// not enough: Post alone is no qualified name, and Models\User without App
// would point at the wrong module.
std::optional<std::vector<std::string>> grouped_use_names(TSNode declaration, std::string_view text) {
  std::optional<TSNode> prefix;
  std::optional<TSNode> group;
  for_each_named_child(declaration, [&](TSNode child) {
    std::string_view kind = node_kind(child);
    if (kind == "namespace_name") prefix = child;
    if (kind == "namespace_use_group") group = child;
    return !group;
  });
  if (!group) return std::nullopt;

  std::vector<std::string> names;
  std::string_view prefix_text = prefix ? node_text(*prefix, text) : std::string_view();
  if (prefix_text.empty()) return names;
  for_each_named_child(*group, [&](TSNode clause) {
    if (node_kind(clause) != "namespace_use_clause") return true;
    // The imported name comes before any alias (`Post as P`: Post).
    for_each_named_child(clause, [&](TSNode member) {
      std::string_view kind = node_kind(member);
      if (kind != "name" && kind != "qualified_name") return true;
      std::string_view member_text = node_text(member, text);
      // A member is always relative to the prefix; PHP refuses
      // `use App\{\Models\User};`, so such a member imports nothing.
      if (!member_text.empty() && !member_text.starts_with('\\')) {
        std::string name(prefix_text);
        name += '\\';
        name += member_text;
        names.push_back(std::move(name));
      }
      return false;
    });
    return true;
  });
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------

bool is_php_source_file(const fs::path& path) {
  std::string name = path.filename().native();
  std::string_view extension = file_extension(name);
  if (extension.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(extension[0]) == 'p' && lower(extension[1]) == 'h' && lower(extension[2]) == 'p';
}

std::uint64_t count_nonblank_lines(std::string_view text) {
  std::uint64_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!str_trim(line).empty()) ++count;  // a "\r" before the line feed is white space
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return count;
}

Result<std::uint64_t> count_code_lines(const fs::path& file) {
  Result<SourceText> text = read_utf8_file(file);
  if (!text.ok()) return Err(std::move(text).error());
  return count_nonblank_lines(*text);
}

std::optional<Tree> parse_php_source(std::string_view text) {
  TSParser* parser = thread_parser();
  if (!ts_parser_set_language(parser, tree_sitter_php())) {
    log::warn(kLogTarget, "Failed to set tree-sitter PHP language");
    return std::nullopt;
  }
  return parse_source(tree_sitter_php(), text);
}

std::optional<std::string> find_php_namespace(const Tree& tree, std::string_view text) {
  std::optional<std::string> found;
  walk_nodes_in_text_order(tree.root(), [&](TSNode node) {
    if (node_kind(node) != "namespace_definition") return true;
    const TSNode name = ts_node_child_by_field_name(node, "name", 4);
    if (ts_node_is_null(name) || node_kind(name) != "namespace_name") return true;
    std::string_view name_text = node_text(name, text);
    if (name_text.empty()) return true;
    found = std::string(name_text);
    return false;
  });
  return found;
}

std::optional<DependencyReference> resolve_php_use_name(std::string_view name, std::string_view namespace_name,
                                                        const PhpScanContext& context) {
  // `use \App\Models\User;` imports the same class as `use App\Models\User;`.
  if (name.starts_with('\\')) name.remove_prefix(1);
  std::vector<std::string_view> segments = split_on_backslash(name);
  std::vector<std::string_view> own = split_on_backslash(namespace_name);

  // The longest PSR-4 prefix decides. With App\Models mapped to src/Domain:
  //   App\Models\User  -> src::Domain::User
  //   App\Models       -> src::Domain       ("." when mapped to the root)
  for (std::size_t k = segments.size(); k >= 1 && !context.prefix_dirs.empty(); --k) {
    auto found = context.prefix_dirs.find(join(segments, 0, k, "\\"));
    if (found == context.prefix_dirs.end()) continue;
    std::string_view dir = found->second;
    while (dir.ends_with('/')) dir.remove_suffix(1);
    std::string base = replace_slashes_with_colons(dir);
    std::string module_path;
    if (k == segments.size()) {
      module_path = base.empty() ? std::string(".") : base;
    } else {
      std::string rest = join(segments, k, segments.size(), "::");
      module_path = base.empty() ? rest : base + "::" + rest;
    }
    return DependencyReference(context.package_name, std::move(module_path), std::string());
  }

  // No prefix: a name under the file's own top-level namespace still points
  // into the package (App\Http\Kernel from a file in App\Models).
  if (segments.size() >= 2 && segments[0] == own[0]) {
    return DependencyReference(context.package_name, join(segments, 0, segments.size(), "::"), std::string());
  }
  if (context.keep_external_references) {
    return DependencyReference("unknown", join(segments, 0, segments.size(), "::"), std::string());
  }
  return std::nullopt;
}

std::vector<DependencyReference> collect_php_use_references(const Tree& tree, std::string_view text,
                                                            const std::string& file, std::string_view namespace_name,
                                                            const PhpScanContext& context) {
  return resolve_php_uses(written_php_uses(tree, text), file, namespace_name, context);
}

void forget_parsed_php_sources() { parsed_sources().clear(); }

std::optional<ModuleValue> scan_php_entry(const fs::path& entry, const PhpScanContext& context,
                                          const fs::path& dir) {
  std::error_code ec;
  fs::file_status status = fs::status(entry, ec);
  if (ec) return std::nullopt;
  if (fs::is_regular_file(status)) {
    if (!is_php_source_file(entry)) return std::nullopt;
    std::optional<files::WorkspaceRoot> own_root;
    std::optional<BuildingBlock> module = php_file_module(entry, context, dir, root_of(context, own_root));
    if (!module) return std::nullopt;
    return file_module_value(std::move(*module));
  }
  if (!fs::is_directory(status)) return std::nullopt;
  Result<BuildingBlock> module = build_php_directory_module(entry, context);
  if (!module.ok() || module->children.empty()) return std::nullopt;
  module->name = lossy_utf8(final_name(entry).value_or(entry.filename().native()));
  if (log::enabled(log::Level::kDebug, kLogTarget)) {
    log::debug(kLogTarget, "Created PHP directory module: " + module->name);
  }
  std::uint64_t lines = module->lines_of_code.value_or(0);
  return ModuleValue{std::move(module).value(), lines};
}

Result<BuildingBlock> build_php_directory_module(const fs::path& dir, const PhpScanContext& context) {
  BuildingBlock top(std::string(), path_text(dir, context.root), BuildingBlockKind::Module, Language::Php);
  std::optional<files::WorkspaceRoot> own_root;
  const files::WorkspaceRoot& root = root_of(context, own_root);
  return walk_module_tree(dir, std::move(top), PhpTreePolicy(context, root), root);
}

void merge_block_by_name(std::vector<BuildingBlock>& list, BuildingBlock block) {
  // An explicit stack instead of recursion. Children are pushed in reverse,
  // so they are merged in order, and everything below one child is merged
  // before its next sibling: no list that a pending item points into can
  // grow (and move its elements) while that item waits.
  struct Pending {
    std::vector<BuildingBlock>* into;
    BuildingBlock block;
  };
  std::vector<Pending> stack;
  stack.push_back(Pending{&list, std::move(block)});
  while (!stack.empty()) {
    Pending item = std::move(stack.back());
    stack.pop_back();
    auto same = std::find_if(item.into->begin(), item.into->end(),
                             [&](const BuildingBlock& existing) { return existing.name == item.block.name; });
    if (same == item.into->end()) {
      item.into->push_back(std::move(item.block));
      continue;
    }
    same->lines_of_code = same->lines_of_code.value_or(0) + item.block.lines_of_code.value_or(0);
    std::vector<BuildingBlock>& children = item.block.children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      stack.push_back(Pending{&same->children, std::move(*child)});
    }
  }
}

Status<std::string> scan_php_package(const Psr4Map& psr4, const fs::path& root, const ScanOptions& options,
                                     BuildingBlock& package) {
  PhpScanContext context;
  context.package_name = package.name;
  context.options = &options;
  context.keep_external_references = options.include_external;
  context.root = root;
  const files::WorkspaceRoot workspace_root(root);
  context.workspace_root = &workspace_root;

  // Every prefix inside the root resolves names, whether or not its
  // directory exists; only existing directories become modules.
  std::map<std::string, std::vector<GroupEntry>> groups;  // by first component, in name order
  for (const auto& [prefix, dir] : psr4) {
    std::optional<std::string> relative = psr4_dir_inside_root(dir, root);
    if (!relative) continue;
    context.prefix_dirs[prefix] = lossy_utf8(*relative);

    std::error_code ec;
    if (!fs::is_directory(fs::status(dir, ec)) || ec) continue;
    if (!files::resolves_inside(dir, workspace_root)) continue;  // a link that leads elsewhere
    std::vector<std::string> components = path_component_strings(*relative);
    if (components.empty()) continue;  // the root itself: names only, no module
    std::string first = std::move(components.front());
    components.erase(components.begin());
    groups[first].push_back(GroupEntry{dir, lossy_utf8(*relative), std::move(components)});
  }

  std::vector<BuildingBlock> children;
  for (auto& [first, entries] : groups) {
    // Within a group, directories in path order: lib/core before lib/ext.
    std::stable_sort(entries.begin(), entries.end(), [](const GroupEntry& a, const GroupEntry& b) {
      return compare_paths(a.path, b.path) < 0;
    });
    if (entries.size() == 1 && entries.front().rest.empty()) {
      Result<BuildingBlock> module = build_php_directory_module(entries.front().dir, context);
      if (!module.ok()) return Err(std::move(module).error());
      module->name = first;
      module->path = entries.front().path;
      children.push_back(std::move(module).value());
      continue;
    }

    // Several directories under one first component, or one deeper down:
    //   a/b/c and a/b/d  ->  a { b { c, d } }   (b counts c + d)
    BuildingBlock group(first, first, BuildingBlockKind::Module, Language::Php);
    std::uint64_t total = 0;
    for (GroupEntry& entry : entries) {
      Result<BuildingBlock> scanned = build_php_directory_module(entry.dir, context);
      if (!scanned.ok()) return Err(std::move(scanned).error());
      BuildingBlock module = std::move(scanned).value();
      total += module.lines_of_code.value_or(0);
      if (entry.rest.empty()) {
        // The first component itself is mapped: its contents join the group
        // as they are (a directory mapped twice lists its modules twice).
        std::move(module.children.begin(), module.children.end(), std::back_inserter(group.children));
        std::move(module.references.begin(), module.references.end(), std::back_inserter(group.references));
        continue;
      }
      module.name = entry.rest.back();
      module.path = entry.path;
      if (entry.rest.size() == 1) {
        group.children.push_back(std::move(module));
        continue;
      }
      // Wrap it in one module per component between the group and itself:
      // rest [b, c] gives b (path a/b, c's count) holding c.
      std::optional<std::uint64_t> lines = module.lines_of_code;
      BuildingBlock wrapped = std::move(module);
      for (std::size_t i = entry.rest.size() - 1; i >= 1; --i) {
        std::string path = first;
        for (std::size_t j = 0; j < i; ++j) path += "/" + entry.rest[j];
        BuildingBlock outer(entry.rest[i - 1], std::move(path), BuildingBlockKind::Module, Language::Php);
        outer.lines_of_code = lines;
        outer.children.push_back(std::move(wrapped));
        wrapped = std::move(outer);
      }
      merge_block_by_name(group.children, std::move(wrapped));
    }
    group.lines_of_code = total;
    std::stable_sort(group.children.begin(), group.children.end(),
                     [](const BuildingBlock& a, const BuildingBlock& b) { return a.name < b.name; });
    children.push_back(std::move(group));
  }

  std::uint64_t lines = total_line_count(children);
  package.children = std::move(children);
  package.lines_of_code = lines == 0 ? std::nullopt : std::optional<std::uint64_t>(lines);
  return Ok();
}

}  // namespace velkor::scanner::php
