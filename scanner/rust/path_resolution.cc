#include "scanner/rust/path_resolution.h"

#include <cwctype>
#include <locale.h>

#include "model/block_lookup.h"
#include "model/text_split.h"
#include "model/unicode_text.h"

namespace velkor::scanner::rust {
namespace {

constexpr std::string_view kSeparator = "::";

bool is_relative_root(std::string_view segment) {
  return segment == "self" || segment == "crate" || segment == "super";
}

// The text after the first "::", or nothing without one.
std::string_view rest_after_first(std::string_view path) {
  std::size_t at = path.find(kSeparator);
  return at == std::string_view::npos ? std::string_view() : path.substr(at + kSeparator.size());
}

std::string joined(std::string_view head, std::string_view tail) {
  if (head.empty()) return std::string(tail);
  if (tail.empty()) return std::string(head);
  std::string out(head);
  out += kSeparator;
  out += tail;
  return out;
}

// The value under (module path with `suffix` appended, name), or null. The
// key is built in a buffer of the thread, so a lookup allocates nothing
// once the buffer has grown: every path of a file tries several keys, and
// most find none.
const ReexportMap::mapped_type* find_key(const ReexportMap* map, std::string_view module_path,
                                         std::string_view name, std::string_view suffix = {}) {
  if (!map || map->empty()) return nullptr;
  thread_local ReexportKey key;
  key.module_path.assign(module_path).append(suffix);
  key.name.assign(name);
  auto found = map->find(key);
  return found == map->end() ? nullptr : &found->second;
}

}  // namespace

std::string_view first_segment(std::string_view path) {
  std::size_t at = path.find(kSeparator);
  return at == std::string_view::npos ? path : path.substr(0, at);
}

std::vector<std::string_view> split_segments(std::string_view path) { return collect_split_segments(path, kSeparator); }

std::string join_segments(const std::vector<std::string_view>& segments, std::size_t from, std::size_t to) {
  std::string out;
  to = std::min(to, segments.size());
  for (std::size_t i = from; i < to; ++i) {
    if (i != from) out += kSeparator;
    out += segments[i];
  }
  return out;
}

bool begins_lowercase(std::string_view name) {
  if (name.empty()) return false;
  unsigned char lead = static_cast<unsigned char>(name[0]);
  if (lead < 0x80) return lead >= 'a' && lead <= 'z';
  std::size_t pos = 0;
  char32_t cp = decode_utf8_at(name, pos);
  if (cp < 0xAA) return false;
  // The C.UTF-8 locale carries the Unicode lower-case property.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return false;
  return iswlower_l(static_cast<wint_t>(cp), utf8) != 0;
}

bool names_crate(std::string_view name, const NameSet& names) {
  if (names.empty()) return false;
  // One buffer of the thread: the lookups allocate nothing once it has grown.
  thread_local std::string key;
  key.assign(name);
  if (names.contains(key)) return true;
  if (key.find('_') == std::string::npos) return false;
  for (char& c : key) {
    if (c == '_') c = '-';
  }
  return names.contains(key);
}

// The current module's own path first loses "::mod" (a directory module is
// the directory) and the "lib" or "main" of the crate root file, so that
// self:: in lib.rs names the crate itself. Then:
//   self::x        current::x
//   super::..::x   current less one segment per super, then x
//   crate::x       crate_name::x
std::string resolve_relative_path(std::string_view path, std::string_view current, std::string_view crate_name) {
  if (path.empty()) return std::string(path);
  if (current.size() > 4 && current.ends_with("::mod")) current.remove_suffix(5);
  std::vector<std::string_view> base = split_segments(current);
  if (base.size() >= 2 && (base[1] == "lib" || base[1] == "main")) base.erase(base.begin() + 1);
  std::vector<std::string_view> segments = split_segments(path);
  std::vector<std::string_view> out;
  std::size_t skip = 0;
  if (segments[0] == "self") {
    out = base;
    skip = 1;
  } else if (segments[0] == "super") {
    std::size_t k = 0;
    while (k < segments.size() && segments[k] == "super") ++k;
    out.assign(base.begin(), base.end() - static_cast<std::ptrdiff_t>(std::min(k, base.size())));
    skip = k;
  } else if (segments[0] == "crate") {
    out.push_back(crate_name);
    skip = 1;
  } else {
    return std::string(path);
  }
  out.insert(out.end(), segments.begin() + static_cast<std::ptrdiff_t>(skip), segments.end());
  return join_segments(out);
}

std::string expand_lib_name(std::string_view path, const LibNames& lib_names) {
  auto found = lib_names.find(std::string(first_segment(path)));
  if (found == lib_names.end()) return std::string(path);
  std::string out = found->second;
  std::size_t at = path.find(kSeparator);
  if (at != std::string_view::npos) out += path.substr(at);
  return out;
}

// In order: a path into a package of the workspace stays; crate:: becomes
// the package; self:: and super:: resolve against the writing module; a
// longer path is an outside crate's (standard library, declared dependency)
// or else a module of the package; a single name is an item beside the
// writing file's module.
std::string resolve_reexport_target(std::string_view path, const ReexportResolutionContext& context,
                                    std::string_view key_module_path, std::string_view writer_module_path) {
  static const LibNames kNoLibNames;
  std::string p = expand_lib_name(path, context.lib_names ? *context.lib_names : kNoLibNames);
  std::string_view first = first_segment(p);
  if (context.package_names && names_crate(first, *context.package_names)) return p;
  const std::string& pkg = context.package_name;
  if (p.starts_with("crate::")) return pkg + p.substr(5);
  // self:: and super:: are relative to the module that writes the re-export.
  if (first == "self" || first == "super") {
    return resolve_relative_path(p, writer_module_path.empty() ? key_module_path : writer_module_path, pkg);
  }
  if (p.find(kSeparator) != std::string::npos) {
    // An outside crate's path stays outside: std::io::Result is no module
    // of the crate that re-exports it.
    if (first == "std" || first == "core" || first == "alloc" || first == "proc_macro" ||
        (context.external_roots && context.external_roots->contains(underscore_form(first)))) {
      return p;
    }
    if (p.starts_with(pkg + "::")) return p;
    return pkg + "::" + p;
  }
  std::vector<std::string_view> key = split_segments(key_module_path);
  if (key.size() >= 3) return join_segments(key, 0, key.size() - 1) + "::" + p;
  if (key.size() == 2 && key[1] != "lib") return std::string(key_module_path) + "::" + p;
  return pkg + "::" + p;
}

// Roots whose paths can lead into the workspace; everything else (locals,
// enum variants, outside crates) is not worth resolving.
bool PathResolver::is_known_path_root(std::string_view name) const {
  if (is_relative_root(name)) return true;
  std::string key(name);
  if (declared_modules_.contains(key)) return true;
  if (context_.lib_names && context_.lib_names->contains(key)) return true;
  return context_.crate_names && names_crate(name, *context_.crate_names);
}

// A module the file declares is made explicit (self::, or one super:: per
// enclosing inline module, since the declaration stands at the file's top
// level); an imported module name gives way to the path it was imported
// from; a library name to its package name.
std::string PathResolver::expand_local_prefix(std::string_view path) const {
  std::string first(first_segment(path));
  if (declared_modules_.contains(first)) {
    if (inline_modules_.empty()) return "self::" + std::string(path);
    std::string out;
    for (std::size_t i = 0; i < inline_modules_.size(); ++i) out += "super::";
    return out + std::string(path);
  }
  auto imported = imported_modules_.find(first);
  if (imported != imported_modules_.end()) {
    std::string out = imported->second;
    std::size_t at = path.find(kSeparator);
    if (at != std::string_view::npos) out += path.substr(at);
    return out;
  }
  static const LibNames kNoLibNames;
  return expand_lib_name(path, context_.lib_names ? *context_.lib_names : kNoLibNames);
}

// Inline modules extend the file's module path: mod inner { } in
// app::net::mod is app::net::inner.
std::string PathResolver::current_module_path() const {
  if (inline_modules_.empty()) return module_path_;
  std::string_view base = module_path_;
  if (base.ends_with("::mod")) base.remove_suffix(5);
  std::string out(base);
  for (const std::string& name : inline_modules_) {
    out += kSeparator;
    out += name;
  }
  return out;
}

// The first two segments (crate, name) are looked up as a module re-export
// of the crate root (crate::lib) or of the module f itself; for another
// crate also under its '-' and '_' spellings. The value replaces both.
//   app::db::open  with (app::lib, db) -> app::store::db  ->  app::store::db::open
std::string PathResolver::apply_module_reexports(std::string_view path) const {
  const ReexportMap* map = context_.module_reexports;
  if (!map || map->empty()) return std::string(path);
  std::vector<std::string_view> segments = split_segments(path);
  if (segments.size() < 2) return std::string(path);
  std::string_view f = segments[0];
  std::string_view s = segments[1];
  const std::string* found = find_key(map, f, s, "::lib");
  if (!found) found = find_key(map, f, s);
  if (!found && f != context_.crate_name) {
    std::string dashed_f = dash_form(f);
    if (dashed_f != f) found = find_key(map, dashed_f, s, "::lib");
    std::string underscored_f = underscore_form(f);
    if (!found && underscored_f != f) found = find_key(map, underscored_f, s, "::lib");
  }
  if (!found) return std::string(path);
  return joined(*found, join_segments(segments, 2));
}

// The module part M and the item N are looked up as an item re-export of M,
// of M's lib file, of the own crate root (from the crate root file, or for
// M the crate itself), and of M under its '-' and '_' spellings. The value
// is the module that defines N.
//   app::Db  with (app::lib, Db) -> app::store  ->  app::store::Db
std::string PathResolver::apply_item_reexports(std::string_view path) const {
  const ReexportMap* map = context_.item_reexports;
  if (!map || map->empty()) return std::string(path);
  std::size_t at = path.rfind(kSeparator);
  if (at == std::string_view::npos) return std::string(path);
  std::string_view m = path.substr(0, at);
  std::string_view n = path.substr(at + kSeparator.size());
  const std::string& crate = context_.crate_name;
  const std::string* found = find_key(map, m, n);
  if (!found) found = find_key(map, m, n, "::lib");
  std::string_view file = module_path_;
  bool crate_root_file = file.starts_with(crate) && (file.substr(crate.size()) == "::lib" ||
                                                     file.substr(crate.size()) == "::main");
  if (!found && (crate_root_file || m == crate)) {
    found = find_key(map, crate, n, "::lib");
  }
  if (!found) {
    // The crate part as its manifest may spell it, also for a crate root
    // written alone (my_core::Thing with the re-export in my-core's lib.rs).
    std::string_view f = first_segment(m);
    std::string_view r = rest_after_first(m);
    for (const std::string& form : {dash_form(f), underscore_form(f)}) {
      if (found || form == f) continue;
      std::string module = joined(form, r);
      found = find_key(map, module, n);
      if (!found) found = find_key(map, module, n, "::lib");
    }
  }
  if (!found) return std::string(path);
  return *found + "::" + std::string(n);
}

// First segment: the target crate (the crate itself for self, crate and
// super); last segment: the item; the segments between: the module inside
// the target, for workspace crates only. Outside crates count only when the
// scan asks for them, and never carry a module part.
std::optional<DependencyReference> PathResolver::make_rust_reference(std::string_view path) const {
  if (path.empty()) return std::nullopt;
  std::vector<std::string_view> segments = split_segments(path);
  std::string_view first = segments.front();
  bool internal = first == context_.crate_name || is_relative_root(first) ||
                  (context_.crate_names && names_crate(first, *context_.crate_names));
  bool include_external = context_.options && context_.options->include_external;
  if (!internal && !include_external) return std::nullopt;
  std::optional<std::string> further;
  if (internal && segments.size() >= 3) further = join_segments(segments, 1, segments.size() - 1);
  std::string target = is_relative_root(first) ? context_.crate_name : std::string(first);
  return DependencyReference(std::move(target), std::move(further), std::string(segments.back()));
}

std::optional<DependencyReference> PathResolver::resolve(std::string_view path) const {
  std::string resolved = resolve_relative(expand_local_prefix(path));
  return make_rust_reference(apply_item_reexports(apply_module_reexports(resolved)));
}

void collect_lowercase_paths(std::vector<std::pair<std::string, std::string>> pairs, const PathResolver& resolver,
                             std::unordered_map<std::string, std::string>& aliases) {
  for (auto& [name, path] : pairs) {
    if (!begins_lowercase(name) || !resolver.is_known_path_root(first_segment(path))) continue;
    aliases[std::move(name)] = resolve_relative_path(resolver.expand_local_prefix(path), resolver.module_path(),
                                                     resolver.context().crate_name);
  }
}

}  // namespace velkor::scanner::rust
