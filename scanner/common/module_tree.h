#pragma once
// The module-tree walk every module scanner shares.
//
// A language says, through a small policy, which entries of a directory take
// part (which files are sources, which folders are left out) and how one
// source file becomes a module block; the walk does the rest:
//   - directories are listed level by level, the directories of one level
//     in parallel on the scan pool, the entries of each sorted by name;
//   - every kept file is scanned on the pool at once;
//   - the tree is assembled bottom-up: a directory block gets its kept
//     children in name order and the sum of their line counts, and a
//     directory without a module below it is dropped.
// So neither parallelism nor the depth of the tree changes the result.
//
// Links: a directory is entered once per walk, by its identity (device,
// inode), however many routes through links lead to it; the first route in
// walk order (shallowest level, then name order) keeps it. Links whose
// target lies outside the workspace root are not followed, for files as
// for directories.

#include <filesystem>
#include <optional>
#include <string>

#include "files/workspace_file.h"
#include "model/building_block.h"
#include "model/result.h"

namespace velkor::scanner {

class ModuleTreePolicy {
 public:
  virtual ~ModuleTreePolicy() = default;

  // Whether a regular file (links resolved) below the walked directory is a
  // source of the language that takes part.
  virtual bool keep_file(const std::filesystem::path& file) const = 0;
  // Whether a directory (links resolved) below the walked directory is
  // walked.
  virtual bool keep_directory(const std::filesystem::path& dir) const = 0;
  // A kept file as its module block; nothing leaves it out (the policy says
  // why in its own log line). Called on the scan pool.
  virtual std::optional<BuildingBlock> scan_file(const std::filesystem::path& file) const = 0;
  // Whether scan_file reads the file (read_source_text): the walk then looks
  // up each kept file's version while it lists the folder, where that costs
  // least, and hands it to the read.
  virtual bool reads_files() const { return true; }
  // The block of a directory below the walked one, without children; the
  // walk adds them and their line total.
  virtual BuildingBlock directory_block(const std::filesystem::path& dir) const = 0;
  // Told of every directory block the tree keeps, deepest first.
  virtual void directory_kept(const BuildingBlock& /*block*/) const {}
  // Told of a directory below the walked one that cannot be listed, with
  // "<dir>: <the platform's error text>"; the walk goes on without it.
  virtual void directory_skipped(const std::string& /*error*/) const {}
};

// Fills `top` (the block of `dir` itself) with the module tree below `dir`.
// A `dir` that does not exist leaves `top` as it is; one that cannot be
// listed fails with "<dir>: <the platform's error text>"; a subdirectory
// that cannot be listed adds nothing.
Result<BuildingBlock> walk_module_tree(const std::filesystem::path& dir, BuildingBlock top,
                                       const ModuleTreePolicy& policy, const files::WorkspaceRoot& root);

}  // namespace velkor::scanner
