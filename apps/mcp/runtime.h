#pragma once
// The worker pool that runs request tasks: one thread per logical processor,
// or VELKOR_WORKER_THREADS when that holds a positive number.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "apps/mcp/session.h"

namespace velkor::mcp {

class Runtime : public TaskRunner {
 public:
  // Throws std::system_error when the threads cannot be started.
  explicit Runtime(std::size_t threads);
  ~Runtime() override;

  void spawn(std::function<void()> task) override;
  // Tasks started and not yet finished.
  std::size_t busy() const { return busy_.load(); }
  // Waits for the queued and running tasks and stops the threads.
  void join();

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
  std::atomic<std::size_t> busy_{0};
};

std::size_t worker_count_from_environment();

}  // namespace velkor::mcp
