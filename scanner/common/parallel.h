#pragma once
// Parallel operations of the scanners on the process-wide work-stealing pool.
//
// Two levels of work share one pool: package steps (one per package block)
// and entry tasks (one per directory entry, source file or crate target).
// A package step that starts an entry-level operation does not block its
// worker: the nested wait runs other tasks of the pool, so nested operations
// never deadlock and never start threads of their own.
//
// Invariants every operation keeps:
//   - results come back in item order, whatever order the tasks finish in;
//   - items and values are moved, never copied;
//   - after a failure at item i, no item after i is started; items before i
//     still run, so the failure reported is always the failing item with the
//     lowest index (the same text on every run of the same workspace).
//
// The pool has one worker per logical processor unless VELKOR_SCAN_THREADS
// holds a positive number.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "model/building_block.h"
#include "model/result.h"

namespace velkor::scanner {

// The process-wide pool, created on first use.
tbb::task_arena& scan_pool();

namespace detail {

// Lowest failing item index seen so far; items above it are not started.
class FirstFailure {
 public:
  bool should_skip(std::size_t index) const { return index > lowest_.load(std::memory_order_relaxed); }
  void record(std::size_t index) {
    std::size_t current = lowest_.load(std::memory_order_relaxed);
    while (index < current && !lowest_.compare_exchange_weak(current, index, std::memory_order_relaxed)) {
    }
  }
  std::optional<std::size_t> index() const {
    std::size_t value = lowest_.load(std::memory_order_relaxed);
    if (value == kNone) return std::nullopt;
    return value;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> lowest_{kNone};
};

// Runs body(i) for every i in [0, count) on the pool; the caller joins the
// work while it waits.
template <typename Body>
void run_indexed(std::size_t count, const Body& body) {
  if (count == 0) return;
  scan_pool().execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i) body(i);
                      });
  });
}

}  // namespace detail

// Frees a tree of blocks on the pool, one subtree per task. The tree of a
// large workspace holds hundreds of thousands of allocations, and freeing
// them on one thread after a call takes longer than any serial step of its
// scan.
void release_blocks_in_parallel(std::vector<BuildingBlock>&& blocks) noexcept;

// Runs `step(context, package)` on every package block, each step changing
// only its own block. The blocks keep their order. Returns success, or the
// failure text of the failing package with the lowest index.
//   step: Status<std::string>(const Context&, BuildingBlock&)
template <typename Context, typename Step>
Status<std::string> fill_packages_in_parallel(std::vector<BuildingBlock>& packages, const Context& context,
                                              const Step& step) {
  std::vector<std::optional<std::string>> failures(packages.size());
  detail::FirstFailure first;
  detail::run_indexed(packages.size(), [&](std::size_t i) {
    if (first.should_skip(i)) return;
    Status<std::string> status = step(context, packages[i]);
    if (!status.ok()) {
      failures[i] = std::move(status).error();
      first.record(i);
    }
  });
  if (std::optional<std::size_t> failed = first.index()) return Err(std::move(*failures[*failed]));
  return Ok();
}

// Runs `task(context, item)` on every item, with no early stop, and returns
// the values in item order; items whose task returned nothing leave no trace.
//   task: std::optional<V>(const Context&, const Item&)
template <typename Item, typename Context, typename Task>
auto map_entries_in_parallel(const std::vector<Item>& items, const Context& context, const Task& task) {
  using Optional = std::invoke_result_t<const Task&, const Context&, const Item&>;
  using Value = typename Optional::value_type;
  std::vector<Optional> slots(items.size());
  detail::run_indexed(items.size(), [&](std::size_t i) { slots[i] = task(context, items[i]); });
  std::vector<Value> values;
  values.reserve(items.size());
  for (Optional& slot : slots) {
    if (slot) values.push_back(std::move(*slot));
  }
  return values;
}

// Runs `task(context, item)` on every item and returns all values in item
// order, or the failure text of the failing item with the lowest index.
//   task: Result<V, std::string>(const Context&, const Item&)
template <typename Item, typename Context, typename Task>
auto collect_in_parallel(const std::vector<Item>& items, const Context& context, const Task& task)
    -> Result<std::vector<typename std::remove_cvref_t<
                  decltype(std::declval<std::invoke_result_t<const Task&, const Context&, const Item&>&>()
                               .value())>>,
              std::string> {
  using Value = std::remove_cvref_t<
      decltype(std::declval<std::invoke_result_t<const Task&, const Context&, const Item&>&>().value())>;
  std::vector<std::optional<Value>> slots(items.size());
  std::vector<std::optional<std::string>> failures(items.size());
  detail::FirstFailure first;
  detail::run_indexed(items.size(), [&](std::size_t i) {
    if (first.should_skip(i)) return;
    auto result = task(context, items[i]);
    if (result.ok()) {
      slots[i] = std::move(result).value();
    } else {
      failures[i] = std::move(result).error();
      first.record(i);
    }
  });
  if (std::optional<std::size_t> failed = first.index()) return Err(std::move(*failures[*failed]));
  std::vector<Value> values;
  values.reserve(items.size());
  for (std::optional<Value>& slot : slots) values.push_back(std::move(*slot));
  return values;
}

}  // namespace velkor::scanner
