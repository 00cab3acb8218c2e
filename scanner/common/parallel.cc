#include "scanner/common/parallel.h"

#include <cstdlib>
#include <iterator>
#include <string>

namespace velkor::scanner {

// VELKOR_SCAN_THREADS=N (N > 0) sets the worker count; anything else keeps
// one worker per logical processor.
static int scan_thread_count() {
  const char* text = std::getenv("VELKOR_SCAN_THREADS");
  if (text == nullptr || *text == '\0') return tbb::task_arena::automatic;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 4096) return tbb::task_arena::automatic;
  return static_cast<int>(value);
}

tbb::task_arena& scan_pool() {
  // Never destroyed: scans may still run on detached threads at exit.
  static tbb::task_arena* pool = new tbb::task_arena(scan_thread_count());
  return *pool;
}

void release_blocks_in_parallel(std::vector<BuildingBlock>&& blocks) noexcept {
  // The blocks freed one per task: the roots, or the blocks a level or more
  // below them while the roots are too few to keep every worker busy.
  std::vector<BuildingBlock> items = std::move(blocks);
  try {
    const std::size_t wanted = 4 * static_cast<std::size_t>(scan_pool().max_concurrency());
    while (items.size() < wanted) {
      std::vector<BuildingBlock> below;
      for (BuildingBlock& block : items) {
        std::move(block.children.begin(), block.children.end(), std::back_inserter(below));
      }
      if (below.empty()) break;
      items = std::move(below);  // the blocks above, their children moved out, are freed here
    }
    if (items.size() < 2) return;
    detail::run_indexed(items.size(), [&](std::size_t i) { items[i] = BuildingBlock(); });
  } catch (...) {
    // No room for the task list, or no pool: what is left goes with `items`
    // on this thread.
  }
}

}  // namespace velkor::scanner
