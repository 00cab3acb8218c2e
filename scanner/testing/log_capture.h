/*
 * Installs itself as the log sink on construction and sets the sink to null on destruction, so two
 * captures should not overlap: the first to go would silence the other. Targets are compared for
 * exact equality, and written messages gather in one list behind a mutex.
 */
#pragma once
// Captures the log events of one target while it lives: "WARN <message>",
// "DEBUG <message>" or "OTHER <message>" a line.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/log.h"

namespace velkor::scanner::testing {

class LogCapture : public log::Sink {
 public:
  explicit LogCapture(std::string target) : target_(std::move(target)) { log::set_sink(this); }
  ~LogCapture() override { log::set_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool enabled(log::Level, std::string_view target) const override { return target == target_; }
  void write(log::Level level, std::string_view, std::string_view message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::string(level == log::Level::kWarn    ? "WARN "
                                 : level == log::Level::kDebug ? "DEBUG "
                                                               : "OTHER ") +
                     std::string(message));
  }
  // Returns a copy made under the lock, so a test can read it while other threads go on writing.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::string target_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace velkor::scanner::testing
