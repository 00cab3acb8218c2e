#pragma once
// The records the parts of the Rust scanner hand each other during one scan
// of a workspace. The package finder builds them once, before any crate is
// scanned; afterwards every task only reads them, so nothing locks them.
//
//   PackageDirectoryMap  package name -> directory of its Cargo.toml, for
//                        every manifest below the root (crate or not)
//   LibNames             [lib] name -> package name, only where the two
//                        differ beyond '-' versus '_'
//   ReexportMap          (key module path of a file, exported name) ->
//                        crate-qualified module path
//   CrateScanContext     what every module file of one crate is scanned with
//   ReadFiles            path -> what a file read for the re-export index
//                        gave, so the module scan does not read it again
//
// The key module path of a file is its package name and its own module name:
// src/net/wire.rs of app gives app::wire, not app::net::wire.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/workspace_file.h"
#include "scanner/common/package_finder.h"

namespace velkor::scanner::rust {

// Ordered by name, so every walk over it is the same on every run.
using PackageDirectoryMap = std::map<std::string, std::filesystem::path>;
using LibNames = std::unordered_map<std::string, std::string>;
using NameSet = std::unordered_set<std::string>;

struct ReexportKey {
  std::string module_path;
  std::string name;

  bool operator==(const ReexportKey&) const = default;
};

struct ReexportKeyHash {
  std::size_t operator()(const ReexportKey& key) const {
    std::size_t first = std::hash<std::string>{}(key.module_path);
    return first ^ (std::hash<std::string>{}(key.name) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
  }
};

using ReexportMap = std::unordered_map<ReexportKey, std::string, ReexportKeyHash>;

struct RustFileFacts;  // file_facts.h
// Looked up by path only, never listed.
using ReadFiles = std::unordered_map<std::string, std::shared_ptr<const RustFileFacts>>;

// What one package contributes to the two re-export maps.
struct ReexportIndex {
  ReexportMap item_reexports;    // -> the module that holds the exported name
  ReexportMap module_reexports;  // -> what the exported name itself stands for

  bool operator==(const ReexportIndex&) const = default;
};

// What resolve_reexport_target needs of the scan while a package is indexed.
// The sets are the scan's own, shared by every package's task: a copy per
// task would cost the square of the number of packages.
struct ReexportResolutionContext {
  const LibNames* lib_names = nullptr;
  const NameSet* package_names = nullptr;  // every package of the directory map; null: none
  std::string package_name;                // the package being indexed
  // Declared dependencies with '-' read as '_': paths rooted in them belong
  // to outside crates.
  const NameSet* external_roots = nullptr;
};

// Shared by every module file scan of one crate; only `crate_name` differs
// between the crates of one scan.
struct CrateScanContext {
  std::string crate_name;  // the package name, '-' kept
  const ScanOptions* options = nullptr;
  const NameSet* crate_names = nullptr;  // the discovered crates, as their manifests spell them
  const NameSet* dependency_names = nullptr;  // keys of every crate's dependency tables
  const ReexportMap* item_reexports = nullptr;
  const ReexportMap* module_reexports = nullptr;
  const LibNames* lib_names = nullptr;
  // The crate's files the re-export index read; null, or a file missing
  // there, reads it.
  const ReadFiles* read_files = nullptr;
  // Files are read only when, links resolved, they lie inside this root.
  // Null reads without that check (unit tests of plain strings).
  const files::WorkspaceRoot* workspace_root = nullptr;
};

}  // namespace velkor::scanner::rust
