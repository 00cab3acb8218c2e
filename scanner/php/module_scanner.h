#pragma once
// Module trees of PHP packages, built from the PSR-4 directories of
// composer.json.
//
// Every PSR-4 directory becomes a module, every sub-directory below it a
// directory module and every .php file (any ASCII case) a file module with
// its non-blank line count and one reference per `use` name that resolves
// into the package. With App\ mapped to src/:
//   src/Models/User.php                      -> blog::src::Models::User
//   use App\Services\Mailer;  (in User.php)  -> blog, src::Services::Mailer
// PSR-4 directories that share a first path component meet under one group
// module named after it: lib/core and lib/ext give lib { core, ext }.
//
// What is never scanned: entries with a skipped name (hidden names, vendor,
// build, ...), entries matched by the ignore paths (taken relative to the
// workspace root), PSR-4 directories outside the workspace root, links whose
// target lies outside it, and links back into a directory being scanned.
// Files that cannot be read or are not valid UTF-8 are skipped with a
// warning.
//
// Directories are listed level by level and every file of a PSR-4 directory
// is parsed on the scan pool at once; the tree is then assembled bottom-up,
// children in name order, so neither scheduling nor the depth of the tree
// changes the result.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "model/result.h"
#include "scanner/common/entry_tasks.h"
#include "scanner/common/package_finder.h"
#include "scanner/common/tree_sitter_support.h"

namespace velkor::files {
class WorkspaceRoot;  // files/workspace_file.h
}  // namespace velkor::files

namespace velkor::scanner::php {

// PSR-4 namespace prefix (trailing backslashes removed: "App") to the
// directory it maps to (the workspace root joined with the manifest's
// value). Ordered by prefix, byte by byte.
using Psr4Map = std::map<std::string, std::filesystem::path>;

// What every step of one package scan reads; never written during the scan.
struct PhpScanContext {
  std::string package_name;               // the target of every internal reference
  const ScanOptions* options = nullptr;   // never null during a scan
  std::filesystem::path root;             // every block and location path is relative to it
  // Prefix to its directory relative to the root, "/" between names, no
  // trailing slash; "" for the root itself.
  std::map<std::string, std::string> prefix_dirs;
  // Keep names that resolve nowhere, as references to the module "unknown".
  // The workspace loading never asks for them, so scans leave this clear.
  bool keep_external_references = false;
  // The workspace root with links resolved. Links that lead outside it are
  // not followed, and no file is read through one. Null outside a package
  // scan: a directory scan then resolves `root` itself.
  const files::WorkspaceRoot* workspace_root = nullptr;
};

// Drops what the process keeps of the PHP texts it has parsed (a
// benchmark's cold start).
void forget_parsed_php_sources();

// Fills `package` with the modules of the PSR-4 directories and its line
// count. Fails, leaving the package as it was, when a PSR-4 directory exists
// but cannot be listed; the text is the listing's failure.
Status<std::string> scan_php_package(const Psr4Map& psr4, const std::filesystem::path& root,
                                     const ScanOptions& options, BuildingBlock& package);

// The directory module of `dir` with everything below it, unnamed (the
// caller names it). A `dir` that does not exist gives an empty module; one
// that cannot be listed fails; sub-directories that cannot be listed, and
// those left without modules, are passed over.
Result<BuildingBlock> build_php_directory_module(const std::filesystem::path& dir, const PhpScanContext& context);

// One entry of the listing of `dir`: a PHP file gives its file module, a
// directory its directory module (named after it, dropped when it holds no
// module); anything else gives nothing.
std::optional<ModuleValue> scan_php_entry(const std::filesystem::path& entry, const PhpScanContext& context,
                                          const std::filesystem::path& dir);

// Whether the last extension of the name is "php" in any ASCII case:
// User.php, Legacy.PHP; not view.phtml, not .php.
bool is_php_source_file(const std::filesystem::path& path);

// Lines that are not empty once Unicode white space is trimmed; "\r\n" ends a
// line like "\n", and the text after the last line feed counts when it is
// not blank.  "a\n\n  \t\nb" -> 2
std::uint64_t count_nonblank_lines(std::string_view text);
// The same for a file read as UTF-8 text.
Result<std::uint64_t> count_code_lines(const std::filesystem::path& file);

// The syntax tree of a PHP source (text outside the PHP tags is allowed).
// Syntax errors still give a tree; nothing when the grammar cannot be set.
std::optional<Tree> parse_php_source(std::string_view text);

// The name of the file's first namespace declaration, as written
// ("App\Models"); nothing when the file declares none.
std::optional<std::string> find_php_namespace(const Tree& tree, std::string_view text);

// One reference per resolvable qualified name of every use declaration, in
// source order. Each carries `file`, the whole declaration's text and the
// line it begins on. A grouped use counts member by member, each joined to
// the group's prefix: `use App\Models\{Post, Comment};` reads as
// `use App\Models\Post, App\Models\Comment;`.
std::vector<DependencyReference> collect_php_use_references(const Tree& tree, std::string_view text,
                                                            const std::string& file, std::string_view namespace_name,
                                                            const PhpScanContext& context);

// Resolves one used name (as written, "App\Models\User") from a file in
// `namespace_name`: through the longest PSR-4 prefix it starts with, else
// within the file's own top-level namespace, else (when asked for) as an
// external "unknown" name. No location is set.
std::optional<DependencyReference> resolve_php_use_name(std::string_view name, std::string_view namespace_name,
                                                        const PhpScanContext& context);

// Inserts `block` into `list`, merging it into the first block of the same
// name: its children are merged the same way, level by level, and its line
// count is added (the merged count is always present). Without such a block
// it is appended.
void merge_block_by_name(std::vector<BuildingBlock>& list, BuildingBlock block);

}  // namespace velkor::scanner::php
