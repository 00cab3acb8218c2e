/*
 * Tests how building blocks are found by name, module path or file path, and the text helpers
 * behind that. Small trees are built in memory by the functions at the top, and many tests then
 * run a table of cases, printing the input of a case that fails. Two tests compare whole error
 * messages, so a change of wording there has to be made here as well.
 */
#include "model/block_lookup.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// Language is set to Rust whatever the tree is called, even below a root named "javascript" or
// "java"; no expectation here rests on it.
BuildingBlock block(std::string name, std::string path, BuildingBlockKind kind,
                    std::vector<BuildingBlock> children = {}) {
  BuildingBlock b(std::move(name), std::move(path), kind, Language::Rust);
  b.children = std::move(children);
  return b;
}

BuildingBlock package(std::string name, std::string path, std::vector<BuildingBlock> children = {}) {
  return block(std::move(name), std::move(path), BuildingBlockKind::Package, std::move(children));
}

BuildingBlock module(std::string name, std::string path, std::vector<BuildingBlock> children = {}) {
  return block(std::move(name), std::move(path), BuildingBlockKind::Module, std::move(children));
}

// The path stays empty, so is_language_root() holds for the result. A test that needs a
// nested-workspace group with a path sets it afterwards.
BuildingBlock group(std::string name, std::vector<BuildingBlock> children) {
  BuildingBlock b = BuildingBlock::group(std::move(name), BuildingBlockKind::Group, Language::Rust);
  b.children = std::move(children);
  return b;
}

// The lists hold pointers, not copies, so the tests keep the roots in a named variable wherever
// names are read from a list.
std::vector<std::string> names_of(const std::vector<const BuildingBlock*>& blocks) { return copy_block_names(blocks); }

// A two-language scan: a rust root with a nested-workspace group and a
// javascript root.
std::vector<BuildingBlock> sample_roots() {
  std::vector<BuildingBlock> roots;
  roots.push_back(group("rust", {package("app", "/ws/app",
                                         {module("api", "/ws/app/src/api.rs", {module("rest", "/ws/app/src/rest.rs")}),
                                          module("lib", "/ws/app/src/lib.rs")}),
                                 group("tools", {package("my-lib", "/ws/tools/my-lib")})}));
  // This path is relative, while the Rust blocks have absolute paths under /ws, so the path tests
  // meet both forms. The capital B sorts before "app" byte by byte, which the error message test
  // relies on.
  roots.push_back(group("javascript", {package("Bweb", "web")}));
  return roots;
}

TEST(ListPackages, StopsAtFirstNonGroupInDepthFirstOrder) {
  std::vector<BuildingBlock> roots = sample_roots();
  // The tools group is looked through rather than listed, and its package comes before Bweb
  // because one root is finished before the next begins.
  EXPECT_EQ((std::vector<std::string>{"app", "my-lib", "Bweb"}), names_of(list_packages(roots)));

  // Whatever lies below a package belongs to it, even a Group block.
  std::vector<BuildingBlock> nested = {package("outer", "o", {group("inner", {package("p", "p")})})};
  EXPECT_EQ((std::vector<std::string>{"outer"}), names_of(list_packages(nested)));
  EXPECT_TRUE(list_packages({}).empty());
}

TEST(ListPackages, DeepGroupChainDoesNotRecurse) {
  std::vector<BuildingBlock> roots = {group("g", {})};
  BuildingBlock* at = &roots[0];
  // Each push goes into the children of `at`, not into the vector that holds `at`, so the pointer
  // stays valid while the chain grows. The tree's implicit destructor still nests one level per
  // group, which limits how far this depth can be raised.
  for (int i = 0; i < 20000; ++i) {
    at->children.push_back(group("g", {}));
    at = &at->children.back();
  }
  at->children.push_back(package("deep", "d"));
  EXPECT_EQ((std::vector<std::string>{"deep"}), names_of(list_packages(roots)));
}

TEST(LanguageRoots, OnlyForSeveralPathlessGroups) {
  // The answer is all or nothing. A single root, a package beside a root, or a group with a path
  // gives an empty list, not the roots that would qualify by themselves.
  EXPECT_TRUE(language_roots({group("rust", {})}).empty());
  std::vector<BuildingBlock> two = {group("rust", {}), group("go", {})};
  EXPECT_EQ((std::vector<std::string>{"rust", "go"}), names_of(language_roots(two)));
  EXPECT_TRUE(language_roots({group("rust", {}), package("app", "app")}).empty());
  // A nested-workspace group has a path.
  BuildingBlock nested = group("tools", {});
  nested.path = "tools";
  EXPECT_TRUE(language_roots({group("rust", {}), nested}).empty());
}

