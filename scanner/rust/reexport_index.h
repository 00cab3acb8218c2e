#pragma once
// Where re-exported names really live. For every package, the top-level
// `pub use` items of each .rs file below its source directory, and the glob
// re-exports of its public inline modules (a prelude), are recorded under
// the file's key module path:
//
//   src/lib.rs of app:  pub use crate::model::User;
//     item   (app::lib, User)     -> app::model
//   pub use self::inner::codecs;
//     item   (app::lib, codecs)   -> app::inner
//     module (app::lib, codecs)   -> app::inner::codecs
//   pub mod prelude { pub use crate::types::*; }
//     module (app::lib, prelude)  -> app::types
//
// Aliases, plain globs and use items that are not plainly `pub` give
// nothing. A later entry with an equal key replaces the earlier one.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "scanner/rust/file_facts.h"
#include "scanner/rust/scan_context.h"

namespace velkor::scanner {
struct ScanOptions;  // scanner/common/package_finder.h
class Tree;          // scanner/common/tree_sitter_support.h
}  // namespace velkor::scanner

namespace velkor::scanner::rust {

// Never fails: unreadable files, files that do not parse and a package
// without a source directory contribute nothing. With `read_files`, the
// package is a crate about to be scanned: each file that the module scan
// may take is parsed whole and kept there by path.
ReexportIndex build_reexport_index(const std::string& package_name, const std::filesystem::path& package_dir,
                                   const ReexportResolutionContext& context, const ScanOptions& options,
                                   const files::WorkspaceRoot* workspace_root, ReadFiles* read_files = nullptr);

// Whether the text holds `pub use`, or `pub mod name {` (white space and
// comments between the words allowed): only such files can re-export
// anything, so the others give no entries.
bool may_reexport(std::string_view text);

// The entries of a parsed file as it writes them.
WrittenReexports collect_written_reexports(const Tree& tree, std::string_view text);
std::size_t written_reexports_size(const WrittenReexports& written);

// The entries of one file, resolved and recorded as build_reexport_index
// records them.
void index_written_reexports(const WrittenReexports& written, std::string_view key_module_path,
                             std::string_view file_module_path, const ReexportResolutionContext& context,
                             ReexportIndex& index);

// The entries of one file's text, as build_reexport_index records them.
void index_reexports_of_file(std::string_view text, std::string_view key_module_path,
                             std::string_view file_module_path, const ReexportResolutionContext& context,
                             ReexportIndex& index);

}  // namespace velkor::scanner::rust
