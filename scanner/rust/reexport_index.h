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

#include <filesystem>
#include <string_view>

#include "scanner/common/package_finder.h"
#include "scanner/rust/scan_context.h"

namespace velkor::scanner::rust {

// Never fails: unreadable files, files that do not parse and a package
// without a source directory contribute nothing.
ReexportIndex build_reexport_index(const std::string& package_name, const std::filesystem::path& package_dir,
                                   const ReexportResolutionContext& context, const ScanOptions& options,
                                   const files::WorkspaceRoot* workspace_root);

// The entries of one file's text, as build_reexport_index records them.
void index_reexports_of_file(std::string_view text, std::string_view key_module_path,
                             std::string_view file_module_path, const ReexportResolutionContext& context,
                             ReexportIndex& index);

}  // namespace velkor::scanner::rust
