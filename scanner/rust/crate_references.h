#pragma once
// The last two passes over the finished crate trees of a workspace.
//
// Completion: a reference into its own crate whose item is itself a module
// path of that crate (use crate::model::user as a whole module) gets that
// path as its module part:  app, -, model::user  ->  app, model::user,
// model::user.
//
// Normalisation: a reference into a workspace crate names the deepest
// module of that crate its path passes through, and the item right below
// it; a module with a "mod" block is named by it:
//   app, store::Db, open   ->  app, store::mod, Db   (store has submodules)
//   app, util, helper      ->  app, util, helper     (util is a leaf)
// References that became equal are then kept once per block, at their first
// place.

#include <set>
#include <string>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner::rust {

// The "::"-joined paths of the blocks (child names below `prefix`).
void collect_module_paths(const std::vector<BuildingBlock>& blocks, const std::string* prefix,
                          std::set<std::string>& paths);

// Completion over every crate, in place.
void crate_reference_completion(std::vector<BuildingBlock>& crates);

// Normalisation over every crate, in place.
void resolve_module_references(std::vector<BuildingBlock>& crates);

}  // namespace velkor::scanner::rust
