/*
 * Checks how dependencies declared by hand in a configuration file are resolved against a tree of
 * building blocks and written into it as references. Small factory helpers build the tree,
 * apply_declared_dependencies edits it in place, and the tests compare both the returned refusals
 * and the changed blocks. Because of that in-place editing, a test that needs an untouched tree
 * copies it first or builds it again. Further tests cover the lookup of a mutable block, the file
 * name recorded as a reference's location, and the text shown for refusals.
 */
#include "config/declared_dependencies.h"

#include <gtest/gtest.h>

#include "config/tests/temp_dir.h"

namespace velkor::config {
namespace {

// The language defaults to Rust, so blocks of the other languages must pass theirs explicitly;
// module() and package() below rely on the default.
BuildingBlock block(std::string name, BuildingBlockKind kind, std::vector<BuildingBlock> children = {},
                    Language language = Language::Rust) {
  // The one name fills the first two constructor arguments, so it is copied, not moved.
  BuildingBlock b(name, name, kind, language);
  b.children = std::move(children);
  return b;
}

BuildingBlock module(std::string name, std::vector<BuildingBlock> children = {}) {
  return block(std::move(name), BuildingBlockKind::Module, std::move(children));
}

BuildingBlock package(std::string name, std::vector<BuildingBlock> children = {}) {
  return block(std::move(name), BuildingBlockKind::Package, std::move(children));
}

// A Rust root and a Python root; package names exercise the '-'/'_' rule
// and the choice of a package's root module.
std::vector<BuildingBlock> workspace() {
  // Tests below reach blocks by position: roots[0].children[0] is my_app, with lib at index 0 and
  // cli at index 1. New packages belong at the end of the list, or those indexes point elsewhere.
  BuildingBlock rust = BuildingBlock::group("rust", BuildingBlockKind::Group, Language::Rust);
  rust.children = {
      package("my_app", {module("lib"), module("cli")}),
      package("billing", {module("handlers", {module("api_client")}), module("billing"), module("main")}),
      package("bare", {module("util")}),
      package("lm", {module("main"), module("lib")}),
      package("named", {module("named"), module("main")}),
      package("a-b", {module("lib")}),
      package("a_b", {module("lib")}),
  };
  // This root supplies a target in another language, for the refusal that crosses from Rust to
  // Python.
  BuildingBlock python = BuildingBlock::group("python", BuildingBlockKind::Group, Language::Python);
  python.children = {block("py", BuildingBlockKind::Package, {block("lib", BuildingBlockKind::Module, {}, Language::Python)},
                           Language::Python)};
  return {rust, python};
}

// Without `via` and `description` both stay unset, which is not the same as empty: an unset `via`
// later shows up as the symbol "declared".
DeclaredDependency declared(ModulePath from, ModulePath to, std::optional<std::string> via = std::nullopt,
                            std::optional<std::string> description = std::nullopt) {
  return DeclaredDependency{std::move(from), std::move(to), std::move(via), std::move(description)};
}

TEST(ResolveDeclaredEndpoint, PackageThenRootModuleOrExactChildren) {
  const std::vector<BuildingBlock> roots = workspace();
  struct Case {
    ModulePath segments;
    std::vector<std::string> want;
  };
  // The result carries the names found in the tree, not the spelling asked for: {"my-app"} finds
  // package my_app, then adds its root module, giving {"my_app", "lib"}. A path of several
  // segments names its module itself, so no root module is added to it.
  const Case cases[] = {
      {{"my-app"}, {"my_app", "lib"}},
      {{"lm"}, {"lm", "lib"}},        // lib before main
      {{"named"}, {"named", "main"}},  // main before the namesake
      {{"billing"}, {"billing", "main"}},
      {{"bare"}, {"bare"}},            // no root module: the package alone
      {{"billing", "handlers", "api_client"}, {"billing", "handlers", "api_client"}},
  };
  for (const Case& c : cases) {
    auto r = resolve_declared_endpoint(roots, c.segments);
    // Must stop the test on failure, since the next lines read through the result.
    ASSERT_TRUE(r.ok()) << c.segments.front() << ": " << r.error();
    EXPECT_EQ(r->names, c.want);
    // The block belongs to the last name of the path: the module lib for "my-app", but the package
    // itself for "bare".
    EXPECT_EQ(r->block->name, c.want.back());
  }
}

TEST(ApplyDeclaredDependencies, RejectionsCarryTheirReasonsInOrder) {
  std::vector<BuildingBlock> roots = workspace();
  // A copy, because the call below receives the tree by reference and could change it.
  const std::vector<BuildingBlock> before = roots;
  const std::vector<DeclaredDependency> declarations = {
      declared({}, {"bare"}),
      declared({"nope"}, {"bare"}),
      declared({"bare"}, {"my_app"}),
      declared({"billing", "handlers", "api-client"}, {"bare"}),
      declared({"a-b"}, {"bare"}),
      declared({"my_app"}, {"a_b"}),
      declared({"my_app"}, {}),
      declared({"my_app", "cli"}, {"my_app", "nope"}),
      declared({"my_app"}, {"py"}),
  };
  // Entry i is the reason for declaration i, so both lists must change together. `bare` is refused
  // as a source because a reference needs a module to sit on, though the next test accepts it as a
  // target. `api-client` fails while `my-app` resolves, since '-' and '_' are interchangeable for
  // packages only. `a-b` is ambiguous even though one package has exactly that spelling.
  const std::vector<std::string> reasons = {
      "`from`: empty path",
      "`from`: no package `nope`",
      "`from`: `bare` has no root module (lib, main or `bare`), name a module inside it",
      "`from`: `billing::handlers` has no module `api-client`",
      "`from`: more than one package is named `a-b`",
      "`to`: more than one package is named `a_b`",
      "`to`: empty path",
      "`to`: `my_app` has no module `nope`",
      "`from` is Rust and `to` is Python: dependencies between languages are not supported yet",
  };
  const std::vector<RejectedDeclaration> rejected = apply_declared_dependencies(roots, declarations, "velkor.yaml");
  // The loop indexes `rejected` by the length of `reasons`, so unequal sizes have to end the test
  // here.
  ASSERT_EQ(rejected.size(), reasons.size());
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    EXPECT_EQ(rejected[i].reason, reasons[i]);
    EXPECT_EQ(rejected[i].declaration, declarations[i]);
  }
  EXPECT_EQ(roots, before);  // refusals never touch the tree
}

TEST(ApplyDeclaredDependencies, AddsReferencesOnTheFromModule) {
  std::vector<BuildingBlock> roots = workspace();
  const std::vector<RejectedDeclaration> rejected = apply_declared_dependencies(
      roots,
      {
          declared({"my-app"}, {"billing", "handlers"}, "events"),
          declared({"my-app"}, {"billing", "handlers"}, "events", "again, other words"),  // same edge: skipped
          declared({"my_app", "cli"}, {"bare"}, std::nullopt, "why"),
          declared({"my_app", "cli"}, {"my_app", "cli"}),
      },
      "velkor.json");
  EXPECT_TRUE(rejected.empty());

  // The declaration names only the package my-app, so its reference lands on the root module lib.
  const BuildingBlock& lib = roots[0].children[0].children[0];
  // Two declarations share source, target and `via`, and only their descriptions differ; the first
  // is kept and the second adds nothing.
  ASSERT_EQ(lib.references.size(), 1u);
  DependencyReference want("billing", std::string("handlers"), "events");
  // The location text keeps the declaration's own spelling, "my-app", although the block is called
  // my_app.
  want.location = SourceLocation{"velkor.json", "declared: my-app -> billing::handlers via events", 1};
  EXPECT_EQ(lib.references[0], want);
  EXPECT_TRUE(is_declared_reference(lib.references[0]));

  const BuildingBlock& cli = roots[0].children[0].children[1];
  ASSERT_EQ(cli.references.size(), 2u);
  EXPECT_EQ(cli.references[0].target, "bare");
  // A target that is a package alone leaves the module path unset.
  EXPECT_FALSE(cli.references[0].module_path.has_value());
  EXPECT_EQ(cli.references[0].symbol, "declared");
  // A description goes in parentheses at the end, where the reference above has "via events".
  EXPECT_EQ(cli.references[0].location->line_text, "declared: my_app::cli -> bare (why)");
  // A module may be declared to depend on itself: my_app::cli is both ends here, and the reference
  // is still added.
  EXPECT_EQ(cli.references[1].module_path, std::optional<std::string>("cli"));
}

// Java and Kotlin blocks of one build form one workspace; the same two in
// separate language roots (two builds) are two languages.
TEST(ApplyDeclaredDependencies, JavaAndKotlinOfOneBuildAreOneLanguage) {
  // The outer module carries the language of its project and the source file inside carries its
  // own, so the two can be set apart.
  auto jvm_package = [](std::string name, Language project, std::string file, Language language) {
    return block(std::move(name), BuildingBlockKind::Module, {block(std::move(file), BuildingBlockKind::SourceFile, {}, language)},
                 project);
  };
  const DeclaredDependency api_to_cli = declared({"api", "Client"}, {"cli", "Main"}, "reflection");
  // The modules stand directly at the top level here, with no language group above them.
  std::vector<BuildingBlock> one_build = {jvm_package("api", Language::Java, "Client", Language::Java),
                                          jvm_package("cli", Language::Kotlin, "Main", Language::Kotlin)};
  EXPECT_TRUE(apply_declared_dependencies(one_build, {api_to_cli}, "velkor.yaml").empty());
  ASSERT_EQ(one_build[0].children[0].references.size(), 1u);
  EXPECT_EQ(one_build[0].children[0].references[0].target, "cli");

  // The same modules again, now each under a group of its own language; that grouping alone turns
  // the accepted declaration into a refusal.
  BuildingBlock java = BuildingBlock::group("java", BuildingBlockKind::Group, Language::Java);
  java.children = {jvm_package("api", Language::Java, "Client", Language::Java)};
  BuildingBlock kotlin = BuildingBlock::group("kotlin", BuildingBlockKind::Group, Language::Kotlin);
  kotlin.children = {jvm_package("cli", Language::Kotlin, "Main", Language::Kotlin)};
  std::vector<BuildingBlock> two_builds = {java, kotlin};
  const std::vector<RejectedDeclaration> rejected = apply_declared_dependencies(two_builds, {api_to_cli}, "velkor.yaml");
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].reason,
            "`from` is Java and `to` is Kotlin: dependencies between languages are not supported yet");
}

