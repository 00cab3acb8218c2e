#pragma once
// The block trees of the graph tests are those of the architecture tests:
//
//   Tree t;
//   t.block("app::net::client", 12)                  // package app, modules net, client
//    .ref("app::net::client", "core", "db", "Repo")   // import { Repo } from 'core/db'
//   std::vector<BuildingBlock> roots = t.packages();  // or {group(t, "ws")}

#include <string>

#include "core/architecture/tests/arch_trees.h"

namespace velkor::visualization::testing {

using architecture::testing::Tree;

inline BuildingBlock group(const Tree& tree, std::string name) {
  return tree.language_root(std::move(name), Language::JavaScript);
}

}  // namespace velkor::visualization::testing
