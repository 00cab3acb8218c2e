#pragma once
// The server's log output: one line per event on standard error, filtered by
// the directives of VELKOR_LOG with "info" always added, coloured unless
// NO_COLOR holds a non-empty value. A line reads
//   2025-03-01T09:15:42.123456Z  INFO serve_inner: velkor_mcp::service: received request id=1
// (timestamp in UTC, level right-aligned in five columns, enclosing spans,
// target, message with its fields).

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/log.h"

namespace velkor::mcp {

// One directive of the filter: a level for every target at or below
// `target` ("velkor_mcp" covers "velkor_mcp::analytics"), or for all
// targets when `target` is empty. `level` 0 turns the target off.
struct LogDirective {
  std::string target;
  int level = 0;
};

struct LogFilter {
  std::vector<LogDirective> directives;  // most specific target first
  bool enabled(log::Level level, std::string_view target) const;
};

// Parses a comma-separated directive list ("warn,velkor_mcp::analytics=debug")
// and adds "info" in place of any bare level. Items that do not parse are
// left out and listed in `rejected`.
LogFilter parse_log_filter(std::optional<std::string_view> variable, std::vector<std::string>* rejected);

// Formats one event as its full line, "\n" included. `spans` are the names of
// the enclosing spans, outermost first; `now` is seconds and microseconds
// since the epoch, or nothing when the clock could not be read.
struct LogClock {
  long long seconds = 0;
  long microseconds = 0;
};
std::string format_log_line(std::optional<LogClock> now, log::Level level, const std::vector<std::string>& spans,
                            std::string_view target, std::string_view message, bool colours);

class StderrSink : public log::Sink {
 public:
  StderrSink(LogFilter filter, bool colours, std::FILE* out = stderr);
  bool enabled(log::Level level, std::string_view target) const override;
  void write(log::Level level, std::string_view target, std::string_view message) override;

 private:
  LogFilter filter_;
  bool colours_;
  std::FILE* out_;
  std::mutex mutex_;  // one whole line at a time
};

// Marks the events of the current thread as sitting inside a span while the
// guard lives. A span shows on a line only when its own level and target
// pass the filter.
class LogSpan {
 public:
  LogSpan(const char* name, log::Level level, const char* target);
  ~LogSpan();
  LogSpan(const LogSpan&) = delete;
  LogSpan& operator=(const LogSpan&) = delete;

 private:
  bool entered_ = false;
};

// The names of the spans entered on this thread, outermost first.
const std::vector<std::string>& current_spans();

// Colour choice from NO_COLOR: on unless it is set to a non-empty value.
bool colours_from_environment();

}  // namespace velkor::mcp