TEST(FindBlockMutBySegments, GroupsAreSearchedAndAFailedPackageEndsItsList) {
  std::vector<BuildingBlock> grouped = {
      block("g", BuildingBlockKind::Group, {package("a", {module("x")})}),
      package("a", {module("y")}),
  };
  // The package `a` inside group g has no y, yet the search goes on past the group and finds the
  // second `a`.
  BuildingBlock* y = find_block_mut_by_segments(grouped, {"a", "y"});
  ASSERT_NE(y, nullptr);
  // Comparing addresses shows that the result points into the caller's tree, so a change made
  // through it is kept.
  EXPECT_EQ(y, &grouped[1].children[0]);

  // Without the group, both packages sit in one list: the first `a` matches, lacks y, and the
  // search ends there although the second `a` has it.
  std::vector<BuildingBlock> flat = {package("a", {module("x")}), package("a", {module("y")})};
  EXPECT_EQ(find_block_mut_by_segments(flat, {"a", "y"}), nullptr);
  EXPECT_EQ(find_block_mut_by_segments(flat, {}), nullptr);
  // Of two packages with the same name, the first is returned.
  EXPECT_EQ(find_block_mut_by_segments(flat, {"a"}), &flat[0]);
}

TEST(ApplyConfigDeclaredDependencies, NamesTheConfigurationFileFound) {
  ConfigFile config;
  config.dependencies = {declared({"my_app"}, {"bare"})};
  testing::TempDir with_json;
  // The file holds no dependencies; they come from `config`. Only the name of the file found in
  // the directory matters.
  with_json.write("velkor.json", "{}");
  std::vector<BuildingBlock> roots = workspace();
  EXPECT_TRUE(apply_config_declared_dependencies(roots, with_json.path(), &config).empty());
  EXPECT_EQ(roots[0].children[0].children[0].references.at(0).location->file, "velkor.json");

  testing::TempDir without;
  // A fresh tree is needed, or at(0) would still read the reference added by the first call.
  roots = workspace();
  EXPECT_TRUE(apply_config_declared_dependencies(roots, without.path(), &config).empty());
  // With no configuration file in the directory, the location falls back to velkor.yaml.
  EXPECT_EQ(roots[0].children[0].children[0].references.at(0).location->file, "velkor.yaml");

  roots = workspace();
  EXPECT_TRUE(apply_config_declared_dependencies(roots, without.path(), nullptr).empty());
  const ConfigFile empty;
  EXPECT_TRUE(apply_config_declared_dependencies(roots, without.path(), &empty).empty());
  // Covers both calls above: neither a null configuration nor one without dependencies changes the
  // tree.
  EXPECT_EQ(roots, workspace());
}

TEST(RenderDeclaredDependencyProblems, HeadingAndOneLinePerRefusal) {
  // No refusals give an empty string, without even the heading.
  EXPECT_EQ(render_declared_dependency_problems({}), "");
  EXPECT_EQ(render_declared_dependency_problems({RejectedDeclaration{declared({"a"}, {"b", "c"}), "`to`: no package `b`"}}),
            "\n## Declared dependencies not added\n- a → b::c: `to`: no package `b`\n");
}

}  // namespace
}  // namespace velkor::config
