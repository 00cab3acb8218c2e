#pragma once
// Small block trees for the graph tests, written as module paths:
//
//   Tree t;
//   t.block("app::net::client", 12)                  // package app, modules net, client
//    .ref("app::net::client", "core", "db", "Repo")   // import { Repo } from 'core/db'
//    .ref("app::ui", "app", std::nullopt, "net");     // a reference without module path
//   std::vector<BuildingBlock> roots = t.packages();  // or {t.group("ws")}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "model/text_split.h"

namespace velkor::visualization::testing {

class Tree {
 public:
  // Creates the blocks of `path` (the first segment a package, the others
  // modules) and sets the last one's line count when given.
  Tree& block(std::string_view path, std::optional<std::uint64_t> lines = std::nullopt) {
    BuildingBlock& b = find_or_create(path);
    if (lines) b.lines_of_code = lines;
    return *this;
  }

  Tree& ref(std::string_view from, std::string target, std::optional<std::string> module_path,
            std::string symbol, std::optional<SourceLocation> location = std::nullopt) {
    DependencyReference reference(std::move(target), std::move(module_path), std::move(symbol));
    reference.location = std::move(location);
    find_or_create(from).references.push_back(std::move(reference));
    return *this;
  }

  BuildingBlock& at(std::string_view path) { return find_or_create(path); }

  std::vector<BuildingBlock> packages() const { return packages_; }

  // The packages under one group root.
  BuildingBlock group(std::string name) const {
    BuildingBlock root = BuildingBlock::group(std::move(name), BuildingBlockKind::Group, Language::JavaScript);
    root.children = packages_;
    return root;
  }

 private:
  BuildingBlock& find_or_create(std::string_view path) {
    std::vector<BuildingBlock>* level = &packages_;
    BuildingBlock* found = nullptr;
    std::string file;
    bool top = true;
    for (std::string_view segment : collect_split_segments(path, "::")) {
      file += file.empty() ? "" : "/";
      file += segment;
      found = nullptr;
      for (BuildingBlock& candidate : *level) {
        if (candidate.name == segment) found = &candidate;
      }
      if (!found) {
        level->emplace_back(std::string(segment), file, top ? BuildingBlockKind::Package : BuildingBlockKind::Module,
                            Language::JavaScript);
        found = &level->back();
      }
      level = &found->children;
      top = false;
    }
    return *found;
  }

  std::vector<BuildingBlock> packages_;
};

}  // namespace velkor::visualization::testing
