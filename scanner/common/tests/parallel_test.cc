/*
 * Runs the parallel helpers with small tasks and checks that what callers see does not depend on
 * the order in which tasks finish. Sleeps in chosen tasks make some finish late, so a result that
 * followed completion order would differ from the expected one. Each task takes a shared context
 * first, here the empty NoContext, then one item or block. Mapping and collecting return values in
 * item order, filling changes blocks in place and returns a status, and releasing consumes whole
 * trees.
 */
#include "scanner/common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velkor::scanner {
namespace {

struct NoContext {};

// The name carries the index, so p7 is the block at index 7 and a block that moved shows up by its
// name.
std::string package_name(int i) {
  std::string name = "p";
  name += std::to_string(i);
  return name;
}

TEST(MapEntriesInParallel, KeepsItemOrderAndDropsNothingValues) {
  std::vector<int> items;
  for (int i = 0; i < 200; ++i) items.push_back(i);
  // Early items sleep longest, so later tasks finish first.
  auto task = [](const NoContext&, const int& i) -> std::optional<int> {
    // Item 0 sleeps 8 ms and item 7 sleeps 1 ms; from item 8 on there is no sleep.
    if (i < 8) std::this_thread::sleep_for(std::chrono::milliseconds(8 - i));
    if (i % 3 == 0) return std::nullopt;
    return i * 10;
  };
  std::vector<int> values = map_entries_in_parallel(items, NoContext{}, task);
  std::vector<int> want;
  for (int i = 0; i < 200; ++i) {
    // The expected list is built serially with the task's own rule: 0 is dropped, 1 and 2 give 10
    // and 20, 3 is dropped, 4 gives 40.
    if (i % 3 != 0) want.push_back(i * 10);
  }
  EXPECT_EQ(want, values);

  EXPECT_TRUE(map_entries_in_parallel(std::vector<int>{}, NoContext{}, task).empty());
  std::vector<int> all_none = {0, 3, 6};
  EXPECT_TRUE(map_entries_in_parallel(all_none, NoContext{}, task).empty());
}

TEST(FillPackagesInParallel, ReportsTheLowestFailingIndex) {
  std::vector<BuildingBlock> packages;
  for (int i = 0; i < 64; ++i) packages.emplace_back(package_name(i), "", BuildingBlockKind::Package, Language::Rust);
  // Three blocks fail at different times: p40 at once, p41 after 5 ms and p7 after 20 ms.
  // Returning the first error to arrive would give p40 or p41, so the expected p7 holds only if
  // the lowest index decides.
  auto step = [](const NoContext&, BuildingBlock& block) -> Status<std::string> {
    if (block.name == "p40") return Err(std::string("p40 failed"));
    if (block.name == "p41") {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return Err(std::string("p41 failed"));
    }
    if (block.name == "p7") {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // fails last, but has the lowest index
      return Err(std::string("p7 failed"));
    }
    block.lines_of_code = 1;
    return Ok();
  };
  // Thread timing varies, so one pass could succeed by luck. The same packages can be used again
  // because the step changes only lines_of_code and decides by name.
  for (int run = 0; run < 5; ++run) {
    Status<std::string> status = fill_packages_in_parallel(packages, NoContext{}, step);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ("p7 failed", status.error());
  }
  // Blocks stay where they were.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(package_name(i), packages[i].name);

  std::vector<BuildingBlock> none;
  EXPECT_TRUE(fill_packages_in_parallel(none, NoContext{}, step).ok());
}

TEST(FillPackagesInParallel, AFailureStopsLaterPackages) {
  std::vector<BuildingBlock> packages(500);
  packages[0].name = "bad";
  // Steps run on several threads at once, so the counter has to be atomic.
  std::atomic<int> ran{0};
  auto step = [&](const NoContext&, BuildingBlock& block) -> Status<std::string> {
    ran.fetch_add(1);
    if (block.name == "bad") return Err(std::string("bad"));
    // The pause keeps the other 499 steps from all finishing before the failure at index 0 is
    // noticed. Without it, ran could reach 500 even though later packages are meant to be skipped.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Ok();
  };
  EXPECT_FALSE(fill_packages_in_parallel(packages, NoContext{}, step).ok());
  EXPECT_LT(ran.load(), 500);
}

TEST(CollectInParallel, AllValuesOrOneFailure) {
  std::vector<int> items = {1, 2, 3, 4};
  auto ok = [](const NoContext&, const int& i) -> Result<std::string> { return std::to_string(i); };
  Result<std::vector<std::string>> values = collect_in_parallel(items, NoContext{}, ok);
  ASSERT_TRUE(values.ok());
  EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4"}), values.value());

  auto fails = [](const NoContext&, const int& i) -> Result<std::string> {
    // Items 2, 3 and 4 all fail, and the error expected below is that of item 2, the first of them
    // in item order. The value made for item 1 is not returned.
    if (i >= 2) return Err("crate " + std::to_string(i));
    return std::to_string(i);
  };
  Result<std::vector<std::string>> failed = collect_in_parallel(items, NoContext{}, fails);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ("crate 2", failed.error());
}

// A package step that waits for its own entry tasks must not block the pool:
// with more packages than workers, every nested wait runs other tasks.
TEST(FillPackagesInParallel, NestedOperationsShareThePool) {
  // hardware_concurrency may return 0 when the count is unknown; the max then still gives 4
  // packages instead of none, which would leave the test with nothing to check.
  std::vector<BuildingBlock> packages(4 * std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> files(50);
  for (int i = 0; i < 50; ++i) files[i] = i;
  auto step = [&](const NoContext&, BuildingBlock& block) -> Status<std::string> {
    // This inner call runs inside a task of the outer one and waits for its own 50 entries. If
    // waiting held a worker idle, all workers could end up waiting with none left to run the
    // entries.
    std::vector<int> lines = map_entries_in_parallel(files, NoContext{}, [](const NoContext&, const int& i) {
      return std::optional<int>(i);
    });
    block.lines_of_code = lines.size();
    return Ok();
  };
  ASSERT_TRUE(fill_packages_in_parallel(packages, NoContext{}, step).ok());
  for (const BuildingBlock& block : packages) EXPECT_EQ(50u, block.lines_of_code);
}

// Trees of every shape are freed and the call returns: fewer roots than
// tasks wanted (the split goes down a level or more), a chain of single
// children deeper than that, leaves only, and nothing at all. Run under the
// sanitizers, a block freed twice or left behind shows here.
TEST(ReleaseBlocksInParallel, EveryShapeIsFreed) {
  auto block = [](std::string name) {
    // The long path does not fit the inline buffer of common std::string implementations, so each
    // block owns heap memory besides its references and children.
    BuildingBlock b(name, "pkg/" + name + "/with/a/path/longer/than/short", BuildingBlockKind::Module,
                    Language::JavaScript);
    b.references.push_back(DependencyReference::plain("target-of-" + name, "symbol-of-" + name));
    return b;
  };
  std::vector<std::vector<BuildingBlock>> trees;
  trees.emplace_back();
  std::vector<BuildingBlock> wide_under_one;
  wide_under_one.push_back(block("root"));
  // One root with 300 children and one grandchild under each makes 601 blocks, yet the top level
  // offers just a single block to split on.
  for (int i = 0; i < 300; ++i) {
    BuildingBlock child = block("c" + std::to_string(i));
    child.children.push_back(block("g" + std::to_string(i)));
    wide_under_one.front().children.push_back(std::move(child));
  }
  trees.push_back(std::move(wide_under_one));
  std::vector<BuildingBlock> chain;
  chain.push_back(block("top"));
  BuildingBlock* at = &chain.front();
  for (int depth = 0; depth < 200; ++depth) {
    at->children.push_back(block("d" + std::to_string(depth)));
    // The pointer stays valid because each children vector gets exactly one element, and the next
    // append goes to that element's own, still empty vector.
    at = &at->children.front();
  }
  trees.push_back(std::move(chain));
  std::vector<BuildingBlock> leaves;
  for (int i = 0; i < 500; ++i) leaves.push_back(block("leaf" + std::to_string(i)));
  trees.push_back(std::move(leaves));
  for (std::vector<BuildingBlock>& tree : trees) {
    // Reading the tree after the move is deliberate: the caller's vector must be left empty. The
    // loop takes references so that the stored trees themselves are released, not copies.
    release_blocks_in_parallel(std::move(tree));
    EXPECT_TRUE(tree.empty());
  }
}

}  // namespace
}  // namespace velkor::scanner
