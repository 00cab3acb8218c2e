#pragma once
// Cargo manifests: which crates a workspace has, each crate's block with its
// declared dependencies, and the library names that differ from the package
// names.
//
//   [workspace] members = ["crates/*", "tools/cli"]   -> the member crates
//   [package] name = "my-core"                         -> crate block my-core
//   [dependencies] serde = "1"                         -> reference serde
//   [lib] name = "core_lib"                            -> core_lib -> my-core
//
// Only these keys are read: "workspace" and its "members", "package" and its
// "name", the three dependency tables (their keys only) and "lib"."name".
// A member with '*' takes every directory with a Cargo.toml down to two
// levels below the pattern's parent; the pattern's last component is never
// matched. Members stay inside the workspace root: "../shared/*" or an
// absolute member is skipped with a warning. The first crate of a name wins.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/workspace_file.h"
#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/package_finder.h"
#include "scanner/rust/scan_context.h"
#include "toml/toml_reader.h"

namespace velkor::scanner::rust {

// A manifest text parsed, or the refusal naming the file and the place:
//   "<path>: recursion limit exceeded at line 3 column 9"
// Besides what breaks the TOML grammar (nesting deeper than the reader's
// bound among it, marked `too_deep`), a number that does not fit 64 bits is
// refused: TOML's integers are 64-bit signed and its floats doubles, and
// Cargo refuses such a manifest too.
struct ManifestFault {
  std::string message;
  bool too_deep = false;
};
Result<toml::Value, ManifestFault> parse_manifest(std::string_view text, const std::filesystem::path& manifest);

// A manifest read and parsed, or the text of its failure: the read error
// naming the file, or the refusal of parse_manifest.
Result<toml::Value> read_manifest_table(const std::filesystem::path& manifest, const files::WorkspaceRoot* root);

// The crate blocks of the workspace at `root`, in discovery order. Fails when
// the root manifest is missing ("Cargo.toml not found at ..."), unreadable,
// not TOML, has neither [workspace] nor [package], or is a single package
// without a string name; a broken member is left out without a word.
Result<std::vector<BuildingBlock>> discover_crates(const std::filesystem::path& root, const ScanOptions& options,
                                                   const files::WorkspaceRoot* workspace_root);

// The crate block of Cargo.toml in `dir`, or the failure.
Result<BuildingBlock> read_crate_manifest(const std::filesystem::path& dir, const files::WorkspaceRoot* root);

// The crate block of one parsed manifest: named by package.name, its
// references the keys of [dependencies], [dev-dependencies] and
// [build-dependencies] in that order, each table's keys in byte order.
//   "No [package] section found in Cargo.toml"
//   "Package name not found or not a string"
Result<BuildingBlock> crate_block_from_manifest(const std::filesystem::path& dir, const toml::Value& manifest);

// One plain reference per key of a dependency table, in key order; none for
// a value that is not a table.
std::vector<DependencyReference> declared_dependency_references(const toml::Value* table);

// [lib] name -> package name for the packages whose library name is not the
// package name with '-' read as '_'. Unusable manifests give no entry.
LibNames map_crate_lib_names(const PackageDirectoryMap& packages, const files::WorkspaceRoot* root);

// The [lib] name of a parsed manifest, if it is a string.
std::optional<std::string> manifest_lib_name(const toml::Value& manifest);
// The package.name of a parsed manifest, if it is a string.
std::optional<std::string> manifest_package_name(const toml::Value& manifest);

}  // namespace velkor::scanner::rust
