#include "scanner/common/parallel.h"

#include <cstdlib>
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

}  // namespace velkor::scanner
