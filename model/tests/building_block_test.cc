/*
 * Checks the block tree and its dependency references: how line counts are summed over nested
 * blocks, how references are relocated, printed and compared, and whether copies of a tree stand
 * on their own. The counting tests build their trees through one helper that varies only the count
 * and the children, while the copy tests destroy the source first and then read the copy.
 * References match on target, module path and symbol, so a test that changes only the location
 * still expects a match.
 */
#include "model/building_block.h"

#include <gtest/gtest.h>

#include <memory>

namespace velkor {
namespace {

// Name, count and children are what the counting tests vary; path, kind and language are fixed
// fillers. A `loc` of nullopt means no count, which is not the same as a count of 0.
BuildingBlock counted(std::string name, std::optional<std::uint64_t> loc,
                      std::vector<BuildingBlock> children = {}) {
  BuildingBlock b(std::move(name), "p", BuildingBlockKind::Module, Language::Rust);
  b.lines_of_code = loc;
  b.children = std::move(children);
  return b;
}

TEST(TotalLoc, CountedBlockHidesItsChildren) {
  EXPECT_EQ(0u, total_loc({}));
  // A count of 0 still hides the children's counts.
  EXPECT_EQ(0u, total_loc({counted("a", 0, {counted("b", 7)})}));
  // No count and no children contributes nothing.
  EXPECT_EQ(0u, total_loc({counted("a", std::nullopt)}));
  // Block a has no count, so its children are summed: b gives 5 and c, also without a count,
  // passes on the 4 of d. With the 3 of e that makes 12.
  EXPECT_EQ(12u, total_loc({counted("a", std::nullopt, {counted("b", 5), counted("c", std::nullopt, {counted("d", 4)})}),
                            counted("e", 3)}));
  EXPECT_EQ(9u, block_lines_of_code(counted("a", std::nullopt, {counted("b", 4), counted("c", 5)})));
  // The rule for a list holds for a single block too: its own 2 wins and the 4 below it is not
  // added, whereas the uncounted block above gives 4 + 5 = 9.
  EXPECT_EQ(2u, block_lines_of_code(counted("a", 2, {counted("b", 4)})));
}

TEST(TotalLoc, DeepChainDoesNotRecurse) {
  BuildingBlock root = counted("r", std::nullopt);
  BuildingBlock* at = &root;
  // Builds a chain of 5000 blocks below the root, one child each. `at` stays valid because each
  // children vector gets a single push_back, made before the pointer into it is taken; a second
  // push to the same vector could reallocate and leave `at` dangling. Only the deepest block gets
  // a count, so the sum of 11 shows that the walk reached the bottom.
  for (int i = 0; i < 5000; ++i) {
    at->children.push_back(counted("n", std::nullopt));
    at = &at->children.back();
  }
  at->lines_of_code = 11;
  EXPECT_EQ(11u, block_lines_of_code(root));
}

TEST(DependencyReference, WithLocationReplacesOnlyTheLocation) {
  DependencyReference r = DependencyReference("web", std::string("api"), "Client")
                              .with_location({"a.rs", "use web;", 3});
  // The reference already has a location here, so this covers replacing one, while the call above
  // covers setting the first.
  r = std::move(r).with_location({"b.rs", "use web::api;", 9});
  EXPECT_EQ("web", r.target);
  EXPECT_EQ("api", *r.module_path);
  EXPECT_EQ("Client", r.symbol);
  EXPECT_EQ("b.rs", r.location->file);
  EXPECT_EQ(9u, r.location->line);
}

TEST(QualifiedReferencePath, WithAndWithoutModulePath) {
  EXPECT_EQ("web::Client", qualified_reference_path(DependencyReference::plain("web", "Client")));
  EXPECT_EQ("web::api::rest::Client",
            qualified_reference_path(DependencyReference("web", std::string("api::rest"), "Client")));
}

TEST(CollapseWhitespace, JoinsWordsWithSingleSpaces) {
  struct Case { const char* in; const char* want; };
  // Some literals are split after a hex escape because a following letter such as b would
  // otherwise be read as one more hex digit.
  const Case cases[] = {
      {"  use   a::b ;\t", "use a::b ;"},
      {"", ""},
      {" \t \n", ""},
      {"a\xC2\xA0\xE2\x80\x83" "b", "a b"},  // no-break space and em space are white space
      {"caf\xC3\xA9  x", "caf\xC3\xA9 x"},
      // Stray bytes 0x85 and 0xA0 are not the characters U+0085 and U+00A0.
      {"a\x85" "b \xA0", "a\x85" "b \xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, collapse_whitespace({"f", c.in, 1})) << '"' << c.in << '"';
  }
}

TEST(DeclaredDependencyListContains, ComparesAllButLocation) {
  const std::vector<DependencyReference> list = {
      DependencyReference::plain("core", "declared").with_location({"velkor.yaml", "", 1}),
      DependencyReference("web", std::string("api"), "http"),
  };
  EXPECT_TRUE(declared_dependency_list_contains(
      DependencyReference::plain("core", "declared").with_location({"other", "x", 7}), list));
  EXPECT_TRUE(declared_dependency_list_contains(DependencyReference("web", std::string("api"), "http"), list));
  // An absent module path never equals a present one, not even an empty one.
  EXPECT_FALSE(declared_dependency_list_contains(DependencyReference("core", std::string(""), "declared"), list));
  // The list holds web with the module path api, so the same target and symbol without a module
  // path must not match.
  EXPECT_FALSE(declared_dependency_list_contains(DependencyReference::plain("web", "http"), list));
  EXPECT_FALSE(declared_dependency_list_contains(DependencyReference::plain("core", "declared"), {}));
}

TEST(BuildingBlock, CopyIsDeep) {
  // The source lives on the heap so that reset() can destroy it while the copy is still in scope.
  // The reference sits two levels down, where a copy that shared children would show.
  auto source = std::make_unique<BuildingBlock>(counted("a", 3, {counted("b", 1, {counted("c", 2)})}));
  source->children[0].children[0].references.push_back(
      DependencyReference::plain("x", "x").with_location({"f", "t", 2}));
  BuildingBlock copy = *source;
  EXPECT_EQ(copy, *source);
  source.reset();
  ASSERT_EQ(1u, copy.children[0].children[0].references.size());
  EXPECT_EQ("f", copy.children[0].children[0].references[0].location->file);
}

TEST(CloneBuildingBlocks, DeepCopyOutlivesTheSource) {
  auto source = std::make_unique<std::vector<BuildingBlock>>();
  BuildingBlock package("app", "/ws/app", BuildingBlockKind::Package, Language::Go);
  package.lines_of_code = 5;
  package.references.push_back(DependencyReference("core", std::string("db"), "Open").with_location({"a.go", "x", 2}));
  BuildingBlock leaf("leaf", "/ws/app/leaf.go", BuildingBlockKind::File, Language::Go);
  leaf.references.push_back(DependencyReference::plain("fmt", "fmt"));
  BuildingBlock dir("dir", "/ws/app/dir", BuildingBlockKind::Module, Language::Go);
  // Blocks are assembled from the inside out, since each one is moved into its parent and the
  // local must not be used afterwards.
  dir.children.push_back(std::move(leaf));
  package.children.push_back(std::move(dir));
  source->push_back(std::move(package));

  std::vector<BuildingBlock> copy = clone_building_blocks(*source);
  // The comparison has to come before reset(), which leaves `source` null.
  EXPECT_EQ(*source, copy);
  source.reset();
  ASSERT_EQ(1u, copy.size());
  EXPECT_EQ("leaf", copy[0].children[0].children[0].name);
  EXPECT_EQ(BuildingBlockKind::File, copy[0].children[0].children[0].kind);
  EXPECT_EQ("fmt", copy[0].children[0].children[0].references[0].target);
  EXPECT_EQ(2u, copy[0].references[0].location->line);
}

}  // namespace
}  // namespace velkor
