#pragma once
// Collects the messages of warnings and errors while it lives.

#include <string>
#include <string_view>
#include <vector>

#include "model/log.h"

namespace velkor::scanner::rust::testing {

class WarningCapture : public log::Sink {
 public:
  WarningCapture() { log::set_sink(this); }
  ~WarningCapture() override { log::set_sink(nullptr); }
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;

  bool enabled(log::Level level, std::string_view) const override { return level <= log::Level::kWarn; }
  void write(log::Level, std::string_view, std::string_view message) override { lines.emplace_back(message); }

  std::vector<std::string> lines;  // written from the test's thread only
};

}  // namespace velkor::scanner::rust::testing
