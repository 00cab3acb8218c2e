#pragma once
// The module files of one crate and the tree of module blocks they make.
//
// A crate's top-level module files are the .rs files directly in its source
// directory (the first directory of the crate whose name holds "src") and
// the mod.rs of each subdirectory that has no file of its own name; a crate
// without a source directory takes the target files its manifest names
// ([lib], [[bin]], [[example]], [[test]], [[bench]] with a "path"). Each
// file's `mod name;` items bring in its submodules, found as name.rs or
// name/mod.rs beside or below it.
//
// For src/lib.rs (declaring net), src/net.rs (declaring wire),
// src/net/wire.rs and src/util/mod.rs of the crate app:
//   app            crate block, lines = all below
//     lib          leaf: lib.rs's lines and references
//     net          group: no references of its own
//       mod        net.rs's lines and references
//       wire       wire.rs
//     util         group
//       mod        util/mod.rs
// net.rs is a top-level file, so lib's declaration does not scan it again.
// A module that includes itself (through a path that leads back) stands as
// a placeholder without lines or references, with a warning.
//
// Files are read through the workspace reader: a file whose canonical path
// lies outside the workspace root is not read. Listings are sorted by name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/workspace_files.h"

namespace velkor::scanner::rust {

struct CrateScanContext;  // scanner/rust/scan_context.h

// One top-level module file of a crate and its block name.
struct ModuleFile {
  std::filesystem::path path;
  std::string name;
  std::filesystem::path module_root;  // where module paths are taken from
};

// What the module scan of one crate reads besides the crate context.
struct CrateFiles {
  std::filesystem::path crate_dir;
  std::vector<ModuleFile> files;
  std::set<std::filesystem::path> top_level_files;
};

// Fills the crate block with its module blocks and its line count. The
// crate is scanned from its own directory (the block's path). Never fails:
// what cannot be read is left out.
void scan_crate_modules(BuildingBlock& crate, const CrateScanContext& context);

// The top-level module files of the crate in `crate_dir`, in listing order.
CrateFiles list_crate_module_files(const std::filesystem::path& crate_dir, const CrateScanContext& context);

// The module tree of one top-level file. The in-progress set holds the
// identities of the files being scanned on the way down (the same file
// reached through a link counts once); it starts empty for each top-level
// file.
Result<BuildingBlock> scan_module_file(const std::filesystem::path& path, const std::filesystem::path& module_root,
                                       const CrateScanContext& context,
                                       const std::set<std::filesystem::path>& top_level_files,
                                       std::set<std::string>& in_progress);

// name.rs in `dir`, else name/mod.rs, when something exists there.
std::optional<std::filesystem::path> find_submodule_file(std::string_view name, const std::filesystem::path& dir);

// "src/net/wire.rs" -> "wire", "util/mod.rs" -> "util", "mod.rs" -> "mod".
std::string module_name_from_path(std::string_view path);

// The module path of a file below its module root: "lib.rs" -> app::lib,
// "net/wire.rs" -> app::net::wire, "util/mod.rs" -> app::util::mod.
std::string module_path_of_file(std::string_view crate_name, std::string_view relative);

// Whether a file is scanned. `relative` is its path below the crate
// directory, so a workspace kept below a folder named tests keeps its
// sources. Without include_tests, test_*.rs, *_test.rs, tests.rs and files
// below a tests directory are left out.
bool keep_source_file(std::string_view relative, bool include_tests);

// The first directory of the crate (links not followed, names in order)
// whose name contains "src".
std::optional<std::filesystem::path> find_source_dir(const std::filesystem::path& crate_dir);

// Lines that hold something once trimmed and do not begin with // or /*.
std::uint64_t count_rust_lines(std::string_view text);

// The text of a workspace source file, or the failure naming it. Refuses a
// file that is not regular, too large, not UTF-8, or whose canonical path
// lies outside the workspace root.
Result<SourceText> read_rust_source(const std::filesystem::path& path, const CrateScanContext& context);

}  // namespace velkor::scanner::rust
