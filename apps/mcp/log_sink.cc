/*
 * Decides which log events pass and writes those given to the sink as single formatted lines.
 * parse_log_filter turns a directive list into a list sorted by target length, and
 * LogFilter::enabled relies on that order to stop at its first match. Open spans sit in a
 * per-thread stack: LogSpan pushes and pops it, and StderrSink::write reads the stack of the
 * thread that logs. Formatting runs before the sink's mutex is taken, so threads wait for each
 * other only while a line is output.
 */
#include "apps/mcp/log_sink.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>

namespace velkor::mcp {

// One stack per thread, so it needs no lock. Guards have to end in the reverse order of their
// creation, because a guard removes whatever name is last.
static thread_local std::vector<std::string> t_spans;

// A higher number lets more through; LogFilter::enabled compares these numbers with the cast
// log::Level. Case is ignored but blanks are not, so in "a= debug" the level text " debug" does
// not parse and the whole item is rejected.
static std::optional<int> parse_level(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "off") return 0;
  if (lower == "error") return 1;
  if (lower == "warn") return 2;
  if (lower == "info") return 3;
  if (lower == "debug") return 4;
  if (lower == "trace") return 5;
  return std::nullopt;
}

// Blanks and '=' are not accepted, and neither is an empty target, so "=debug" cannot create a
// second catch-all entry beside the one parse_log_filter adds.
static bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::all_of(target.begin(), target.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.';
  });
}

static std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

