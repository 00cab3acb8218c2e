#pragma once
// Small block trees for the architecture tests, written as module paths:
//
//   Tree t;
//   t.block("shop::cart::totals", 12)      // package shop, module cart, module totals
//    .ref("shop::cart", "db", "store")     // cart imports db's module store
//    .ref("web::main", "shop");            // a whole-package import
//   std::vector<BuildingBlock> roots = t.packages();

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "model/text_split.h"

namespace velkor::architecture::testing {

class Tree {
 public:
  // Creates the blocks of `path` (the first segment a package) and sets the
  // last one's line count when given.
  Tree& block(std::string_view path, std::optional<std::uint64_t> lines = std::nullopt) {
    BuildingBlock& b = find_or_create(path);
    if (lines) b.lines_of_code = lines;
    return *this;
  }

  // A reference in the block `from` to `target` (a package name as written)
  // with an optional module path inside it.
  Tree& ref(std::string_view from, std::string target, std::optional<std::string> module_path = std::nullopt) {
    find_or_create(from).references.emplace_back(std::move(target), std::move(module_path), "x");
    return *this;
  }

  // The same with the imported item and, when given, where it stands.
  Tree& ref(std::string_view from, std::string target, std::optional<std::string> module_path, std::string symbol,
            std::optional<SourceLocation> location = std::nullopt) {
    DependencyReference reference(std::move(target), std::move(module_path), std::move(symbol));
    reference.location = std::move(location);
    find_or_create(from).references.push_back(std::move(reference));
    return *this;
  }

  // The block of `path`, created when missing, for changes the builders
  // above do not make.
  BuildingBlock& at(std::string_view path) { return find_or_create(path); }

  // The packages as top-level blocks.
  std::vector<BuildingBlock> packages() const { return packages_; }

  // The packages under one language root named `root`.
  BuildingBlock language_root(std::string root, Language language) const {
    BuildingBlock group = BuildingBlock::group(std::move(root), BuildingBlockKind::Group, language);
    group.children = packages_;
    return group;
  }

 private:
  BuildingBlock& find_or_create(std::string_view path) {
    std::vector<BuildingBlock>* level = &packages_;
    BuildingBlock* found = nullptr;
    bool top = true;
    for (std::string_view segment : collect_split_segments(path, "::")) {
      found = nullptr;
      for (BuildingBlock& candidate : *level) {
        if (candidate.name == segment) found = &candidate;
      }
      if (!found) {
        level->emplace_back(std::string(segment), std::string(segment),
                            top ? BuildingBlockKind::Package : BuildingBlockKind::Module, Language::JavaScript);
        found = &level->back();
      }
      level = &found->children;
      top = false;
    }
    return *found;
  }

  std::vector<BuildingBlock> packages_;
};

inline std::string fixture(std::string_view name) { return std::string(VELKOR_FIXTURES) + "/" + std::string(name); }

}  // namespace velkor::architecture::testing
