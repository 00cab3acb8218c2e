/*
 * Runs tasks on a fixed-size asio thread pool and counts those accepted but not yet finished.
 */
#include "apps/mcp/runtime.h"

#include <cstdlib>
#include <string>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace velkor::mcp {

struct Runtime::Pool {
  explicit Pool(std::size_t threads) : pool(threads) {}
  asio::thread_pool pool;
};

Runtime::Runtime(std::size_t threads) : pool_(std::make_unique<Pool>(threads)) {}

Runtime::~Runtime() = default;

void Runtime::spawn(std::function<void()> task) {
  // Raised before posting; otherwise a quick worker could lower the count first and wrap it below
  // zero.
  ++busy_;
  asio::post(pool_->pool, [this, task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // A task answers its own faults; nothing may escape into the pool.
    }
    // Outside the try block, so a task that throws still counts as finished.
    --busy_;
  });
}

void Runtime::join() { pool_->pool.join(); }

std::size_t worker_count_from_environment() {
  if (const char* value = std::getenv("VELKOR_WORKER_THREADS")) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(value, &end, 10);
    // "8x", "0" and "5000" all fail this test and fall back to the hardware count.
    if (end != value && *end == '\0' && n > 0 && n <= 4096) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace velkor::mcp
