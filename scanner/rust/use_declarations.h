#pragma once
// The references of one Rust source file: every use item at any depth, and
// every path of two or more segments in the code whose first segment names
// something the scanner knows (a module of the file, a workspace crate, a
// library name, an imported module, a declared dependency, the standard
// library). Each candidate runs through the resolution chain of
// path_resolution.h and becomes a reference or nothing.
//
//   use crate::net::{client::Client, server as srv, util::*};   (in lib.rs)
//     -> app, net::client, Client   and   app, net, server
//   store::save(&db);   (after `use crate::store;`)
//     -> app, store, save
//
// Locations: a use item shows its lines (from its outer attributes to its
// ';') joined with line feeds, on its first line; a path in code shows its
// line, trimmed; a text over the evidence limit gives way to the statement's
// own text (text_helpers.h). A re-export facade (a public use whose names the file never
// uses itself, pointing into its own submodules) gives no reference. Equal
// references are kept once, at their first place.
//
// A file that does not parse is read line by line: each `use ...;` line
// gives at most one reference, for the path in front of its group or alias.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/building_block.h"
#include "scanner/rust/scan_context.h"

namespace velkor::scanner {
class Tree;  // scanner/common/tree_sitter_support.h
}  // namespace velkor::scanner

namespace velkor::scanner::rust {

// A file's use items and paths in code as it writes them, in text order,
// before anything is resolved: all its text alone gives, so it can be kept
// for a text seen again and resolved against each scan's context.
struct WrittenReferences {
  enum class Kind : std::uint8_t {
    kUse,          // parts: its leaf paths, globs left out
    kPath,         // parts: the segments of a path in code, two or more
    kEnterModule,  // parts: the name of an inline module whose body follows
    kLeaveModule,  // the end of that body
    kLine,         // parts: the path of a `use ...;` line of a file that does not parse
  };
  struct Event {
    Kind kind = Kind::kUse;
    std::vector<std::string> parts;
    std::string text;  // the evidence text
    std::uint64_t line = 0;
    // A public use item whose names the file never uses itself: its paths
    // into the module's own submodules are only re-exports.
    bool facade = false;
  };
  bool parsed = false;
  NameSet declared_modules;                                  // the top-level module items
  std::vector<std::pair<std::string, std::string>> imports;  // (name, path) of the top-level use items
  std::vector<Event> events;
};

// The written references of a parsed file, and of one that does not parse.
WrittenReferences collect_written_references(const Tree& tree, std::string_view source);
WrittenReferences collect_written_lines(std::string_view source);

// The bytes they hold, for a cache's budget.
std::size_t written_references_size(const WrittenReferences& written);

// The references they make in the file `file_path` of module `module_path`.
std::vector<DependencyReference> resolve_written_references(const WrittenReferences& written,
                                                            std::string_view file_path,
                                                            std::string_view module_path,
                                                            const CrateScanContext& context);

// `file_path` is copied into every location; `module_path` is the file's
// module path (app::lib, app::net::wire, app::util::mod).
std::vector<DependencyReference> scan_rust_file(std::string_view source, std::string_view file_path,
                                                std::string_view module_path, const CrateScanContext& context);

// What the module scan needs of one file, from a single parse: its
// references and the names of its `mod name;` items (none when it does not
// parse).
struct RustFileScan {
  std::vector<DependencyReference> references;
  std::vector<std::string> submodules;
};
RustFileScan scan_rust_module_source(std::string_view source, std::string_view file_path,
                                     std::string_view module_path, const CrateScanContext& context);

// The line-by-line reading of a file that does not parse.
std::vector<DependencyReference> scan_rust_lines(std::string_view source, std::string_view file_path,
                                                 std::string_view module_path, const CrateScanContext& context);

}  // namespace velkor::scanner::rust
