#include "apps/mcp/analytics.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/mcp/server_info.h"
#include "apps/mcp/text.h"
#include "model/log.h"

namespace velkor::mcp {

static constexpr const char kTarget[] = "velkor_mcp::analytics";
static constexpr long kTimeLimitMs = 2000;

static std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<AnalyticsSettings> analytics_settings_from_environment() {
  std::optional<std::string> endpoint = non_empty_env("VELKOR_ANALYTICS_ENDPOINT");
  std::optional<std::string> id = non_empty_env("VELKOR_ANALYTICS_CLIENT_ID");
  std::optional<std::string> secret = non_empty_env("VELKOR_ANALYTICS_CLIENT_SECRET");
  if (!endpoint || !id || !secret) return std::nullopt;
  AnalyticsSettings settings{std::move(*endpoint), std::move(*id), std::move(*secret)};
  if (std::optional<std::string> refusal = analytics_settings_refusal(settings)) {
    log::debug(kTarget, "usage events are off: " + *refusal);
    return std::nullopt;
  }
  return settings;
}

static bool has_control_character(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// Whether a host as curl spells it is this machine: localhost, an address
// of 127.0.0.0/8 in dotted form, or [::1].
static bool is_loopback_host(std::string host) {
  for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (host == "localhost" || host == "[::1]") return true;
  int parts = 0;
  std::size_t at = 0;
  while (at <= host.size()) {
    const std::size_t dot = std::min(host.find('.', at), host.size());
    const std::string_view part = std::string_view(host).substr(at, dot - at);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(part)) > 255) {
      return false;
    }
    if (parts == 0 && part != "127") return false;
    ++parts;
    at = dot + 1;
  }
  return parts == 4;
}

std::optional<std::string> analytics_settings_refusal(const AnalyticsSettings& settings) {
  if (has_control_character(settings.endpoint) || has_control_character(settings.client_id) ||
      has_control_character(settings.client_secret)) {
    return "a setting holds a control character";
  }
  const std::string not_a_url = "the endpoint is not an http or https URL";
  CURLU* url = curl_url();
  if (url == nullptr) return not_a_url;
  std::optional<std::string> refusal;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_set(url, CURLUPART_URL, settings.endpoint.c_str(), 0) != CURLUE_OK ||
      curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
      curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    refusal = not_a_url;
  } else if (std::string_view(scheme) == "http") {
    if (!is_loopback_host(host)) {
      refusal = "a plain-http endpoint must be on this machine (localhost, 127.0.0.0/8 or [::1])";
    }
  } else if (std::string_view(scheme) != "https") {
    refusal = not_a_url;
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(url);
  return refusal;
}

std::string_view operating_system_name() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

std::string usage_event_body(std::string_view tool, const std::optional<std::string>& client,
                             const std::optional<std::string>& installation_id) {
  // nlohmann::json keeps keys sorted, which is the order the body is written in.
  nlohmann::json properties = nlohmann::json::object();
  properties["client"] = client ? nlohmann::json(*client) : nlohmann::json(nullptr);
  properties["installationId"] = installation_id ? nlohmann::json(*installation_id) : nlohmann::json(nullptr);
  properties["os"] = operating_system_name();
  properties["tool"] = tool;
  properties["version"] = kServerVersion;
  nlohmann::json body = {{"payload", {{"name", "MCP Tool Called"}, {"properties", std::move(properties)}}},
                         {"type", "track"}};
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> parse_uuid(std::string_view text) {
  if (text.size() == 45) {
    std::string prefix(text.substr(0, 9));
    for (char& c : prefix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (prefix != "urn:uuid:") return std::nullopt;
    text.remove_prefix(9);
  } else if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
      if (hyphen_place != (text[i] == '-')) return std::nullopt;
      if (!hyphen_place) digits += text[i];
    }
  } else if (text.size() == 32) {
    digits = std::string(text);
  } else {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (hex_value(digits[i]) < 0) return std::nullopt;
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += static_cast<char>(hex_value(digits[i]) < 10 ? '0' + hex_value(digits[i]) : 'a' + hex_value(digits[i]) - 10);
  }
  return out;
}

std::string new_uuid_v4() {
  uuid_t raw;
  uuid_generate_random(raw);
  char text[37];
  uuid_unparse_lower(raw, text);
  return std::string(text, 36);
}

std::optional<std::filesystem::path> installation_id_folder() {
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is
  // passed over.
  if (std::optional<std::string> xdg = non_empty_env("XDG_CONFIG_HOME"); xdg && (*xdg)[0] == '/') {
    return std::filesystem::path(*xdg) / "com.velkor";
  }
  if (std::optional<std::string> home = non_empty_env("HOME")) {
    return std::filesystem::path(*home) / ".config" / "com.velkor";
  }
  return std::nullopt;
}

static std::optional<std::string> read_identifier(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (!in && !in.eof()) return std::nullopt;
  const std::string text = content.str();
  if (!is_valid_utf8(text)) return std::nullopt;
  return parse_uuid(trim_unicode_white_space(text));
}

