/*
 * Pins the text of a log line, the filter that decides which lines appear, and both together in a
 * sink that writes to a stdio stream. The formatting and filter cases call functions on fixed
 * input and compare whole results. The last case installs its sink as the one the log calls go to,
 * so it has to uninstall it again before its locals end.
 */
#include "apps/mcp/log_sink.h"

#include <gtest/gtest.h>

namespace velkor::mcp {
namespace {

using log::Level;

TEST(FormatLogLine, PlainLineHasRightAlignedLevel) {
  const LogClock clock{1740820542, 123456};  // 2025-03-01T09:15:42.123456Z
  EXPECT_EQ(format_log_line(clock, Level::kInfo, {}, "velkor_mcp", "Starting Velkor MCP server", false),
            "2025-03-01T09:15:42.123456Z  INFO velkor_mcp: Starting Velkor MCP server\n");
  EXPECT_EQ(format_log_line(clock, Level::kDebug, {"serve_inner"}, "velkor_mcp::service", "received request id=1",
                            false),
            "2025-03-01T09:15:42.123456Z DEBUG serve_inner: velkor_mcp::service: received request id=1\n");
  // Without a clock value a placeholder takes the place of the time. Two span names are joined by
  // a colon and stand before the target.
  EXPECT_EQ(format_log_line(std::nullopt, Level::kError, {"a", "b"}, "t", "m", false), "<unknown time> ERROR a:b: t: m\n");
  // The fraction is padded to six digits: 7 microseconds after the epoch prints as .000007.
  EXPECT_EQ(format_log_line(LogClock{0, 7}, Level::kWarn, {}, "t", "m", false), "1970-01-01T00:00:00.000007Z  WARN t: m\n");
}

TEST(FormatLogLine, ColouredPieces) {
  EXPECT_EQ(format_log_line(LogClock{0, 0}, Level::kInfo, {"serve_inner"}, "velkor_mcp", "hi", true),
            "\x1b[2m1970-01-01T00:00:00.000000Z\x1b[0m \x1b[32m INFO\x1b[0m \x1b[1mserve_inner\x1b[0m\x1b[2m:\x1b[0m "
            "\x1b[2mvelkor_mcp\x1b[0m\x1b[2m:\x1b[0m hi\n");
  // The colour code comes before the padding, so the space that aligns a four-letter level lies
  // inside the coloured run.
  const std::pair<Level, const char*> colours[] = {{Level::kTrace, "\x1b[35mTRACE"}, {Level::kDebug, "\x1b[34mDEBUG"},
                                                   {Level::kWarn, "\x1b[33m WARN"}, {Level::kError, "\x1b[31mERROR"}};
  for (const auto& [level, want] : colours) {
    EXPECT_NE(format_log_line(LogClock{0, 0}, level, {}, "t", "m", true).find(want), std::string::npos) << want;
  }
}

TEST(ParseLogFilter, InfoIsAlwaysAddedAndTargetsKeepTheirLevels) {
  struct Case {
    std::optional<std::string_view> variable;
    Level level;
    std::string_view target;
    bool want;
  };
  // A directive covers its target and the `::` children below it, but not a longer name such as
  // analytics_x. The more specific directive wins over its parent, and targets without one stay at
  // info. A directive with an unknown level is dropped, so `x=loud` leaves x at info.
  const Case cases[] = {
      {std::nullopt, Level::kInfo, "velkor_mcp", true},
      {std::nullopt, Level::kWarn, "anything", true},
      {std::nullopt, Level::kDebug, "velkor_mcp", false},
      {"debug", Level::kDebug, "velkor_mcp", false},  // a bare level gives way to info
      {"trace", Level::kInfo, "x", true},
      {"velkor_mcp::analytics=debug", Level::kDebug, "velkor_mcp::analytics", true},
      {"velkor_mcp::analytics=debug", Level::kDebug, "velkor_mcp", false},
      {"velkor_mcp::analytics=debug", Level::kDebug, "velkor_mcp::analytics_x", false},
      {"velkor_mcp=warn", Level::kInfo, "velkor_mcp", false},
      {"velkor_mcp=warn", Level::kInfo, "velkor_mcp::service", false},
      {"velkor_mcp=warn", Level::kInfo, "other", true},
      {"velkor_mcp=warn,velkor_mcp::service=trace", Level::kTrace, "velkor_mcp::service", true},
      {"a=off", Level::kError, "a", false},
      {"=bogus, ,velkor_mcp::analytics=debug", Level::kDebug, "velkor_mcp::analytics", true},
      {"velkor_mcp", Level::kTrace, "velkor_mcp", true},
      {"x=loud", Level::kInfo, "x", true},
  };
  for (const Case& c : cases) {
    const LogFilter filter = parse_log_filter(c.variable, nullptr);
    EXPECT_EQ(filter.enabled(c.level, c.target), c.want) << c.variable.value_or("<unset>") << " / " << c.target;
  }
  std::vector<std::string> rejected;
  // Rejected directives come back whole and in input order; `ok=info` is accepted and so is
  // absent.
  parse_log_filter("=bogus,x=loud,ok=info,a b=info", &rejected);
  EXPECT_EQ(rejected, (std::vector<std::string>{"=bogus", "x=loud", "a b=info"}));
}

TEST(LogSpan, ShowsOnTheLinesOfItsThread) {
  std::FILE* out = std::tmpfile();
  StderrSink sink(parse_log_filter(std::nullopt, nullptr), false, out);
  log::set_sink(&sink);
  {
    LogSpan span("serve_inner", Level::kInfo, "velkor_mcp::service");
    log::info("velkor_mcp::service", "inside");
  }
  log::info("velkor_mcp::service", "outside");
  log::debug("velkor_mcp::service", "hidden");
  // The sink and its stream are locals of this test, so logging must let go of them before fclose
  // and the end of the scope. The rewind is also needed because a stream must be repositioned
  // between writing and reading.
  log::set_sink(nullptr);
  std::rewind(out);
  char buffer[512] = {};
  std::string text(buffer, std::fread(buffer, 1, sizeof buffer - 1, out));
  std::fclose(out);
  EXPECT_NE(text.find(" INFO serve_inner: velkor_mcp::service: inside\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" INFO velkor_mcp::service: outside\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos);
}

}  // namespace
}  // namespace velkor::mcp
