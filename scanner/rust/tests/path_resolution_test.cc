// The text chain from a path as written to a crate-qualified path and a
// reference.

#include <gtest/gtest.h>

#include "scanner/rust/tests/test_context.h"

#include "scanner/rust/path_resolution.h"

namespace velkor::scanner::rust {
namespace {

using Workspace = testing::TestWorkspace;

// Folds the optional, its three fields and a missing module path into one string, so a single
// comparison checks them all. "none" means no reference was made, while "-" means a reference
// without a module path.
std::string text(const std::optional<DependencyReference>& reference) {
  if (!reference) return "none";
  return reference->target + " | " + reference->module_path.value_or("-") + " | " + reference->symbol;
}

TEST(ResolveRelativePath, SelfSuperAndCrateAgainstTheCurrentModule) {
  struct Case {
    const char* path;
    const char* current;
    const char* want;
  };
  // A last segment of lib, main or mod names the file and not a module, so self::x in app::main is
  // app::x. super::c in app::a::b::mod drops mod, then b, and gives app::a::c. Two supers from
  // app::a climb past the crate name and leave the bare x. A path with none of the three prefixes
  // comes back as written.
  const Case cases[] = {
      {"self::a::B", "app::lib", "app::a::B"},
      {"crate::a::B", "app::lib", "app::a::B"},
      {"crate::a::B", "app::net::wire", "app::a::B"},
      {"super::c", "app::a::b::mod", "app::a::c"},
      {"super::super::x", "app::a", "x"},
      {"self::x", "app::main", "app::x"},
      {"self::x", "app::util::mod", "app::util::x"},
      {"other::x", "app::lib", "other::x"},
      {"", "app::lib", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_relative_path(c.path, c.current, "app"), c.want) << c.path << " in " << c.current;
  }
}

TEST(MakeRustReference, InternalPathsOnlyUnlessOutsideCratesAreAsked) {
  Workspace ws;
  PathResolver lib(ws.context("app"), "app::lib");
  EXPECT_EQ(text(lib.make_rust_reference("app::net::client::Client")), "app | net::client | Client");
  // With only crate and item, the module path is absent and not an empty string, hence the "-".
  EXPECT_EQ(text(lib.make_rust_reference("app::Config")), "app | - | Config");
  // A workspace crate written with '_' keeps it; the '-' form is matched.
  EXPECT_EQ(text(lib.make_rust_reference("my_core::store::Db")), "my_core | store | Db");
  EXPECT_EQ(text(lib.make_rust_reference("crate::x::Y")), "app | x | Y");
  // ext_lib is neither a crate of the test workspace nor a declared dependency, so no reference is
  // made while outside crates are not asked for.
  EXPECT_EQ(text(lib.make_rust_reference("ext_lib::run")), "none");
  EXPECT_EQ(text(lib.make_rust_reference("")), "none");
  // The context points at ws.options, so the flag is set before a second context and resolver are
  // made. For an outside crate the io part is dropped: only the crate and the last segment remain.
  ws.options.include_external = true;
  PathResolver outside(ws.context("app"), "app::lib");
  EXPECT_EQ(text(outside.make_rust_reference("ext_lib::io::run")), "ext_lib | - | run");
}

TEST(ExpandLocalPrefix, DeclaredModulesImportsAndLibraryNames) {
  Workspace ws;
  ws.lib_names["core_lib"] = "my-core";
  PathResolver resolver(ws.context("app"), "app::lib");
  // These accessors hand out the resolver's own sets by reference. What is inserted here steers
  // the expansions below.
  resolver.declared_modules().insert("a");
  resolver.imported_modules()["store"] = "app::store";
  // A declared module gains self::, an imported one is replaced by its full path, and a library
  // name by its package name. An unknown root such as x::y is left alone.
  EXPECT_EQ(resolver.expand_local_prefix("a::b"), "self::a::b");
  EXPECT_EQ(resolver.expand_local_prefix("store::save"), "app::store::save");
  EXPECT_EQ(resolver.expand_local_prefix("core_lib::Thing"), "my-core::Thing");
  EXPECT_EQ(resolver.expand_local_prefix("x::y"), "x::y");
  // Entering an inline module changes the answer for the same input: a was declared by the file,
  // one level above inner, so it is now reached through super::.
  resolver.inline_modules().push_back("inner");
  EXPECT_EQ(resolver.expand_local_prefix("a::b"), "super::a::b");
  EXPECT_EQ(resolver.current_module_path(), "app::lib::inner");
  // my_core matches the crate my-core, and core_lib is known through lib_names. serde is a
  // declared dependency, which alone does not make it a root under the default options.
  EXPECT_TRUE(resolver.is_known_path_root("my_core"));
  EXPECT_TRUE(resolver.is_known_path_root("core_lib"));
  EXPECT_FALSE(resolver.is_known_path_root("serde"));
}

TEST(Reexports, ModuleAndItemReexportsRewriteThePath) {
  Workspace ws;
  // Keys pair a module path with a name, and the crate root is spelled app::lib. A module
  // re-export maps to the full path of the module, but an item re-export maps to the module that
  // holds the item, so the item name is appended on rewriting.
  ws.module_reexports[{"app::lib", "db"}] = "app::store::db";
  ws.item_reexports[{"app::lib", "Db"}] = "app::store";
  ws.item_reexports[{"my-core::lib", "Thing"}] = "my-core::model";
  PathResolver resolver(ws.context("app"), "app::net");
  EXPECT_EQ(resolver.apply_module_reexports("app::db::open"), "app::store::db::open");
  EXPECT_EQ(resolver.apply_module_reexports("app::other::open"), "app::other::open");
  EXPECT_EQ(resolver.apply_item_reexports("app::Db"), "app::store::Db");
  // The crate root of a hyphenated crate, written with '_' and alone.
  EXPECT_EQ(resolver.apply_item_reexports("my_core::Thing"), "my-core::model::Thing");
  // The rewrite carries through to the reference: its target is my-core, as the re-export spells
  // it, not the my_core that was written.
  EXPECT_EQ(text(resolver.resolve("my_core::Thing")), "my-core | model | Thing");
  // Only the crate root file (or a path into the crate itself) looks at the
  // crate root's item re-exports for any module part.
  EXPECT_EQ(resolver.apply_item_reexports("other::Db"), "other::Db");
  // From app::main the lookup of Db falls back to the app::lib entry whatever module part was
  // written, so other::Db becomes app::store::Db. The resolver at app::net above leaves the same
  // path alone.
  PathResolver root_file(ws.context("app"), "app::main");
  EXPECT_EQ(root_file.apply_item_reexports("other::Db"), "app::store::Db");
}

TEST(ResolveReexportTarget, CrateQualifiedTargets) {
  LibNames lib_names;
  NameSet external{"serde_json"};
  NameSet packages{"app", "my-core"};
  // The context holds pointers to these local sets, so they must outlive it.
  ReexportResolutionContext context{&lib_names, &packages, "app", &external};
  EXPECT_EQ(resolve_reexport_target("crate::model", context, "app::lib"), "app::model");
  // my_core is recognised as the package my-core but keeps its written spelling. The next paths
  // start with no known crate, so they are taken as relative to the module given: foo is app::foo
  // from app::lib and app::net::foo from app::net.
  EXPECT_EQ(resolve_reexport_target("my_core::model", context, "app::lib"), "my_core::model");
  EXPECT_EQ(resolve_reexport_target("inner::x", context, "app::lib"), "app::inner::x");
  EXPECT_EQ(resolve_reexport_target("foo", context, "app::lib"), "app::foo");
  EXPECT_EQ(resolve_reexport_target("foo", context, "app::net"), "app::net::foo");
  // Relative to the module that writes them.
  EXPECT_EQ(resolve_reexport_target("self::inner", context, "app::wire", "app::net::wire"), "app::net::wire::inner");
  // The optional last argument is the module that self and super start from. Here super drops
  // prelude, and the remaining lib stands for the crate root, which leaves app::types.
  EXPECT_EQ(resolve_reexport_target("super::types", context, "app::lib", "app::lib::prelude"), "app::types");
  // Outside crates stay outside.
  EXPECT_EQ(resolve_reexport_target("std::io", context, "app::lib"), "std::io");
  EXPECT_EQ(resolve_reexport_target("serde_json::value", context, "app::lib"), "serde_json::value");
}

TEST(CollectLowercasePaths, LowerCaseNamesAtKnownRootsOnly) {
  Workspace ws;
  PathResolver resolver(ws.context("app"), "app::net::mod");
  std::unordered_map<std::string, std::string> aliases;
  // Config is dropped for its capital and io because std is no known root. store comes twice, and
  // the later entry wins: super::store would give app::store, but self::store in app::net::mod
  // gives app::net::store.
  collect_lowercase_paths({{"Config", "crate::settings::Config"},
                           {"config", "crate::settings::config"},
                           {"io", "std::io"},
                           {"store", "super::store"},
                           {"core", "my_core::api"},
                           {"store", "self::store"}},
                          resolver, aliases);
  EXPECT_EQ(aliases, (std::unordered_map<std::string, std::string>{
                         {"config", "app::settings::config"}, {"store", "app::net::store"}, {"core", "my_core::api"}}));
}

TEST(BeginsLowercase, AsciiAndUnicode) {
  EXPECT_TRUE(begins_lowercase("store"));
  EXPECT_TRUE(begins_lowercase("\xC3\xA9t\xC3\xA9"));  // été
  EXPECT_FALSE(begins_lowercase("Store"));
  // An underscore has no case, so it does not count as lower case, and neither does an empty name.
  EXPECT_FALSE(begins_lowercase("_store"));
  EXPECT_FALSE(begins_lowercase("\xC3\x89t\xC3\xA9"));  // Été
  EXPECT_FALSE(begins_lowercase(""));
}

}  // namespace
}  // namespace velkor::scanner::rust