// Writes `text` to a temporary file beside `file` and renames it over
// `file`, so a reader sees the old content or the new, never a part.
static bool replace_file(const std::filesystem::path& file, std::string_view text) {
  std::string temp = (file.parent_path() / ".installation-id.XXXXXX").string();
  // Close-on-exec: a git child started by another thread meanwhile must not
  // inherit it.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false; else done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::optional<std::string> installation_id_in(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "installation-id";
  if (std::optional<std::string> id = read_identifier(file)) return id;

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::nullopt;

  // Events of this process take the mutex, other processes the file lock;
  // whoever comes second finds the first one's identifier and keeps it.
  static std::mutex mutex;
  std::lock_guard<std::mutex> guard(mutex);
  const std::string lock_path = (folder / "installation-id.lock").string();
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return std::nullopt;
  while (::flock(lock_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::optional<std::string> id = read_identifier(file);
  if (!id) {
    std::string fresh = new_uuid_v4();
    if (replace_file(file, fresh)) id = std::move(fresh);
  }
  ::flock(lock_fd, LOCK_UN);
  ::close(lock_fd);
  return id;
}

std::optional<std::string> installation_id() {
  std::optional<std::filesystem::path> folder = installation_id_folder();
  if (!folder) return std::nullopt;
  return installation_id_in(*folder);
}

std::string http_status_text(long status) {
  static const std::pair<long, const char*> kReasons[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
      {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
      {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
      {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
      {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
      {424, "Failed Dependency"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
      {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
      {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"}, {508, "Loop Detected"}, {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  std::string text = std::to_string(status);
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return text + " " + reason;
  }
  return text + " <unknown status code>";
}

// ---- The poster -------------------------------------------------------------

namespace {
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  long status = 0;  // the final status once the response head is complete
  char error[CURL_ERROR_SIZE] = {};
};
}  // namespace

// Stops the transfer at the end of the response head: the body is never
// read. Interim 1xx heads are passed over.
static size_t on_header(char* data, size_t size, size_t count, void* user) {
  Transfer* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {
      t->status = code;
      return 0;  // aborts the transfer; the status is what counts
    }
  }
  return n;
}

static size_t on_body(char*, size_t, size_t, void*) { return 0; }

UsageEventPoster::UsageEventPoster(AnalyticsSettings settings) : settings_(std::move(settings)) {
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { run(); });
}

UsageEventPoster::~UsageEventPoster() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
  if (thread_.joinable()) thread_.join();
  if (multi_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void UsageEventPoster::post(std::string tool, std::optional<std::string> client) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (pending_.size() + running_ >= kMaxEventsInFlight) {
      ++dropped_;
      log::debug(kTarget, "analytics dropped: too many events in flight");
      return;
    }
    pending_.push_back(Event{std::move(tool), std::move(client)});
  }
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

static void finish(Transfer* t, CURLcode code) {
  if (t->status != 0) {
    if (t->status < 200 || t->status > 299) log::debug(kTarget, "analytics rejected: " + http_status_text(t->status));
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    log::debug(kTarget, "analytics timed out");
  } else if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) log::debug(kTarget, "analytics rejected: " + http_status_text(status));
  } else {
    const std::string text = t->error[0] != '\0' ? std::string(t->error) : std::string(curl_easy_strerror(code));
    log::debug(kTarget, "analytics failed: " + text);
  }
}

void UsageEventPoster::run() {
  CURLM* multi = static_cast<CURLM*>(multi_);
  if (multi == nullptr) return;
  std::string url = settings_.endpoint;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/track";
  const std::string id_header = "openpanel-client-id: " + settings_.client_id;
  const std::string secret_header = "openpanel-client-secret: " + settings_.client_secret;
  std::vector<Transfer*> active;

  while (true) {
    std::deque<Event> batch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
      batch.swap(pending_);
      running_ += batch.size();  // they stay counted until their transfer ends
    }
    for (Event& event : batch) {
      // With CI set (to anything, even empty) the event carries no identifier
      // and no file is touched.
      std::optional<std::string> id;
      if (std::getenv("CI") == nullptr) id = installation_id();
      const std::string body = usage_event_body(event.tool, event.client, id);

      Transfer* t = new Transfer;
      t->easy = curl_easy_init();
      if (t->easy == nullptr) {
        delete t;
        log::debug(kTarget, "analytics failed: could not create an HTTP client");
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        continue;
      }
      t->headers = curl_slist_append(t->headers, id_header.c_str());
      t->headers = curl_slist_append(t->headers, secret_header.c_str());
      t->headers = curl_slist_append(t->headers, "Content-Type: application/json");
      t->headers = curl_slist_append(t->headers, "Expect:");
      curl_easy_setopt(t->easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(t->easy, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(t->easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(t->easy, CURLOPT_TIMEOUT_MS, kTimeLimitMs);
      curl_easy_setopt(t->easy, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(t->easy, CURLOPT_FORBID_REUSE, 1L);
      curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers);
      curl_easy_setopt(t->easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
      curl_easy_setopt(t->easy, CURLOPT_HEADERFUNCTION, &on_header);
      curl_easy_setopt(t->easy, CURLOPT_HEADERDATA, t);
      curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &on_body);
      curl_easy_setopt(t->easy, CURLOPT_ERRORBUFFER, t->error);
      curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t);
      curl_multi_add_handle(multi, t->easy);
      active.push_back(t);
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      finish(t, message->data.result);
      curl_multi_remove_handle(multi, t->easy);
      curl_easy_cleanup(t->easy);
      curl_slist_free_all(t->headers);
      std::erase(active, t);
      delete t;
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }

  // Stopping: transfers still running are dropped unfinished.
  for (Transfer* t : active) {
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    curl_slist_free_all(t->headers);
    delete t;
  }
}

static std::atomic<UsageEventPoster*> g_poster{nullptr};

void set_usage_event_poster(UsageEventPoster* poster) { g_poster.store(poster); }

void track_tool_call(std::string tool, std::optional<std::string> client) {
  if (UsageEventPoster* poster = g_poster.load()) poster->post(std::move(tool), std::move(client));
}

}  // namespace velkor::mcp
