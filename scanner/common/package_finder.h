#pragma once
// The contract between the scan entry and the language scanners.
//
// A package finder is one language's strategy for turning a directory into
// package blocks with their module trees. Each language registers one
// shared, immutable finder (language_registration.h); the scan entry calls it
// for the workspace root or, when the root carries no marker of the language,
// for each nested workspace found below it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/building_block.h"
#include "model/result.h"

namespace velkor::scanner {

// What every package finder receives. A plain value: the scan entry copies it
// (for nested workspaces with `nested_workspace` set) and never changes the
// caller's copy in place.
struct ScanOptions {
  // When present, a finder keeps only the packages with one of these names
  // (exact bytes; see retain_selected_packages). Present but empty keeps none.
  std::optional<std::vector<std::string>> package_filter;
  // Workspace paths that are not scanned, matched by is_ignored_path.
  std::optional<std::vector<std::string>> ignore_paths;
  // Language scanners also read their test source sets.
  bool include_tests = false;
  // Also record references to crates outside the workspace; the server's
  // scans leave it clear.
  bool include_external = false;
  // This scan is one of several nested workspaces of one root. The scan entry
  // then filters external references over the combined result, so finders
  // that filter their own references leave that step out.
  bool nested_workspace = false;

  bool operator==(const ScanOptions&) const = default;
};

// A scan's failure travels as its display text; only the text reaches users.
using ScanResult = Result<std::vector<BuildingBlock>, std::string>;

class PackageFinder {
 public:
  virtual ~PackageFinder() = default;

  // Finds the packages under `root` and scans their modules. Paths of the
  // returned blocks are relative to `root` (empty for `root` itself) or
  // absolute; the scan entry relies on that when it merges nested
  // workspaces under their relative directory.
  virtual ScanResult find_packages(const std::filesystem::path& root,
                                   const ScanOptions& options) const = 0;

  // Whether `dir` is the root of a multi-package workspace of this language.
  // Never fails: every failure reads as false.
  virtual bool is_workspace_root(const std::filesystem::path& /*dir*/) const { return false; }
};

}  // namespace velkor::scanner
