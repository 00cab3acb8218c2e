#pragma once
// Usage events: one "MCP Tool Called" event per tool call, posted in the
// background to the product-analytics service, and the installation
// identifier that tells installations apart.
//
// The service's address and credentials are settings of the installation,
// read from the environment; nothing is built in:
//   VELKOR_ANALYTICS_ENDPOINT       e.g. https://analytics.example.com (events go to <endpoint>/track)
//   VELKOR_ANALYTICS_CLIENT_ID      sent as openpanel-client-id
//   VELKOR_ANALYTICS_CLIENT_SECRET  sent as openpanel-client-secret (never logged)
// When any of them is unset or empty, no event is sent. Settings holding a
// control character (a CR LF in the client id would add headers of its own)
// are refused, and so is a plain-http endpoint anywhere but on this machine:
// the secret travels in a header.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace velkor::mcp {

struct AnalyticsSettings {
  std::string endpoint;
  std::string client_id;
  std::string client_secret;
};

// Nothing when a variable is unset or empty, or when the settings are
// refused (logged at debug with the reason, never with the values).
std::optional<AnalyticsSettings> analytics_settings_from_environment();

// The reason settings are refused, or nothing when they may be used:
//   "a setting holds a control character"
//   "the endpoint is not an http or https URL"
//   "a plain-http endpoint must be on this machine (localhost, 127.0.0.0/8 or [::1])"
std::optional<std::string> analytics_settings_refusal(const AnalyticsSettings& settings);

// {"payload":{"name":"MCP Tool Called","properties":{"client":...,
// "installationId":...,"os":...,"tool":...,"version":"0.4.1"}},"type":"track"}
// written compactly, keys in byte order at every level.
std::string usage_event_body(std::string_view tool, const std::optional<std::string>& client,
                             const std::optional<std::string>& installation_id);

// "linux", "macos" or "windows".
std::string_view operating_system_name();

// Reads the 32-digit, hyphenated, braced and "urn:uuid:" forms (either letter
// case) and returns the lowercase hyphenated form.
std::optional<std::string> parse_uuid(std::string_view text);
std::string new_uuid_v4();

// $XDG_CONFIG_HOME/com.velkor, or ~/.config/com.velkor.
std::optional<std::filesystem::path> installation_id_folder();

// The identifier kept in <folder>/installation-id, made and written when the
// file is missing or holds no UUID. The file is replaced atomically under a
// lock, so concurrent events agree on one identifier and a reader never sees
// a half-written file. Nothing when the folder or file cannot be written.
std::optional<std::string> installation_id_in(const std::filesystem::path& folder);
std::optional<std::string> installation_id();

// "500 Internal Server Error": the status and its standard reason phrase.
std::string http_status_text(long status);

// Posts events from a thread of its own, transfers side by side, each with a
// fresh connection and a 2-second limit. At most kMaxEventsInFlight events
// wait or run at once; an event posted beyond that is dropped (a silent
// service must not use up the process's descriptors under a burst of
// calls). Posting never blocks the caller; events still in flight when the
// poster is destroyed are dropped.
inline constexpr std::size_t kMaxEventsInFlight = 16;

class UsageEventPoster {
 public:
  explicit UsageEventPoster(AnalyticsSettings settings);
  ~UsageEventPoster();
  UsageEventPoster(const UsageEventPoster&) = delete;
  UsageEventPoster& operator=(const UsageEventPoster&) = delete;

  void post(std::string tool, std::optional<std::string> client);

  // Events dropped so far because too many were in flight.
  std::size_t dropped() const { return dropped_.load(); }

 private:
  struct Event {
    std::string tool;
    std::optional<std::string> client;
  };
  void run();

  const AnalyticsSettings settings_;
  std::mutex mutex_;
  std::deque<Event> pending_;  // guarded by mutex_
  std::size_t running_ = 0;    // transfers under way, guarded by mutex_
  bool stopping_ = false;      // guarded by mutex_
  std::atomic<std::size_t> dropped_{0};
  void* multi_ = nullptr;      // the CURLM handle, owned by the poster
  std::thread thread_;
};

// The process-wide poster (nullptr: events are off). Set once at start-up.
void set_usage_event_poster(UsageEventPoster* poster);

// Starts the usage event of one tool call and returns at once.
void track_tool_call(std::string tool, std::optional<std::string> client);

}  // namespace velkor::mcp
