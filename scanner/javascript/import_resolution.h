#pragma once
// Import specifiers of JavaScript and TypeScript turned into references.
//
// Every specifier gives exactly one reference and nothing here fails:
//   ./Button            -> own package, module path next to the importer
//   $lib, $lib/x        -> own package, lib::index and lib::x
//   @/x, ~/x            -> own package, module x
//   shared, @org/ui     -> the workspace package, module index
//   shared/utils/format -> the workspace package, module utils::format
//   react, @vendor/core -> an external package, no module path
// Module paths made here may still begin with "src"; the package scan removes
// that prefix when it flattens the src directory. A path that names a
// directory with an index file ends in "index" (@/stores/cart ->
// stores::cart::index); aliases and subpaths are looked up both in the
// package directory and in its src directory, since they name modules as the
// flattened tree does.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "model/building_block.h"

namespace velkor::scanner::javascript {

// The packages of one scan by exact, case-sensitive name, with the directory
// of each (used for the index-file probe of subpath imports).
using WorkspacePackages = std::map<std::string, std::filesystem::path, std::less<>>;

// What the source parser knows about the file it reads. Built once per file
// and shared by every parse of that file (one per script of a component).
struct FileParseContext {
  // Package name and module name joined with "::": ui::src::components::Card
  // for src/components/Card.tsx in package ui.
  std::string module_path;
  std::string package_name;
  // Never null while a file is scanned; the map outlives every context.
  const WorkspacePackages* workspace_packages = nullptr;
  // The file's path relative to the package directory, extension included.
  std::string file_path;
  std::filesystem::path package_dir;
};

// Removes one known source extension, longest first: page.svelte.ts -> page,
// Button.tsx -> Button, types.d.ts -> types.d; .cjs, .cts and .json stay.
std::string strip_source_extension(std::string_view text);

// For side-effect, namespace and dynamic imports and glob bases: the imported
// name is derived from the specifier.
DependencyReference resolve_import(std::string_view specifier, const FileParseContext& context);

// For default ("default") and named imports.
DependencyReference resolve_named_import(std::string_view specifier, std::string_view name,
                                         const FileParseContext& context);

// ../lib/api.ts from ui::src::components::Card -> src::lib::api. Extra ".."
// stop at the package directory.
std::string resolve_relative_specifier(std::string_view specifier, std::string_view importing_module_path);

// The text after "$lib/": stores/auth.svelte.ts -> lib::stores::auth.
std::string resolve_lib_alias(std::string_view rest);

// components::icons -> components::icons::index when that directory of the
// package holds an index source file and no source file of that name
// (components/icons.ts) stands beside it; otherwise the path unchanged. The probe
// never leaves the package directory: a path with a ".." segment is returned
// unchanged without looking at the disk.
std::string resolve_index_module(std::string_view module_path, const std::filesystem::path& package_dir);

// The text after the last "::", or the whole text.
std::string last_module_segment(std::string_view module_path);

}  // namespace velkor::scanner::javascript
