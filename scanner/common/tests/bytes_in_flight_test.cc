#include "scanner/common/bytes_in_flight.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

void wait_for_waiting(const BytesInFlight& bound, std::uint64_t count) {
  while (bound.waiting() != count) std::this_thread::yield();
}

TEST(BytesInFlight, TextsShareTheLimitInTurnAndALargeOneRunsAlone) {
  BytesInFlight bound(10);
  const std::uint64_t a = bound.acquire(6);
  const std::uint64_t b = bound.acquire(4);  // fills the limit exactly
  EXPECT_EQ(6u, a);
  EXPECT_EQ(4u, b);
  EXPECT_EQ(10u, bound.in_flight());

  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(what);
  };
  std::uint64_t big_taken = 0;
  std::thread big([&] {
    big_taken = bound.acquire(25);  // above the limit: takes all of it
    note("big");
    bound.release(big_taken);
  });
  wait_for_waiting(bound, 1);
  std::thread small([&] {
    const std::uint64_t taken = bound.acquire(1);
    note("small");
    bound.release(taken);
  });
  wait_for_waiting(bound, 2);

  // One byte would fit now, but the large text came first and waits for
  // nothing else to be in flight.
  bound.release(b);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(6u, bound.in_flight());
  EXPECT_EQ(2u, bound.waiting());

  bound.release(a);
  big.join();
  small.join();
  EXPECT_EQ(10u, big_taken);
  EXPECT_EQ((std::vector<std::string>{"big", "small"}), order);
  EXPECT_EQ(0u, bound.in_flight());
  EXPECT_EQ(0u, bound.waiting());
}

TEST(BytesInFlight, SourceFileSlotTakesTheFileSizeOncePerThread) {
  testing::TempTree dir;
  const std::filesystem::path file = dir.write("a.ts", std::string(100, 'x'));
  const std::filesystem::path missing = dir.path("gone.ts");
  BytesInFlight& bound = source_bytes_in_flight();
  {
    const SourceFileSlot outer(file);
    EXPECT_EQ(100u, bound.in_flight());
    {
      // A scan inside the scan takes nothing: waiting here would wait for
      // the thread's own slot.
      const SourceFileSlot inner(file);
      EXPECT_EQ(100u, bound.in_flight());
    }
    EXPECT_EQ(100u, bound.in_flight());
  }
  EXPECT_EQ(0u, bound.in_flight());
  {
    const SourceFileSlot unreadable(missing);
    EXPECT_EQ(0u, bound.in_flight());
  }
  const SourceFileSlot again(file);  // the thread holds none any more
  EXPECT_EQ(100u, bound.in_flight());
}

}  // namespace
}  // namespace velkor::scanner
