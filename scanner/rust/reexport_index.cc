#include "scanner/rust/reexport_index.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"
#include "scanner/rust/module_files.h"
#include "scanner/rust/path_resolution.h"
#include "scanner/rust/rust_syntax.h"

namespace velkor::scanner::rust {
namespace fs = std::filesystem;
namespace {

// (exported name, target path as written)
using Entry = std::pair<std::string, std::string>;

TSNode field(TSNode node, TSFieldId id) { return ts_node_child_by_field_id(node, id); }

// Each leaf path of a pub use: its last segment is exported from the module
// in front of it (an item entry); a lower-case last segment may itself be a
// module (a module entry). Aliases are not recorded.
void pub_use_entries(TSNode argument, std::string_view source, std::vector<Entry>& items,
                     std::vector<Entry>& modules) {
  for (const std::string& written : flatten_use_tree(argument, source)) {
    std::string_view path = written;
    std::size_t at = path.find("::");
    if (at != std::string_view::npos) path.remove_prefix(at + 2);
    if (path.empty()) continue;
    std::vector<std::string_view> segments = split_segments(path);
    std::string last(segments.back());
    if (segments.size() == 1) {
      items.emplace_back(last, last);
      continue;
    }
    if (begins_lowercase(last)) modules.emplace_back(last, std::string(path));
    items.emplace_back(last, join_segments(segments, 0, segments.size() - 1));
  }
}

std::size_t skip_blank(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    char c = text[pos];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++pos;
    } else if (text.substr(pos, 2) == "//") {
      std::size_t end = text.find('\n', pos);
      pos = end == std::string_view::npos ? text.size() : end;
    } else if (text.substr(pos, 2) == "/*") {
      std::size_t end = text.find("*/", pos + 2);
      pos = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  return pos;
}

}  // namespace

bool may_reexport(std::string_view text) {
  for (std::size_t at = text.find("pub"); at != std::string_view::npos; at = text.find("pub", at + 3)) {
    std::size_t pos = skip_blank(text, at + 3);
    std::string_view next = text.substr(pos, 3);
    if (next == "use") return true;
    if (next != "mod") continue;
    pos = skip_blank(text, pos + 3);
    while (pos < text.size() && text[pos] != '{' && text[pos] != ';' && text[pos] != ' ' && text[pos] != '/' &&
           text[pos] != '\n') {
      ++pos;
    }
    if (skip_blank(text, pos) < text.size() && text[skip_blank(text, pos)] == '{') return true;
  }
  return false;
}

WrittenReexports collect_written_reexports(const Tree& tree, std::string_view text) {
  WrittenReexports written;
  for (TSNode item : item_children(tree.root())) {
    std::string_view kind = node_kind(item);
    if (item_visibility(item, text) != Visibility::kPub) continue;
    if (kind == "use_declaration") {
      TSNode argument = field(item, rust_fields().argument);
      if (ts_node_is_null(argument)) continue;
      std::vector<Entry> found_modules;
      pub_use_entries(argument, text, written.items, found_modules);
      for (Entry& entry : found_modules) {
        written.modules.push_back(WrittenReexports::Module{std::move(entry.first), std::move(entry.second), {}});
      }
    } else if (kind == "mod_item") {
      TSNode body = field(item, rust_fields().body);
      if (ts_node_is_null(body)) continue;
      std::string name(node_text(field(item, rust_fields().name), text));
      for (TSNode inner : item_children(body)) {
        if (node_kind(inner) != "use_declaration" || item_visibility(inner, text) != Visibility::kPub) continue;
        TSNode argument = field(inner, rust_fields().argument);
        if (ts_node_is_null(argument)) continue;
        if (std::optional<std::string> glob = glob_import_path(argument, text)) {
          written.modules.push_back(WrittenReexports::Module{name, std::move(*glob), name});
        }
      }
    }
  }
  return written;
}

std::size_t written_reexports_size(const WrittenReexports& written) {
  std::size_t size = sizeof(WrittenReexports);
  for (const auto& [name, target] : written.items) size += 2 * sizeof(std::string) + name.size() + target.size();
  for (const WrittenReexports::Module& module : written.modules) {
    size += sizeof(WrittenReexports::Module) + module.name.size() + module.path.size() +
            (module.inline_module ? module.inline_module->size() : 0);
  }
  return size;
}

void index_written_reexports(const WrittenReexports& written, std::string_view key_module_path,
                             std::string_view file_module_path, const ReexportResolutionContext& context,
                             ReexportIndex& index) {
  for (const auto& [name, target] : written.items) {
    index.item_reexports[ReexportKey{std::string(key_module_path), name}] =
        resolve_reexport_target(target, context, key_module_path, file_module_path);
  }
  for (const WrittenReexports::Module& module : written.modules) {
    // Targets in an inline module are written from inside it.
    std::string writer(file_module_path);
    if (module.inline_module) {
      if (writer.ends_with("::mod")) writer.resize(writer.size() - 5);
      writer += "::" + *module.inline_module;
    }
    index.module_reexports[ReexportKey{std::string(key_module_path), module.name}] =
        resolve_reexport_target(module.path, context, key_module_path, writer);
  }
}

void index_reexports_of_file(std::string_view text, std::string_view key_module_path,
                             std::string_view file_module_path, const ReexportResolutionContext& context,
                             ReexportIndex& index) {
  if (!may_reexport(text)) return;
  std::optional<Tree> tree = parse_rust_source(text);
  if (!tree) return;
  index_written_reexports(collect_written_reexports(*tree, text), key_module_path, file_module_path, context, index);
}

namespace {

// A file of the walk: where it lies, and whether the module scan may take
// it (then it is parsed whole).
struct WalkedFile {
  fs::path path;
  std::string relative;  // below the source directory
  bool whole = false;
};

// What reading one walked file gave; nothing when it could not be read.
struct ReadFile {
  bool read = false;
  std::shared_ptr<const RustFileFacts> facts;  // a whole file
  WrittenReexports reexports;                  // any other
};

ReadFile read_walked_file(const CrateScanContext& reader, const WalkedFile& file) {
  ReadFile out;
  Result<SourceText> text = read_rust_source(file.path, reader);
  if (!text.ok()) return out;
  out.read = true;
  if (file.whole) {
    out.facts = rust_file_facts(*text);
  } else if (may_reexport(*text)) {
    if (std::optional<Tree> tree = parse_rust_source(*text)) out.reexports = collect_written_reexports(*tree, *text);
  }
  return out;
}

}  // namespace

// Every .rs file below the source directory, at any depth, in name order;
// links are not followed and ignored names are skipped below it. The files
// are read and parsed on the pool, and their entries recorded in walk
// order. A crate's files that the module scan keeps are parsed whole for
// it; a test file it leaves out, like any file of another package, only
// when it may re-export.
ReexportIndex build_reexport_index(const std::string& package_name, const fs::path& package_dir,
                                   const ReexportResolutionContext& context, const ScanOptions& options,
                                   const files::WorkspaceRoot* workspace_root, ReadFiles* read_files) {
  ReexportIndex index;
  std::optional<fs::path> source_dir = find_source_dir(package_dir);
  if (!source_dir) return index;
  CrateScanContext reader;
  reader.workspace_root = workspace_root;
  fs::path base = *source_dir;
  const std::optional<std::vector<std::string>>* ignore_paths = &options.ignore_paths;
  DirectoryWalker walker(base, std::nullopt, [base, ignore_paths](const WalkEntry& entry) {
    return !is_ignored_path(entry.path, base, *ignore_paths);
  });
  std::vector<WalkedFile> walked;
  while (std::optional<WalkItem> item = walker.next()) {
    const WalkEntry* entry = std::get_if<WalkEntry>(&*item);
    if (!entry || entry->is_dir || file_extension(entry->file_name().native()) != "rs") continue;
    std::string relative;
    if (!strip_path_prefix_text(entry->path.native(), base.native(), relative)) continue;
    relative = lossy_utf8(relative);
    bool whole = read_files && keep_source_file(relative, options.include_tests);
    walked.push_back(WalkedFile{entry->path, std::move(relative), whole});
  }
  std::vector<ReadFile> files = map_entries_in_parallel(
      walked, reader, [](const CrateScanContext& reader, const WalkedFile& file) -> std::optional<ReadFile> {
        return read_walked_file(reader, file);
      });
  for (std::size_t i = 0; i < walked.size(); ++i) {
    if (!files[i].read) continue;
    const std::string& relative = walked[i].relative;
    std::string key = package_name + "::" + module_name_from_path(relative);
    std::string module_path = module_path_of_file(package_name, relative);
    if (files[i].facts) {
      index_written_reexports(files[i].facts->reexports, key, module_path, context, index);
      (*read_files)[walked[i].path.native()] = std::move(files[i].facts);
    } else {
      index_written_reexports(files[i].reexports, key, module_path, context, index);
    }
  }
  return index;
}

}  // namespace velkor::scanner::rust
