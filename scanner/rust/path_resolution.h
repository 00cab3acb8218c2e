#pragma once
// Rust paths as text: from what a file writes to a crate-qualified path, and
// from there to a reference or nothing.
//
// The chain for a path found in a file (a use item or a path in code):
//   expand_local_prefix     store::save      -> self::store::save
//   resolve_relative_path   self::store::save in app::lib -> app::store::save
//   apply_module_reexports  app::db::open    -> app::store::db::open
//   apply_item_reexports    app::Db          -> app::store::Db
//   make_rust_reference     app::store::Db   -> app, store, Db
// A path is internal when it begins with the crate itself, self, crate,
// super, or a workspace crate ('_' in the source read as '-' in the
// manifest); anything else gives no reference unless the scan asks for
// outside crates too.
//
// Module paths of files: the crate name and the file's path below its module
// root without ".rs", joined with "::"; a mod.rs file ends in "::mod", the
// crate root file in "::lib" or "::main".

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/building_block.h"
#include "scanner/rust/scan_context.h"

namespace velkor::scanner::rust {

// The text before the first "::" (all of it without one).
std::string_view first_segment(std::string_view path);
std::vector<std::string_view> split_segments(std::string_view path);
std::string join_segments(const std::vector<std::string_view>& segments, std::size_t from = 0,
                          std::size_t to = static_cast<std::size_t>(-1));

// Whether a name begins with a lower-case letter: 'a' to 'z', or a character
// from U+00AA on that Unicode calls lower-case. '_' and digits do not count.
bool begins_lowercase(std::string_view name);

// Whether `name` or its '-' form is one of `names`. A set, since every
// candidate path of every file asks, and a workspace may hold many crates.
bool names_crate(std::string_view name, const NameSet& names);

// `path` against the module path `current` of the code that writes it:
// self, super (any number) and crate are made absolute; any other path is
// returned unchanged. The crate root file's own module is the crate alone.
//   ("super::c", "app::a::b::mod", "app") -> "app::a::c"
std::string resolve_relative_path(std::string_view path, std::string_view current, std::string_view crate_name);

// A library name in front replaced by its package name.
std::string expand_lib_name(std::string_view path, const LibNames& lib_names);

// A re-export entry's target made crate-qualified, for the maps the chain
// reads. `key_module_path` is the key module path of the file that writes
// it. Targets beginning with self:: or super:: are resolved against
// `writer_module_path`, the full module path of the code that writes them
// (app::net::wire, app::lib::prelude); the key module path when empty.
// Paths into the standard library or a declared dependency stay as written.
std::string resolve_reexport_target(std::string_view path, const ReexportResolutionContext& context,
                                    std::string_view key_module_path, std::string_view writer_module_path = {});

// The per-file state of the chain: the crate context, the file's module
// path, its top-level module declarations and imported module names, and
// the inline modules around the code being looked at.
class PathResolver {
 public:
  PathResolver(const CrateScanContext& context, std::string module_path)
      : context_(context), module_path_(std::move(module_path)) {}

  NameSet& declared_modules() { return declared_modules_; }
  const NameSet& declared_modules() const { return declared_modules_; }
  std::unordered_map<std::string, std::string>& imported_modules() { return imported_modules_; }
  const std::unordered_map<std::string, std::string>& imported_modules() const { return imported_modules_; }
  std::vector<std::string>& inline_modules() { return inline_modules_; }
  const std::string& module_path() const { return module_path_; }
  const CrateScanContext& context() const { return context_; }

  // self, crate, super, a declared module, a library name, or a workspace
  // crate (as written or with '_' read as '-').
  bool is_known_path_root(std::string_view name) const;
  std::string expand_local_prefix(std::string_view path) const;
  // The module path of the code inside the current inline modules.
  std::string current_module_path() const;
  std::string resolve_relative(std::string_view path) const {
    return resolve_relative_path(path, current_module_path(), context_.crate_name);
  }
  std::string apply_module_reexports(std::string_view path) const;
  std::string apply_item_reexports(std::string_view path) const;
  std::optional<DependencyReference> make_rust_reference(std::string_view path) const;

  // The whole chain for a use path or a path in code.
  std::optional<DependencyReference> resolve(std::string_view path) const;

 private:
  CrateScanContext context_;
  std::string module_path_;
  NameSet declared_modules_;
  std::unordered_map<std::string, std::string> imported_modules_;
  std::vector<std::string> inline_modules_;
};

// The module names a file's top-level use items bring into scope: each
// (local name, use path) pair whose name begins lower-case and whose path
// begins at a root the resolver knows maps the name to the path made
// absolute from the file's module. A later pair of the same name wins.
//   (config, crate::settings::config) in app::lib -> config: app::settings::config
//   (Config, ...), (io, std::io)                   -> nothing
void collect_lowercase_paths(std::vector<std::pair<std::string, std::string>> pairs, const PathResolver& resolver,
                             std::unordered_map<std::string, std::string>& aliases);

}  // namespace velkor::scanner::rust
