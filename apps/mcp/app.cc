#include "apps/mcp/app.h"

#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "apps/mcp/analytics.h"
#include "apps/mcp/log_sink.h"
#include "apps/mcp/runtime.h"
#include "apps/mcp/server.h"
#include "apps/mcp/session.h"
#include "apps/mcp/shutdown.h"
#include "apps/mcp/text.h"
#include "apps/mcp/transport.h"
#include "analysis/git/temp_worktree.h"
#include "model/log.h"

namespace velkor::mcp {

std::string format_main_error(const MainError& error) {
  std::string text = "Error: " + error.message;
  if (!error.causes.empty()) {
    text += "\n\nCaused by:";
    for (const std::string& cause : error.causes) text += "\n    " + cause;
  }
  text += '\n';
  return text;
}

static std::optional<std::string_view> log_filter_variable() {
  const char* value = std::getenv("VELKOR_LOG");
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string_view(value);
}

static bool colours_wanted() {
  const char* value = std::getenv("NO_COLOR");
  // Unset, empty, or not valid text: colours stay on.
  return value == nullptr || value[0] == '\0' || !is_valid_utf8(value);
}

static Status<MainError> main_body(Runtime& runtime) {
  std::vector<std::string> rejected;
  static StderrSink sink(parse_log_filter(log_filter_variable(), &rejected), colours_wanted());
  for (const std::string& item : rejected) {
    std::fprintf(stderr, "ignoring `%s`: invalid filter directive\n", item.c_str());
  }
  log::set_sink(&sink);
  log::info("velkor_mcp", "Starting Velkor MCP server");
  install_shutdown_signals();
  start_removing_abandoned_worktrees();

  static std::unique_ptr<UsageEventPoster> poster;
  if (std::optional<AnalyticsSettings> settings = analytics_settings_from_environment()) {
    poster = std::make_unique<UsageEventPoster>(std::move(*settings));
    set_usage_event_poster(poster.get());
  } else {
    log::debug("velkor_mcp::analytics", "usage events are off: the analytics endpoint, client id or secret is not set");
  }

  // The transport lives as long as the process: after a failed handshake the
  // reader thread is let go while it may still be inside a read, so nothing
  // it touches may be destroyed before the process exits.
  static StdioTransport* const transport = new StdioTransport(stdio_transport());
  const ToolServer server;
  Result<std::unique_ptr<RunningSession>> session = start_session(server, transport->reader, transport->writer, runtime);
  if (!session.ok()) return Err(MainError{std::move(session).error(), {}});
  if (Status<> done = session.value()->wait(); !done.ok()) return Err(MainError{std::move(done).error(), {}});
  return Ok();
}

int run_main() {
  // A client that closes our output must not kill the process with SIGPIPE;
  // the write fails and the session ends instead.
  ::signal(SIGPIPE, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  std::unique_ptr<Runtime> runtime;
  try {
    runtime = std::make_unique<Runtime>(worker_count_from_environment());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
    return 101;
  }

  Status<MainError> outcome = main_body(*runtime);
  const int status = outcome.ok() ? 0 : 1;
  if (!outcome.ok()) {
    const std::string text = format_main_error(outcome.error());
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  std::fflush(stderr);
  // Shutting down drops what still runs: a tool call past the drain limit, a
  // usage event still waiting for its answer. _Exit runs no exit handler, so
  // the worktrees of calls still running go first.
  if (runtime->busy() > 0) {
    git::remove_worktrees_for_exit();
    std::_Exit(status);
  }
  runtime->join();
  set_usage_event_poster(nullptr);
  log::set_sink(nullptr);
  return status;
}

}  // namespace velkor::mcp
