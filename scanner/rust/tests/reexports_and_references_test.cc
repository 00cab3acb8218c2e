// The re-export index of a package, and the completion and normalisation of
// references over finished crate trees.

#include <gtest/gtest.h>

#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/rust/crate_references.h"
#include "scanner/rust/reexport_index.h"

namespace velkor::scanner::rust {
namespace {

using velkor::scanner::testing::LogCapture;
using velkor::scanner::testing::TempTree;

// Turns the index into a sorted map with readable "module / name" keys, so the expected entries
// can be written as plain strings.
std::map<std::string, std::string> entries(const ReexportMap& map) {
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : map) out[key.module_path + " / " + key.name] = value;
  return out;
}

TEST(ReexportIndex, PubUseItemsAndPreludeGlobs) {
  LibNames lib_names;
  NameSet external{"serde"};
  NameSet packages{"app", "my-core"};
  ReexportResolutionContext context{&lib_names, &packages, "app", &external};
  ReexportIndex index;
  // One source mixes the forms that are indexed with those that must leave no trace: the
  // restricted and private uses, the glob at the top level, and the glob in a module that is not
  // pub.
  index_reexports_of_file(
      "pub use crate::model::User;\n"
      "pub use self::inner::codecs;\n"
      "pub use a::{B, c::D};\n"
      "pub use x::Y as Z;\n"
      "pub use foo::*;\n"
      "pub use single;\n"
      "pub use std::io::Result;\n"
      "pub(crate) use hidden::H;\n"
      "use private::P;\n"
      "pub mod prelude { pub use crate::types::*; pub use crate::types::Thing; }\n"
      "mod closed { pub use crate::other::*; }\n",
      "app::lib", "app::lib", context, index);
  // The value is the module that holds the item, so c::D inside a::{...} gives app::a::c. A
  // renamed item is keyed by its original name, Y and not Z. x is not among the packages of this
  // context, so it resolves below app. single has no parent module and maps to its own full path.
  EXPECT_EQ(entries(index.item_reexports), (std::map<std::string, std::string>{
                                               {"app::lib / B", "app::a"},
                                               {"app::lib / D", "app::a::c"},
                                               {"app::lib / Result", "std::io"},
                                               {"app::lib / User", "app::model"},
                                               {"app::lib / Y", "app::x"},
                                               {"app::lib / codecs", "app::inner"},
                                               {"app::lib / single", "app::single"},
                                           }));
  // The lower-case codecs may be a module or an item, so it is in both maps: here with its full
  // path, above with its parent only. The glob inside the pub mod makes prelude stand for
  // app::types, while the Thing beside it adds no entry.
  EXPECT_EQ(entries(index.module_reexports), (std::map<std::string, std::string>{
                                                 {"app::lib / codecs", "app::inner::codecs"},
                                                 {"app::lib / prelude", "app::types"},
                                             }));
}

TEST(ReexportIndex, CommentsAndLineBreaksBetweenTheWords) {
  LibNames lib_names;
  NameSet packages{"app"};
  // The set of external crates may be null.
  ReexportResolutionContext context{&lib_names, &packages, "app", nullptr};
  ReexportIndex index;
  // The comments and line breaks sit where a plain match on "pub use" or "pub mod p {" would miss.
  // pub mod m has no body and so gives no entry.
  index_reexports_of_file("pub /* re-export */\n use crate::a::B;\npub mod m;\npub mod p // c\n{ pub use crate::t::*; }\n",
                          "app::lib", "app::lib", context, index);
  EXPECT_EQ(entries(index.item_reexports), (std::map<std::string, std::string>{{"app::lib / B", "app::a"}}));
  EXPECT_EQ(entries(index.module_reexports), (std::map<std::string, std::string>{{"app::lib / p", "app::t"}}));
  // A fresh index is needed, since the first already holds the same entry for p and would hide a
  // miss. This source also has no pub use at its top level, only the one inside the module.
  ReexportIndex only_module;
  index_reexports_of_file("pub mod p\n{\n  pub use crate::t::*;\n}\n", "app::lib", "app::lib", context, only_module);
  EXPECT_EQ(entries(only_module.module_reexports), (std::map<std::string, std::string>{{"app::lib / p", "app::t"}}));
}

TEST(ReexportIndex, FilesOfAPackageUnderTheirKeyModulePaths) {
  TempTree tree;
  tree.write("src/lib.rs", "pub use crate::store::Db;\n");
  tree.write("src/net/mod.rs", "pub use self::wire::Frame;\n");
  // The first line is a valid re-export, but the file as a whole does not parse, so it adds
  // nothing and the other files are still indexed.
  tree.write("src/broken.rs", "pub use crate::x::Y;\nfn f( {\n");
  LibNames lib_names;
  NameSet packages{"app"};
  ReexportResolutionContext context{&lib_names, &packages, "app", nullptr};
  files::WorkspaceRoot root(tree.root());
  ReexportIndex index = build_reexport_index("app", tree.root(), context, ScanOptions{}, &root);
  // src/lib.rs is keyed as app::lib, whereas src/net/mod.rs is keyed as app::net without a mod
  // segment. self:: in the latter therefore leads to app::net::wire.
  EXPECT_EQ(entries(index.item_reexports), (std::map<std::string, std::string>{
                                               {"app::lib / Db", "app::store"},
                                               {"app::net / Frame", "app::net::wire"},
                                           }));
}

// Builds a module block with only a name and children, enough to shape a crate tree.
BuildingBlock block(std::string name, std::vector<BuildingBlock> children = {}) {
  BuildingBlock b(std::move(name), "", BuildingBlockKind::Module, Language::Rust);
  b.children = std::move(children);
  return b;
}

TEST(CrateReferences, CompletionThenNormalisationToTheDeepestModule) {
  BuildingBlock crate("my-tool", "", BuildingBlockKind::Package, Language::Rust);
  // store and model have a mod child, which stands for the directory's own file, while util is a
  // leaf. Normalisation must tell these apart: a path that stops at store has to go on to
  // store::mod.
  crate.children = {block("lib"), block("store", {block("mod"), block("db")}), block("util"),
                    block("model", {block("mod"), block("user")})};
  // Taken after the children are assigned, because that assignment replaces the blocks this
  // reference points into.
  std::vector<DependencyReference>& refs = crate.children[0].references;
  refs.emplace_back("my_tool", "store::Db", "open");        // -> store::mod, Db
  refs.emplace_back("my-tool", "store::Db", "close");       // the same once normalised, but another target spelling
  refs.emplace_back("my_tool", "util", "helper");           // a leaf: unchanged
  refs.emplace_back("my_tool", "store::db::Conn", "new");   // -> store::db, Conn
  refs.emplace_back("my_tool", "store::mod", "X");          // already names a mod block
  refs.emplace_back("my_tool", "Root", "Item");             // no module of the crate
  refs.push_back(DependencyReference::plain("my_tool", "model::user"));  // completed
  refs.push_back(DependencyReference::plain("my_tool", "Config"));       // not a module path
  refs.emplace_back("serde", std::nullopt, "Serialize");
  // The braces copy crate, so all references must be in place by now, and the results are read
  // from crates and not through refs.
  std::vector<BuildingBlock> crates{crate};
  // Completion runs first: it gives the plain model::user a module path, and only then is there a
  // path for normalisation to look at.
  crate_reference_completion(crates);
  resolve_module_references(crates);
  std::vector<std::string> out;
  for (const DependencyReference& r : crates[0].children[0].references) {
    out.push_back(r.target + " " + r.module_path.value_or("-") + " " + r.symbol);
  }
  // The longest run of segments that names a block becomes the module path, and the next segment
  // replaces the symbol: store::Db with open becomes store::mod with Db. When nothing is left
  // over, as with util, the symbol stays. The first two differ only in the spelling of the target,
  // and both are kept.
  EXPECT_EQ(out, (std::vector<std::string>{
                     "my_tool store::mod Db",
                     "my-tool store::mod Db",
                     "my_tool util helper",
                     "my_tool store::db Conn",
                     "my_tool store::mod X",
                     "my_tool Root Item",
                     "my_tool model::user model::user",
                     "my_tool - Config",
                     "serde - Serialize",
                 }));
}

// Paths that normalise to the same module and item leave one reference per
// block, the first written; another block keeps its own.
TEST(CrateReferences, EqualOnceNormalisedIsKeptOncePerBlock) {
  BuildingBlock crate("my_tool", "", BuildingBlockKind::Package, Language::Rust);
  crate.children = {block("lib"), block("util"), block("store", {block("mod"), block("db")})};
  // Each reference gets its own line number, the only thing that tells which of several equal ones
  // survived.
  auto at = [](std::uint64_t line, std::string target, std::string module_path, std::string symbol) {
    return DependencyReference(std::move(target), std::move(module_path), std::move(symbol))
        .with_location(SourceLocation{"src/lib.rs", "use", line});
  };
  // In the fourth, store::db is the deepest block and Conn the segment after it. The trailing new
  // is dropped, which makes it equal to the fifth.
  crate.children[0].references = {
      at(1, "my_tool", "store::Db", "open"),            // -> store::mod, Db
      at(2, "my_tool", "store::Db::open", "x"),         // -> store::mod, Db
      at(3, "my_tool", "store::mod", "Db"),             // already so
      at(4, "my_tool", "store::db::Conn::new", "new"),  // -> store::db, Conn
      at(5, "my_tool", "store::db::Conn", "z"),         // -> store::db, Conn
  };
  crate.children[1].references = {at(9, "my_tool", "store::Db", "open")};
  std::vector<BuildingBlock> crates{crate};
  resolve_module_references(crates);
  // Reads the location without a check, which holds because each reference here was built by at().
  auto listed = [](const BuildingBlock& b) {
    std::vector<std::string> out;
    for (const DependencyReference& r : b.references) {
      out.push_back(r.target + " " + r.module_path.value_or("-") + " " + r.symbol + " @" +
                    std::to_string(r.location->line));
    }
    return out;
  };
  EXPECT_EQ(listed(crates[0].children[0]),
            (std::vector<std::string>{"my_tool store::mod Db @1", "my_tool store::db Conn @4"}));
  EXPECT_EQ(listed(crates[0].children[1]), (std::vector<std::string>{"my_tool store::mod Db @9"}));
}

}  // namespace
}  // namespace velkor::scanner::rust
