/*
 * Builds small block trees for the tests through nested calls that read like the tree itself.
 * Paths of modules and packages are derived from their names, so a test can tell from the path
 * which block a result came from.
 */
#pragma once
// Small block trees for the comparison tests.

#include <string>
#include <utility>
#include <vector>

#include "model/building_block.h"

namespace velkor::comparison::testing {

inline DependencyReference ref(std::string target, std::string symbol = "Item") {
  return DependencyReference::plain(std::move(target), std::move(symbol));
}

// The target names the package and the module the path inside it: ref_in("b", "y::z") stands for
// b::y::z.
inline DependencyReference ref_in(std::string target, std::string module, std::string symbol = "Item") {
  return DependencyReference(std::move(target), std::move(module), std::move(symbol));
}

inline BuildingBlock module(std::string name, std::vector<DependencyReference> refs = {},
                            std::vector<BuildingBlock> children = {}) {
  // The name is copied, not moved, because the path in the same call is built from it and the
  // order in which arguments are evaluated is not fixed.
  BuildingBlock block(name, name + ".ts", BuildingBlockKind::Module, Language::JavaScript);
  block.references = std::move(refs);
  block.children = std::move(children);
  return block;
}

// Children come before references here, the reverse of module().
inline BuildingBlock package(std::string name, std::vector<BuildingBlock> children = {},
                             std::vector<DependencyReference> refs = {}) {
  BuildingBlock block(name, "packages/" + name, BuildingBlockKind::Package, Language::JavaScript);
  block.references = std::move(refs);
  block.children = std::move(children);
  return block;
}

inline BuildingBlock group(std::string name, std::vector<BuildingBlock> children) {
  BuildingBlock block = BuildingBlock::group(std::move(name), BuildingBlockKind::Group, Language::JavaScript);
  block.children = std::move(children);
  return block;
}

}  // namespace velkor::comparison::testing
