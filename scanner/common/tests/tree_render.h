#pragma once
// A block tree as text, one line per block and per reference, so a whole
// scan is compared at once; and a capture of one log target's events.
//   payments path=payments kind=1 lines=10
//     -> ledger ledger -
//     main path=payments/main.go kind=5 lines=7
//       -> payments db internal::db @payments/main.go:5

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "model/log.h"

namespace velkor::testing {

inline std::string render_blocks(const std::vector<BuildingBlock>& blocks) {
  std::string out;
  struct Item {
    const BuildingBlock* block;
    std::size_t depth;
  };
  std::vector<Item> stack;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.push_back({&*it, 0});
  while (!stack.empty()) {
    auto [block, depth] = stack.back();
    stack.pop_back();
    const std::string indent(depth * 2, ' ');
    out += indent + block->name + " path=" + block->path + " kind=" + std::to_string(static_cast<int>(block->kind)) +
           " lines=" + (block->lines_of_code ? std::to_string(*block->lines_of_code) : "-") + "\n";
    for (const DependencyReference& r : block->references) {
      out += indent + "  -> " + r.target + " " + r.symbol + " " + r.module_path.value_or("-");
      if (r.location) out += " @" + r.location->file + ":" + std::to_string(r.location->line);
      out += "\n";
    }
    for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) stack.push_back({&*it, depth + 1});
  }
  return out;
}

// Captures the warnings of the targets that start with `prefix` while it
// lives.
class WarningCapture : public log::Sink {
 public:
  explicit WarningCapture(std::string prefix) : prefix_(std::move(prefix)) { log::set_sink(this); }
  ~WarningCapture() override { log::set_sink(nullptr); }
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;

  bool enabled(log::Level level, std::string_view target) const override {
    return level == log::Level::kWarn && target.starts_with(prefix_);
  }
  void write(log::Level, std::string_view, std::string_view message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(message);
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::string prefix_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace velkor::testing
