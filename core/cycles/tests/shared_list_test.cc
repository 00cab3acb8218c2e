/*
 * Checks that shared lists own their items jointly with the arena or vector they came from, and
 * that equality looks at the items.
 */
#include "core/cycles/shared_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velkor::cycles {
namespace {

using testing::ElementsAre;

// Lists keep their items through copies, moves and assignments, and after
// the arena and every other holder of their block are gone.
TEST(SharedList, KeepsItsItemsAfterEveryOtherHolderIsGone) {
  // Declared outside the inner scope so that the lists outlive the arena.
  SharedList<std::string> first, second, third;
  {
    ListArena<std::string> arena;
    // The number given to add matches how many items the callback appends, zero included.
    first = arena.add(2, [](std::vector<std::string>& out) {
      out.push_back("a long text that lives on the heap");
      out.push_back("b");
    });
    second = arena.add(1, [](std::vector<std::string>& out) { out.push_back("c"); });
    third = arena.add(0, [](std::vector<std::string>&) {});
  }
  EXPECT_THAT(first.items(), ElementsAre("a long text that lives on the heap", "b"));
  EXPECT_THAT(second.items(), ElementsAre("c"));
  EXPECT_TRUE(third.empty());

  SharedList<std::string> copy = first;
  SharedList<std::string> moved = std::move(second);
  // A moved-from list is expected to be empty, not merely valid.
  EXPECT_TRUE(second.empty());
  first = SharedList<std::string>();
  // Assigning a list to itself must not release the items it holds.
  copy = copy;
  moved = moved;
  EXPECT_THAT(copy.items(), ElementsAre("a long text that lives on the heap", "b"));
  EXPECT_THAT(moved.items(), ElementsAre("c"));

  auto outside = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"x", "y", "z"});
  // Offset 1 and length 2 select y and z, and the slice keeps the vector alive after reset.
  SharedList<std::string> slice(outside, 1, 2);
  outside.reset();
  SharedList<std::string> own(std::vector<std::string>{"y", "z"});
  EXPECT_EQ(slice, own);  // equal items, different blocks
  EXPECT_NE(slice, copy);
}

}  // namespace
}  // namespace velkor::cycles
