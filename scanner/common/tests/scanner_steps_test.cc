// The manifest and block-list steps the Go and Dart scanners share.

#include <gtest/gtest.h>

#include "scanner/common/scanner_steps.h"

namespace velkor::scanner {
namespace {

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
  auto [files, rest] = partition_blocks_by_kind(std::move(blocks));
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(files[0].name, "b");
  EXPECT_EQ(files[1].name, "d");
  EXPECT_EQ(rest[0].name, "a");
  EXPECT_EQ(rest[1].name, "c");
}

}  // namespace
}  // namespace velkor::scanner
