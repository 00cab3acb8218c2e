#pragma once
// Small workspaces for the cycle tests: one language root, packages and
// modules created from their module paths, references added as edges.
//
//   TreeBuilder t;
//   t.edge("p::a", "p::b").edge("p::b", "p::a");   // package p, modules a, b
//   std::vector<BuildingBlock> roots = t.roots();

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cycles/module_path.h"
#include "model/building_block.h"

namespace velkor::cycles::testing {

class TreeBuilder {
 public:
  TreeBuilder() : root_(BuildingBlock::group("javascript", BuildingBlockKind::Group, Language::JavaScript)) {}

  // Creates the blocks of `path` (its first piece a package) and sets the
  // last one's line count when given.
  TreeBuilder& module(std::string_view path, std::optional<std::uint64_t> lines = std::nullopt) {
    BuildingBlock& block = find_or_create(path);
    if (lines) block.lines_of_code = lines;
    return *this;
  }

  // A reference from the block `from` to the module path `to`, written as
  // package name plus module path; `located` gives it a source location.
  TreeBuilder& edge(std::string_view from, std::string_view to, std::string symbol = "x", bool located = true) {
    std::string target(to);
    std::optional<std::string> module_path;
    if (std::size_t sep = target.find("::"); sep != std::string::npos) {
      module_path = target.substr(sep + 2);
      target = target.substr(0, sep);
    }
    find_or_create(to);
    return reference(from, DependencyReference(target, module_path, std::move(symbol)), located);
  }

  // A reference written as given (its target need not exist).
  TreeBuilder& reference(std::string_view from, DependencyReference ref, bool located = true) {
    BuildingBlock& block = find_or_create(from);
    if (located) {
      ref.location = SourceLocation{std::string(from) + ".ts", "import " + ref.symbol, ++line_};
    }
    block.references.push_back(std::move(ref));
    return *this;
  }

  std::vector<BuildingBlock> roots() const { return {root_}; }
  BuildingBlock& root() { return root_; }

 private:
  BuildingBlock& find_or_create(std::string_view path) {
    std::vector<std::string_view> pieces = split_path_pieces(path);
    BuildingBlock* block = &root_;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      BuildingBlock* next = nullptr;
      for (BuildingBlock& child : block->children) {
        if (child.name == pieces[i]) next = &child;
      }
      if (!next) {
        BuildingBlockKind kind = i == 0 ? BuildingBlockKind::Package : BuildingBlockKind::Module;
        block->children.emplace_back(std::string(pieces[i]), std::string(pieces[i]), kind, Language::JavaScript);
        next = &block->children.back();
      }
      block = next;
    }
    return *block;
  }

  BuildingBlock root_;
  std::uint64_t line_ = 0;
};

}  // namespace velkor::cycles::testing
