#pragma once
// Finding blocks in a workspace tree and classifying references.
//
// Tools name blocks in two ways: as a module path ("app::api::rest", block
// names joined with "::" starting at a package) or as a file path relative to
// the workspace root ("app/src/api/rest.rs"). A package is the first block of
// non-zero kind met on the way down from a root; the group names above it are
// never part of a module path.
//
// Every walk here keeps its own stack: a tree is as deep as the workspace's
// folders, and that depth is the input's to decide.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/building_block.h"
#include "model/result.h"
#include "model/workspace_load_error.h"

namespace velkor {

// Package names, each beside its form with every '-' written as '_'. Only
// membership counts; the iteration order means nothing.
using ModulePathSet = std::unordered_set<std::string>;

// The two name forms under which '-' and '_' count alike in package names
// and module paths: the underscore form writes every '-' as '_', the dash
// form every '_' as '-'. The length never changes. A name map is keyed by
// one form and looked up in that same form.
//   underscore_form("my-core") -> "my_core"    dash_form("my_core") -> "my-core"
std::string underscore_form(std::string_view text);
std::string dash_form(std::string_view text);

// Whether a and b are equal once every '-' reads as '_'; allocates nothing.
bool equal_underscore_form(std::string_view a, std::string_view b);

enum class ReferenceClass : std::uint8_t {
  SamePackage = 0,  // points into the package that holds the reference
  Internal = 1,     // into another package of the workspace
  External = 2,     // anything else
};

// Appends `block` when its kind is not Group and stops there; otherwise
// visits its children in order the same way.
void collect_module_blocks(const BuildingBlock& block, std::vector<const BuildingBlock*>& out);

// The packages of a tree in depth-first order, children in stored order.
std::vector<const BuildingBlock*> list_packages(const std::vector<BuildingBlock>& roots);

// The roots of a multi-language scan: the whole list when it holds more than
// one block and all of them are language roots (Group with empty path);
// otherwise nothing.
std::vector<const BuildingBlock*> language_roots(const std::vector<BuildingBlock>& roots);

// Every package name, and the same name with '-' replaced by '_'.
ModulePathSet module_path_set(const std::vector<BuildingBlock>& roots);

// Only the reference's target is read. `current_package` is the name of the
// package that holds the reference. '-' and '_' count alike; case, '.' and
// "::" are compared as they stand.
//   target "my_lib" in package "my-lib"                  -> SamePackage
//   target "my-lib" with a package "my_lib" in the set   -> Internal
//   target "regex" with no such package                  -> External
ReferenceClass classify_module_reference(const DependencyReference& reference, std::string_view current_package,
                                         const ModulePathSet& packages);

// Succeeds when `module_path` names a block: its first segment a package's
// name, each further segment the name of a direct child. Otherwise fails with
// WorkspaceLoadError::other and a sentence that lists the package names.
Status<WorkspaceLoadError> find_block_by_path(const std::vector<BuildingBlock>& roots, std::string_view module_path);

// Turns a tool argument into a module path. A file path (relative to the
// workspace root, or starting with the workspace directory) gives the module
// path of the block scanned for it: the block whose path it is, or the one
// read from that source file; an argument without '/' that matches no
// block's path passes through unchanged as a module path, and so does one
// with '/' whose first "::" segment names a package ('-' and '_' alike), as
// npm scoped names do; any other argument fails with
// WorkspaceLoadError::other.
//   resolve_block_name(roots, "/ws", "/ws/app/src/lib.rs") -> "app::lib"
//   resolve_block_name(roots, "/ws", "app::lib")           -> "app::lib"
//   resolve_block_name(roots, "/ws", "@scope/kit::server") -> "@scope/kit::server"
Result<std::string, WorkspaceLoadError> resolve_block_name(const std::vector<BuildingBlock>& roots,
                                                           std::string_view workspace_dir,
                                                           std::string_view argument);

// The module path of the first block (package first, then depth first)
// whose path or source file equals `rel_path` once `workspace_dir` is
// removed from its front.
std::optional<std::string> find_file_block_in_packages(const std::vector<const BuildingBlock*>& packages,
                                                       std::string_view workspace_dir, std::string_view rel_path);

// The search behind find_file_block_in_packages over `blocks`; `names` holds
// the module-path segments above `blocks` and is left as it was given.
std::optional<std::string> find_file_block(std::span<const BuildingBlock> blocks, std::string_view workspace_dir,
                                           std::string_view rel_path, std::vector<std::string>& names);

// Whether two paths name the same place by their components: '/' and '\'
// both separate; repeated and trailing separators and "." after the first
// component are ignored; a drive letter matches in either case; everything
// else is compared byte for byte.
bool path_text_equals(std::string_view a, std::string_view b);

// When `path` lies under `base` (component by component, the base itself
// included), what is left of it joined with '/'; otherwise nothing.
//   strip_path_text_prefix("C:\\ws\\app\\lib.rs", "c:/ws") -> "app/lib.rs"
std::optional<std::string> strip_path_text_prefix(std::string_view path, std::string_view base);

// The largest number of "::" separators among the members other than
// `skipped` (compared byte for byte), and at least `start`.
std::size_t max_module_depth_except(const ModulePathSet& module_paths, std::string_view skipped, std::size_t start);

// " a :: b ::" -> ["a", "b"]: split at "::", trimmed, empty segments dropped.
std::vector<std::string> split_module_path(std::string_view text);

std::vector<std::string> copy_block_names(const std::vector<const BuildingBlock*>& blocks);

}  // namespace velkor