LogFilter parse_log_filter(std::optional<std::string_view> variable, std::vector<std::string>* rejected) {
  LogFilter filter;
  if (variable) {
    std::string_view rest = *variable;
    while (true) {
      std::size_t comma = rest.find(',');
      // Without a further comma the count is npos, and substr then takes the whole remainder, so
      // the last item needs no special case.
      std::string_view item = trim(rest.substr(0, comma));
      // Empty items, as in "a,,b" or after a trailing comma, are skipped without being listed as
      // rejected.
      if (!item.empty()) {
        std::size_t eq = item.find('=');
        std::optional<LogDirective> directive;
        if (eq == std::string_view::npos) {
          // Levels are tried before targets, so "debug" on its own is read as a level and not as a
          // target of that name.
          if (std::optional<int> level = parse_level(item)) {
            // A bare level gives way to the "info" added below.
          } else if (valid_target(item)) {
            directive = LogDirective{std::string(item), 5};  // a target alone enables everything
          } else if (rejected) {
            rejected->emplace_back(item);
          }
        } else {
          std::string_view target = item.substr(0, eq);
          std::optional<int> level = parse_level(item.substr(eq + 1));
          if (level && valid_target(target)) {
            directive = LogDirective{std::string(target), *level};
          } else if (rejected) {
            rejected->emplace_back(item);
          }
        }
        if (directive) {
          // A later directive for the same target replaces the earlier one.
          std::erase_if(filter.directives, [&](const LogDirective& d) { return d.target == directive->target; });
          filter.directives.push_back(std::move(*directive));
        }
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // The empty target has length 0 and therefore sorts last, as the fallback at level 3 (info). For
  // "warn,velkor_mcp::analytics=debug" the result is the analytics entry at 4, then this one at 3.
  filter.directives.push_back(LogDirective{"", 3});
  // Longest target first, so the first match is the most specific one.
  std::stable_sort(filter.directives.begin(), filter.directives.end(),
                   [](const LogDirective& a, const LogDirective& b) { return a.target.size() > b.target.size(); });
  return filter;
}

// "velkor_mcp" covers "velkor_mcp" and "velkor_mcp::analytics", not
// "velkor_mcp_tools".
static bool covers(std::string_view directive, std::string_view target) {
  // This case has to come first: for an empty directive the remainder tested below would be the
  // whole target, which does not normally start with "::".
  if (directive.empty()) return true;
  if (!target.starts_with(directive)) return false;
  return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

bool LogFilter::enabled(log::Level level, std::string_view target) const {
  for (const LogDirective& d : directives) {
    // The first covering directive decides even when it refuses the event. With
    // "velkor_mcp=error", an event of velkor_mcp::service is measured against 1 and never reaches
    // the info fallback.
    if (covers(d.target, target)) return static_cast<int>(level) <= d.level;
  }
  // Reached when no directive covers the target, for example with an empty list; a list from
  // parse_log_filter ends in an entry that covers everything.
  return false;
}

static std::string_view level_text(log::Level level) {
  switch (level) {
    case log::Level::kError: return "ERROR";
    case log::Level::kWarn: return " WARN";
    case log::Level::kInfo: return " INFO";
    case log::Level::kDebug: return "DEBUG";
    case log::Level::kTrace: return "TRACE";
  }
  return "TRACE";
}

static std::string_view level_colour(log::Level level) {
  switch (level) {
    case log::Level::kError: return "\x1b[31m";
    case log::Level::kWarn: return "\x1b[33m";
    case log::Level::kInfo: return "\x1b[32m";
    case log::Level::kDebug: return "\x1b[34m";
    case log::Level::kTrace: return "\x1b[35m";
  }
  return "\x1b[35m";
}

static constexpr std::string_view kReset = "\x1b[0m";
static constexpr std::string_view kDim = "\x1b[2m";
static constexpr std::string_view kBold = "\x1b[1m";

std::string format_log_line(std::optional<LogClock> now, log::Level level, const std::vector<std::string>& spans,
                            std::string_view target, std::string_view message, bool colours) {
  std::string line;
  line.reserve(64 + target.size() + message.size());
  // Stays in the line when there is no clock value or gmtime_r cannot convert it.
  std::string stamp = "<unknown time>";
  if (now) {
    time_t seconds = static_cast<time_t>(now->seconds);
    struct tm utc;
    if (gmtime_r(&seconds, &utc) != nullptr) {
      char buffer[64];
      // tm_year counts from 1900 and tm_mon from 0, hence the two additions. The fraction is
      // padded to six digits, so 42 microseconds print as ".000042".
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                    utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, now->microseconds);
      stamp = buffer;
    }
  }
  // Each coloured piece carries its own reset, so no style runs on into the text after it.
  auto paint = [&](std::string_view style, std::string_view text) {
    if (colours) line += style;
    line += text;
    if (colours) line += kReset;
  };
  paint(kDim, stamp);
  line += ' ';
  paint(level_colour(level), level_text(level));
  line += ' ';
  if (!spans.empty()) {
    for (const std::string& span : spans) {
      paint(kBold, span);
      paint(kDim, ":");
    }
    line += ' ';
  }
  paint(kDim, target);
  paint(kDim, ":");
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

StderrSink::StderrSink(LogFilter filter, bool colours, std::FILE* out)
    : filter_(std::move(filter)), colours_(colours), out_(out) {}

bool StderrSink::enabled(log::Level level, std::string_view target) const { return filter_.enabled(level, target); }

void StderrSink::write(log::Level level, std::string_view target, std::string_view message) {
  std::optional<LogClock> now;
  struct timespec ts;
  // The division drops the part below a microsecond: 123456789 ns becomes 123456. If the clock
  // call fails, `now` stays empty and the line is still written.
  if (clock_gettime(CLOCK_REALTIME, &ts) == 0) now = LogClock{ts.tv_sec, ts.tv_nsec / 1000};
  std::string line = format_log_line(now, level, t_spans, target, message, colours_);
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  // Flushed under the lock, so the line does not wait in the stream's buffer for later output.
  std::fflush(out_);
}

LogSpan::LogSpan(const char* name, log::Level level, const char* target) {
  if (log::enabled(level, target)) {
    t_spans.emplace_back(name);
    // Remembers that a name was pushed. Without it, a guard whose span was filtered out would pop
    // the name of an enclosing span.
    entered_ = true;
  }
}

LogSpan::~LogSpan() {
  if (entered_) t_spans.pop_back();
}

// The reference is to the calling thread's live stack: it changes as spans open and close and must
// not be used after that thread ends.
const std::vector<std::string>& current_spans() { return t_spans; }

bool colours_from_environment() {
  const char* value = std::getenv("NO_COLOR");
  return value == nullptr || value[0] == '\0';
}

}  // namespace velkor::mcp
