// The manifest and block-list steps several scanners share.

#include <gtest/gtest.h>

#include "scanner/common/scanner_steps.h"

namespace velkor::scanner {
namespace {

// One "./" is removed and no more, so "././pkg" keeps its second one. A lone "." becomes empty,
// while "../pkg" and the backslash form stay as they are.
TEST(StripLeadingDotSlash, OnlyOneLeadingDotSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"./pkg", "pkg"}, {".", ""}, {"././pkg", "./pkg"}, {"pkg", "pkg"},
      {"../pkg", "../pkg"}, {".\\pkg", ".\\pkg"}, {"./", ""}, {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(strip_leading_dot_slash(in), want) << in;
}

TEST(ReferencesFromModulePaths, OnePlainReferencePerPath) {
  EXPECT_TRUE(references_from_module_paths({}).empty());
  std::vector<DependencyReference> refs = references_from_module_paths({"log", "uuid"});
  ASSERT_EQ(refs.size(), 2u);
  // The path serves as both target and symbol of its reference.
  EXPECT_EQ(refs[0], DependencyReference::plain("log", "log"));
  EXPECT_EQ(refs[1], DependencyReference::plain("uuid", "uuid"));
}

TEST(PartitionBlocksByKind, FileBlocksApartInOrder) {
  std::vector<BuildingBlock> blocks = {
      BuildingBlock("a", "", BuildingBlockKind::Package, Language::Go),
      BuildingBlock("b", "", BuildingBlockKind::File, Language::Go),
      BuildingBlock("c", "", BuildingBlockKind::Module, Language::Go),
      BuildingBlock("d", "", BuildingBlockKind::File, Language::Go),
  };
  // The input order a, b, c, d splits into b, d and a, c: each list keeps the relative order, and
  // every kind other than File goes to the second one.
  auto [files, rest] = partition_blocks_by_kind(std::move(blocks));
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(files[0].name, "b");
  EXPECT_EQ(files[1].name, "d");
  EXPECT_EQ(rest[0].name, "a");
  EXPECT_EQ(rest[1].name, "c");
}

TEST(PutFileBlocksFirst, FilesByNameBeforeFoldersAtEveryLevel) {
  auto block = [](const char* name, BuildingBlockKind kind, std::vector<BuildingBlock> children = {}) {
    BuildingBlock b(name, name, kind, Language::Php);
    b.children = std::move(children);
    return b;
  };
  // At the top, m moves ahead of a because files precede folders whatever their names. Inside a,
  // the order z, y, x becomes x, y, z: the two files sorted by name, then the folder.
  std::vector<BuildingBlock> tree = {
      block("a", BuildingBlockKind::Module, {block("z", BuildingBlockKind::Module), block("y", BuildingBlockKind::File),
                                             block("x", BuildingBlockKind::File)}),
      block("m", BuildingBlockKind::File),
  };
  put_file_blocks_first(tree);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].name, "m");
  // After sorting, folder a sits at index 1, so its children are looked up only now.
  const std::vector<BuildingBlock>& inner = tree[1].children;
  ASSERT_EQ(inner.size(), 3u);
  EXPECT_EQ(inner[0].name, "x");
  EXPECT_EQ(inner[1].name, "y");
  EXPECT_EQ(inner[2].name, "z");
}

}  // namespace
}  // namespace velkor::scanner