TEST(NameForms, OnlyDashAndUnderscoreChangeAndTheLengthStays) {
  struct Case {
    std::string_view text, underscore, dash;
  };
  // Dots and "::" pass through, so a whole module path can be converted in one go: "a-b_c::d-e"
  // becomes "a_b_c::d_e".
  const Case cases[] = {
      {"my-core", "my_core", "my-core"},
      {"my_core", "my_core", "my-core"},
      {"a-b_c::d-e", "a_b_c::d_e", "a-b-c::d-e"},
      {"Web.App--x", "Web.App__x", "Web.App--x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(underscore_form(c.text), c.underscore) << c.text;
    EXPECT_EQ(dash_form(c.text), c.dash) << c.text;
  }
}

TEST(NameForms, EqualUnderscoreFormReadsEveryDashAsUnderscore) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // Colons are not folded: if "a::b" equalled "a__b", a nested path would match a single name.
  const Case cases[] = {
      {"my-core", "my_core", true}, {"my_core", "my-core", true}, {"a-b", "a-b", true}, {"", "", true},
      {"my-core", "my_cor", false}, {"My-core", "my_core", false}, {"a.b", "a_b", false}, {"a::b", "a__b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(equal_underscore_form(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(ClassifyModuleReference, DashAndUnderscoreCountAlikeNothingElseDoes) {
  std::vector<BuildingBlock> roots = {group("rust", {package("my-lib", "a"), package("app", "b"), package("other_lib", "c")})};
  const ModulePathSet set = module_path_set(roots);
  // my-lib enters the set twice, as written and with '_', but other_lib gains no '-' form. A
  // target written "other-lib" can therefore match only after it is converted itself.
  EXPECT_EQ((ModulePathSet{"my-lib", "my_lib", "app", "other_lib"}), set);

  struct Case {
    const char* target;
    const char* current;
    ReferenceClass want;
  };
  // The comparison with the current package has to win over the set lookup. my-lib is in the set
  // too, so asking the set first would turn the first case into Internal.
  const Case cases[] = {
      {"my-lib", "my-lib", ReferenceClass::SamePackage},
      {"my_lib", "my-lib", ReferenceClass::SamePackage},
      {"my-lib", "my_lib", ReferenceClass::SamePackage},
      {"my_lib", "app", ReferenceClass::Internal},     // the set holds the '_' form
      {"other-lib", "app", ReferenceClass::Internal},  // through the target's '_' form
      {"regex", "app", ReferenceClass::External},
      {"App", "my-lib", ReferenceClass::External},  // case matters
      {"app.core", "my-lib", ReferenceClass::External},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, classify_module_reference(DependencyReference::plain(c.target, c.target), c.current, set))
        << c.target << " from " << c.current;
  }
}

TEST(FindBlockByPath, WalksSegmentsByteForByte) {
  std::vector<BuildingBlock> roots = sample_roots();
  // Paths start at a package name. The groups rust and tools are not segments, so "my-lib" is
  // found and "rust::app" is not.
  for (const char* found : {"app", "app::api", "app::api::rest", "app::lib", "my-lib", "Bweb"}) {
    EXPECT_TRUE(find_block_by_path(roots, found).ok()) << found;
  }
  // rest is a child of api, so "app::rest" skips a level, and "app::api::" ends in an empty
  // segment. "my_lib" fails because dashes and underscores are not folded here, unlike in
  // classify_module_reference.
  for (const char* missing : {"app::rest", "app::api::", "my_lib", "rust::app", "", "app::lib::x"}) {
    EXPECT_FALSE(find_block_by_path(roots, missing).ok()) << missing;
  }
  Status<WorkspaceLoadError> failed = find_block_by_path(roots, "app::api::rest::x");
  // ASSERT leaves the test at once. Going on to error() with a successful result would trip the
  // assert in Result, or throw where asserts are compiled out.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(WorkspaceLoadError::Kind::Other, failed.error().kind());
  // Package names sorted byte by byte: capitals first.
  EXPECT_EQ(
      "No building block named `app::api::rest::x`. Pass a `pkg::module` name or a file path relative to the "
      "workspace root. Packages: Bweb, app, my-lib",
      failed.error().display());
}

TEST(ResolveBlockName, FilePathsModulePathsAndFailures) {
  std::vector<BuildingBlock> roots = sample_roots();
  // The package's own path also matches, and wins over a module with the
  // same path.
  roots[0].children[0].children.push_back(module("same", "/ws/app"));

  struct Case {
    const char* argument;
    const char* want;
  };
  // Doubled slashes, "." components and a trailing slash do not hinder a path match. Text that
  // matches no path and does not look like one comes back unchanged, as "nothing" does, so a
  // successful result is no proof that the block exists.
  const Case cases[] = {
      {"app/src/lib.rs", "app::lib"},
      {"/ws/app/src/lib.rs", "app::lib"},
      {"/ws//app/./src/lib.rs/", "app::lib"},
      {"\\ws\\app\\src\\rest.rs", "app::api::rest"},  // a child found below its parent
      {"app", "app"},
      {"/ws/app", "app"},
      {"web", "Bweb"},  // a relative path recorded by the scan
      {"tools/my-lib", "my-lib"},
      {"", ""},
      {"app::lib", "app::lib"},
      {"src\\lib.rs", "src\\lib.rs"},  // '\' does not make a file path here
      {"nothing", "nothing"},
  };
  for (const Case& c : cases) {
    Result<std::string, WorkspaceLoadError> got = resolve_block_name(roots, "/ws", c.argument);
    ASSERT_TRUE(got.ok()) << c.argument << ": " << got.error();
    EXPECT_EQ(c.want, *got) << c.argument;
  }

  // Unlike "nothing", this argument contains '/'. No block has the path /ws/src/lib.rs, so it is
  // refused instead of being passed through.
  Result<std::string, WorkspaceLoadError> failed = resolve_block_name(roots, "/ws", "src/lib.rs");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(
      "`src/lib.rs` looks like a file path, but no scanned building block has that path. Pass a path relative "
      "to the workspace root, or a `pkg::module` name.",
      failed.error().display());
  // Case matters in names, and extensions are never added.
  EXPECT_FALSE(resolve_block_name(roots, "/ws", "App/src/lib.rs").ok());
  EXPECT_FALSE(resolve_block_name(roots, "/ws", "app/src/lib").ok());
}

// Blocks placed by their package (Java, Kotlin, C#, Python) keep the file
// they were read from beside their path: either names the block.
TEST(ResolveBlockName, TheSourceFileOfABlockNamesItBesideItsPath) {
  BuildingBlock account = module("Account", "core/src/main/java/com/bank/Account");
  account.source_file = "core/src/main/java/com/bank/Account.java";
  // With an empty path, the source file is the only thing that can name this block by file.
  BuildingBlock cart = module("cart", "");
  cart.source_file = "src/shop/cart.py";
  const std::vector<BuildingBlock> roots = {group("java", {package("core", "core", {account})}),
                                            group("python", {package("shop", "", {cart})})};
  struct Case {
    const char* argument;
    const char* want;
  };
  const Case cases[] = {
      {"core/src/main/java/com/bank/Account.java", "core::Account"},
      {"core/src/main/java/com/bank/Account", "core::Account"},
      {"/ws/src/shop/cart.py", "shop::cart"},
  };
  for (const Case& c : cases) {
    Result<std::string, WorkspaceLoadError> got = resolve_block_name(roots, "/ws", c.argument);
    ASSERT_TRUE(got.ok()) << c.argument << ": " << got.error();
    EXPECT_EQ(c.want, *got) << c.argument;
  }
  // Account answers to its form without an extension because that form is its path. cart has no
  // path, and its source file must be given whole.
  EXPECT_FALSE(resolve_block_name(roots, "/ws", "src/shop/cart").ok());
}

TEST(ResolveBlockName, ScopedPackageNamesAreModulePaths) {
  std::vector<BuildingBlock> roots = {group("javascript", {
      package("@sveltejs/kit", "/ws/packages/kit", {module("runtime", "/ws/packages/kit/src/runtime.ts")}),
      package("@app/my-ui", "/ws/packages/ui", {}),
  })};
  // The '/' of a scoped name would otherwise make these look like file paths. It is enough that
  // the part before the first "::" names a scanned package, with '-' and '_' counting alike. What
  // follows is not checked: runtime has no child named server, yet the text comes back as given.
  for (const char* argument : {"@sveltejs/kit::runtime::server::respond", "@sveltejs/kit", "@app/my_ui::x"}) {
    Result<std::string, WorkspaceLoadError> got = resolve_block_name(roots, "/ws", argument);
    ASSERT_TRUE(got.ok()) << argument << ": " << got.error();
    EXPECT_EQ(argument, *got);
  }
  // A block's own path still comes first; no package, no module path.
  EXPECT_EQ("@sveltejs/kit::runtime", *resolve_block_name(roots, "/ws", "packages/kit/src/runtime.ts"));
  // An unknown package, a package's path in place of its name, and a package name with more text
  // behind it. In none of them does the part before "::" name a package, so they fail as file
  // paths.
  for (const char* argument : {"@sveltejs/nope::runtime", "packages/kit::runtime", "@sveltejs/kit/x::y"}) {
    EXPECT_FALSE(resolve_block_name(roots, "/ws", argument).ok()) << argument;
  }
}

TEST(ResolveBlockName, WindowsPathsMatchWhateverTheDriveLetterCase) {
  std::vector<BuildingBlock> roots = {group("csharp", {package("App", "C:\\ws\\src\\App", {module("Main", "C:\\ws\\src\\App\\Main.cs")})})};
  for (const char* argument : {"src/App/Main.cs", "c:/ws/src/App/Main.cs", "C:\\ws\\src\\App\\Main.cs"}) {
    // The workspace root has a lower-case drive letter and the scanned paths an upper-case one, so
    // even the relative argument resolves only if drive letters compare without case.
    Result<std::string, WorkspaceLoadError> got = resolve_block_name(roots, "c:\\ws", argument);
    ASSERT_TRUE(got.ok()) << argument;
    EXPECT_EQ("App::Main", *got) << argument;
  }
  // The names after the drive keep their case.
  EXPECT_FALSE(resolve_block_name(roots, "C:\\WS", "src/App/Main.cs").ok());
}

TEST(FindFileBlock, LeavesTheNameStackAsGiven) {
  std::vector<BuildingBlock> blocks = {module("a", "", {module("b", "x/b.rs")}), module("c", "x/c.rs")};
  // The same vector serves all three searches. A name left behind by the first would show up in
  // the next result, for example "pkg::a::c" instead of "pkg::c", and the failing search has to
  // restore it too.
  std::vector<std::string> names = {"pkg"};
  EXPECT_EQ("pkg::a::b", find_file_block(blocks, "", "x/b.rs", names));
  EXPECT_EQ(std::vector<std::string>{"pkg"}, names);
  EXPECT_EQ("pkg::c", find_file_block(blocks, "", "x/c.rs", names));
  EXPECT_EQ(std::nullopt, find_file_block(blocks, "", "x/d.rs", names));
  EXPECT_EQ(std::vector<std::string>{"pkg"}, names);
}

TEST(PathText, ComponentRules) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Both slashes separate, and empty or inner "." components drop out. A leading "./" still
  // counts, ".." is not resolved, and the drive letter is the only part compared without case.
  const Case cases[] = {
      {"a/b", "a\\b", true},     {"a//b/", "a/b", true},   {"a/./b", "a/b", true},
      {"./a", "a", false},       {"a/../b", "b", false},   {"/a", "a", false},
      {"C:\\a", "c:/a", true},   {"C:/A", "C:/a", false},  {"a.rs", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.equal, path_text_equals(c.a, c.b)) << c.a << " vs " << c.b;

  // The remainder is joined with '/' even when the input used backslashes.
  EXPECT_EQ("app/lib.rs", strip_path_text_prefix("C:\\ws\\app\\lib.rs", "c:/ws"));
  // An empty remainder means the path is the prefix itself; nullopt means it does not lie below
  // it. Callers need the two kept apart.
  EXPECT_EQ("", strip_path_text_prefix("/ws/", "/ws"));
  // Prefixes match by whole components, so /ws is no prefix of /wsx although the characters agree.
  EXPECT_EQ(std::nullopt, strip_path_text_prefix("/wsx/a", "/ws"));
  EXPECT_EQ(std::nullopt, strip_path_text_prefix("ws/a", "/ws"));
  EXPECT_EQ("/ws/a", strip_path_text_prefix("C:/ws/a", "C:"));
}

TEST(MaxModuleDepthExcept, CountsSeparatorsOfOtherMembers) {
  // Depth is the number of "::" in a member, and the third argument is the least value returned.
  // a::b::c would give 2 but is the excluded member, so a::b decides with 1. In the next case the
  // 4 passed in outweighs the members.
  EXPECT_EQ(1u, max_module_depth_except({"a", "a::b", "a::b::c"}, "a::b::c", 0));
  EXPECT_EQ(4u, max_module_depth_except({"a", "a::b"}, "x", 4));
  EXPECT_EQ(3u, max_module_depth_except({}, "x", 3));
  EXPECT_EQ(0u, max_module_depth_except({"a::b"}, "a::b", 0));
  EXPECT_EQ(2u, max_module_depth_except({"a::b::"}, "", 0));  // the empty last piece counts
  EXPECT_EQ(1u, max_module_depth_except({"a:::b"}, "", 0));   // no overlapping separators
  EXPECT_EQ(1u, max_module_depth_except({"my-lib::x", "my_lib::x::y"}, "my_lib::x::y", 0));
}

TEST(SplitModulePath, TrimsAndDropsEmptySegments) {
  // Splitting gives " a ", " ", "b" and " ". Trimming empties the second and the last, and those
  // are dropped.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), split_module_path(" a :: ::b:: "));
  // Trimming is not limited to ASCII: the no-break space in front and the ideographic space behind
  // go as well.
  EXPECT_EQ((std::vector<std::string>{"pkg", "mod"}), split_module_path("\xC2\xA0pkg::mod\xE3\x80\x80"));
  EXPECT_TRUE(split_module_path("").empty());
  EXPECT_EQ((std::vector<std::string>{"a:b"}), split_module_path("a:b"));
}

}  // namespace
}  // namespace velkor
