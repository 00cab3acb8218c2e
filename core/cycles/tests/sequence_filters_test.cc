/*
 * Exercises small filters that edit a list in place and keep the survivors in their original
 * order. Blocks are filtered by hidden path or by name, edges and rows by repetition, loops by a
 * given edge, and symbol moves by pairs already suggested. The splitting function differs in that
 * it has two outputs: rejected edges stay in the first list, and the others are appended to the
 * second.
 */
#include "core/cycles/sequence_filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::cycles {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<BuildingBlock> blocks(std::vector<std::string> names) {
  std::vector<BuildingBlock> out;
  for (std::string& name : names) {
    // The reference b is good only until the next emplace_back on out, which may move the blocks.
    // The child is therefore added at once.
    BuildingBlock& b = out.emplace_back(name, name, BuildingBlockKind::Package, Language::JavaScript);
    b.children.emplace_back("child", "c", BuildingBlockKind::Module, Language::JavaScript);
  }
  return out;
}

std::vector<std::string> names(const std::vector<BuildingBlock>& list) {
  std::vector<std::string> out;
  for (const BuildingBlock& b : list) out.push_back(b.name);
  return out;
}

TEST(RetainBlocksNotHidden, OneSegmentPathsOnly) {
  struct Case {
    std::vector<std::vector<std::string>> hidden;
    std::vector<std::string> want;
  };
  // Names match by exact spelling, so hiding my-pkg leaves my_pkg. A single empty path hides the
  // whole list, whereas no paths at all hide nothing. A path of two segments points below the
  // block and leaves the block itself in place.
  const Case cases[] = {
      {{{"my-pkg"}}, {"my_pkg", "b"}},
      {{{}}, {}},
      {{{"my-pkg", "child"}}, {"my-pkg", "my_pkg", "b"}},
      {{}, {"my-pkg", "my_pkg", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<BuildingBlock> list = blocks({"my-pkg", "my_pkg", "b"});
    retain_blocks_not_hidden(list, c.hidden);
    EXPECT_EQ(names(list), c.want);
  }
}

TEST(RetainBlocksMatching, KeepsNamedBlocksInOrder) {
  std::vector<BuildingBlock> list = blocks({"a", "b", "c", "a", "my-pkg"});
  // my_pkg does not select my-pkg, and both blocks called a stay. An empty name list keeps
  // nothing; it does not mean "no filter".
  retain_blocks_matching(list, {"a", "c", "my_pkg"});
  EXPECT_THAT(names(list), ElementsAre("a", "c", "a"));
  retain_blocks_matching(list, {});
  EXPECT_THAT(list, IsEmpty());
}

TEST(DedupStringPairs, OnlyAdjacentRepeats) {
  auto rec = [](const char* to, int refs) {
    return DeepCycleEdge{"a", to, LocationList(std::vector<SourceLocation>(refs)), {}};
  };
  // The reference counts tell the two equal neighbours apart: the first survives with its single
  // location, and nothing is merged into it. The last b stays because c stands between.
  std::vector<DeepCycleEdge> list = {rec("b", 1), rec("b", 2), rec("c", 1), rec("b", 1)};
  dedup_string_pairs(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].references.size(), 1u);
  EXPECT_EQ(list[1].to, "c");
  EXPECT_EQ(list[2].to, "b");
  std::vector<DeepCycleEdge> empty;
  dedup_string_pairs(empty);
  EXPECT_THAT(empty, IsEmpty());
}

TEST(RetainLoopsWithoutEdge, ExactDirection) {
  std::vector<std::vector<SnarvelEdge>> owned = {
      {{"a", "b", {}}, {"b", "a", {}}}, {{"b", "c", {}}, {"c", "b", {}}}, {{"c", "b", {}}, {"b", "c", {}}}};
  std::vector<const std::vector<SnarvelEdge>*> loops = {&owned[0], &owned[1], &owned[2]};
  // The edge is found at any position: it is first in the second loop and last in the third. The
  // list holds pointers into owned, so the result is compared by identity.
  retain_loops_without_edge(loops, "b", "c");
  EXPECT_THAT(loops, ElementsAre(&owned[0]));
}

TEST(SplitLoopClosingEdges, AcceptsWhatClosesNoLoop) {
  // Edges are judged in order: a -> b is accepted, which makes b -> a close a loop, and x -> x
  // closes one by itself.
  std::vector<EdgeView> candidates = {{"a", "b"}, {"b", "a"}, {"b", "c"}, {"x", "x"}};
  std::vector<EdgeView> accepted;
  split_loop_closing_edges(candidates, accepted);
  EXPECT_THAT(candidates, ElementsAre(EdgeView{"b", "a"}, EdgeView{"x", "x"}));
  EXPECT_THAT(accepted, ElementsAre(EdgeView{"a", "b"}, EdgeView{"b", "c"}));
  // Judged with the edges accepted before: c -> a closes a -> b -> c.
  std::vector<EdgeView> more = {{"c", "a"}};
  split_loop_closing_edges(more, accepted);
  EXPECT_THAT(more, ElementsAre(EdgeView{"c", "a"}));
}

TEST(RetainUnsuggestedMoves, DropsSuggestedPairs) {
  std::vector<SymbolMove> list = {{"X", "p::a", {}, 0}, {"Y", "p::a", {}, 0}, {"X", "p::b", {}, 0}};
  // Pairs are (module, symbol). The second one has them swapped and so must not remove X from
  // p::b.
  retain_unsuggested_moves(list, {{"p::a", "X"}, {"X", "p::b"}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].symbol, "Y");
  EXPECT_EQ(list[1].module, "p::b");
}

TEST(RetainFirstByName, FirstRowPerKey) {
  std::vector<std::pair<std::string, std::string>> rows = {{"k", "1"}, {"j", "2"}, {"k", "3"}};
  std::set<std::string> seen;
  // The set returns holding the keys that were met, here j and k.
  retain_first_by_name(rows, seen);
  EXPECT_THAT(rows, ElementsAre(std::pair<std::string, std::string>{"k", "1"}, std::pair<std::string, std::string>{"j", "2"}));
  EXPECT_THAT(seen, ElementsAre("j", "k"));
}

}  // namespace
}  // namespace velkor::cycles
