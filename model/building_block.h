#pragma once
// The workspace tree.
//
// Vocabulary:
//   building block  one node of the tree: a language root, a package, a module,
//                   a folder grouping or a single file.
//   package         the first block of non-zero kind met on the way down from
//                   a root; everything below it belongs to it.
//   module path     the names of nested blocks joined with "::", starting at a
//                   package's name ("web::api::client"); group names above the
//                   package are never part of it.
//   reference       one import, use or declared dependency found in a block:
//                   it points at the block's own package, at another package
//                   of the workspace (internal), or outside (external).
//   snarvel         a strongly connected cluster of modules: every member
//                   reaches every other through references.
//
// The tree is plain data: owned values, deep-copied when copied, no back
// pointers, no shared nodes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/language.h"

namespace velkor {

enum class BuildingBlockKind : std::uint8_t {
  Group = 0,      // a language root, or the root of a nested workspace
  Package = 1,    // crate, npm or Composer package, Gradle module, ...
  Module = 2,     // a source file, or a directory-level module
  Directory = 3,   // a folder grouping inside a JavaScript/TypeScript package
  SourceFile = 4,  // a source file grouped under its declared package or namespace (Java, C#)
  File = 5,        // a single source file of the Go and Dart scanners
};

struct SourceLocation {
  std::string file;       // the source file's path as the scanner records it
  std::string line_text;  // that line, trimmed
  std::uint64_t line = 0;  // 1-based

  bool operator==(const SourceLocation&) const = default;
};

struct DependencyReference {
  std::string target;                      // the referenced package as the scanner names it
  std::optional<std::string> module_path;  // "::"-joined path inside the target, if any
  std::string symbol;                      // the imported item, or the target for a whole package
  std::optional<SourceLocation> location;

  DependencyReference() = default;
  DependencyReference(std::string target, std::optional<std::string> module_path, std::string symbol)
      : target(std::move(target)), module_path(std::move(module_path)), symbol(std::move(symbol)) {}

  // A reference to a whole package or item with no module path.
  static DependencyReference plain(std::string target, std::string symbol) {
    return DependencyReference(std::move(target), std::nullopt, std::move(symbol));
  }

  // Sets the location (replacing any earlier one) and returns the reference,
  // so scanners can chain it after construction.
  DependencyReference with_location(SourceLocation loc) && {
    location = std::move(loc);
    return std::move(*this);
  }

  bool operator==(const DependencyReference&) const = default;
};

struct BuildingBlock {
  std::optional<std::uint64_t> lines_of_code;
  std::string name;
  std::string path;  // directory or source file; empty for a language root
  // The source file the block was read from, relative to the workspace
  // root, where `path` does not name it: Java, Kotlin and C# blocks are
  // placed by their package or namespace, Python modules carry their
  // package's path. Empty otherwise.
  std::string source_file;
  std::vector<DependencyReference> references;
  std::vector<BuildingBlock> children;
  BuildingBlockKind kind = BuildingBlockKind::Group;
  Language language = Language::Rust;

  BuildingBlock() = default;
  BuildingBlock(std::string name, std::string path, BuildingBlockKind kind, Language language)
      : name(std::move(name)), path(std::move(path)), kind(kind), language(language) {}

  // A block without a path: language roots, nested-workspace groups before
  // their path is known, path-less Python modules.
  static BuildingBlock group(std::string name, BuildingBlockKind kind, Language language) {
    return BuildingBlock(std::move(name), std::string(), kind, language);
  }

  bool is_language_root() const { return kind == BuildingBlockKind::Group && path.empty(); }

  bool operator==(const BuildingBlock&) const = default;
};

// Deep copies of lists, element by element in order. A BuildingBlock copy is
// already deep (owned values, no shared nodes); these name the operation
// where a caller copies a whole tree or reference list on purpose.
inline std::vector<BuildingBlock> clone_building_blocks(const std::vector<BuildingBlock>& blocks) { return blocks; }
inline std::vector<BuildingBlock> clone_building_blocks_b(const std::vector<BuildingBlock>& blocks) { return blocks; }
inline std::vector<DependencyReference> clone_references(const std::vector<DependencyReference>& references) {
  return references;
}

// Lines of code of a list of blocks: a counted block hides the counts below
// it; a block without a count is worth the sum of its children.
std::uint64_t total_loc(const std::vector<BuildingBlock>& blocks);

// The block's own count when present, else total_loc of its children.
std::uint64_t block_lines_of_code(const BuildingBlock& block);

// target::[module_path::]symbol, e.g. "web::api::rest::Client".
std::string qualified_reference_path(const DependencyReference& reference);

// The location's line text with its words joined by single spaces (Unicode
// White_Space splits words).
std::string collapse_whitespace(const SourceLocation& location);

// Whether `list` holds a reference with the same target, symbol and module
// path (absent equals absent only); locations are not compared.
bool declared_dependency_list_contains(const DependencyReference& reference,
                                       const std::vector<DependencyReference>& list);

}  // namespace velkor
