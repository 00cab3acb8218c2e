#include "apps/mcp/analytics.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "model/log.h"
#include "platform/testing/open_file_probe.h"

namespace velkor::mcp {
namespace {

namespace fs = std::filesystem;

TEST(UsageEventBody, ExactCompactBody) {
  EXPECT_EQ(usage_event_body("validate", std::string("x"), std::nullopt),
            R"({"payload":{"name":"MCP Tool Called","properties":{"client":"x","installationId":null,"os":")" +
                std::string(operating_system_name()) + R"(","tool":"validate","version":"0.4.1"}},"type":"track"})");
  EXPECT_NE(usage_event_body("a\"b", std::nullopt, std::string("id")).find(R"("client":null,"installationId":"id")"),
            std::string::npos);
  EXPECT_NE(usage_event_body("a\"b", std::nullopt, std::nullopt).find(R"("tool":"a\"b")"), std::string::npos);
}

TEST(ParseUuid, AcceptedForms) {
  const std::string want = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  const char* accepted[] = {"67e5504410b1426f9247bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
                            "{67e55044-10b1-426f-9247-bb680e5fe0c8}", "URN:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"};
  for (const char* text : accepted) EXPECT_EQ(parse_uuid(text), want) << text;
  const char* refused[] = {"", "67e55044-10b1-426f-9247-bb680e5fe0c", "67e55044_10b1-426f-9247-bb680e5fe0c8",
                           "{67e55044-10b1-426f-9247-bb680e5fe0c8", "urx:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
                           "g7e5504410b1426f9247bb680e5fe0c8"};
  for (const char* text : refused) EXPECT_FALSE(parse_uuid(text).has_value()) << text;
  const std::string fresh = new_uuid_v4();
  EXPECT_EQ(parse_uuid(fresh), fresh);
  EXPECT_EQ(fresh[14], '4');
}

class InstallationIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("velkor_id_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string read() const {
    std::ifstream in(folder_ / "installation-id", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& text) const {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "installation-id", std::ios::binary) << text;
  }
  fs::path folder_;
};

TEST_F(InstallationIdTest, CreatesTheFileWithoutLineEnd) {
  const std::optional<std::string> id = installation_id_in(folder_);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(read(), *id);
  EXPECT_EQ(read().size(), 36u);
  EXPECT_EQ(installation_id_in(folder_), id);
}

TEST_F(InstallationIdTest, KeepsAnotherAcceptedFormUntouched) {
  const std::string braced = "\n\n {67E55044-10B1-426F-9247-BB680E5FE0C8}\n\n";
  write(braced);
  EXPECT_EQ(installation_id_in(folder_), "67e55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_EQ(read(), braced);
}

TEST_F(InstallationIdTest, ReplacesTextThatIsNoUuid) {
  write("not an id");
  const std::optional<std::string> id = installation_id_in(folder_);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(read(), *id);
}

TEST_F(InstallationIdTest, ConcurrentEventsAgreeOnOneIdentifier) {
  std::vector<std::thread> threads;
  std::vector<std::optional<std::string>> ids(16);
  for (std::size_t i = 0; i < ids.size(); ++i) threads.emplace_back([&, i] { ids[i] = installation_id_in(folder_); });
  for (std::thread& t : threads) t.join();
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(read(), ids[0].value());
  // No temporary file is left behind.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"installation-id", "installation-id.lock"}));
}

// A git child that another thread starts meanwhile must not inherit the
// identifier's temporary file.
TEST_F(InstallationIdTest, TheTemporaryFileIsCloseOnExec) {
  const velkor::testing::OpenFiles open =
      velkor::testing::open_files_written_by("/.installation-id.", [&] { (void)installation_id_in(folder_); });
  EXPECT_EQ(open.found, 1);
  EXPECT_EQ(open.close_on_exec, open.found);
}

TEST_F(InstallationIdTest, UnwritableFolderGivesNothing) {
  write("x");
  const fs::path blocked = folder_ / "installation-id" / "sub";  // a file stands where a folder must be
  EXPECT_FALSE(installation_id_in(blocked).has_value());
}

TEST(AnalyticsSettings, PlainHttpOnlyOnThisMachineAndNoControlCharacters) {
  const std::string kNotLocal = "a plain-http endpoint must be on this machine (localhost, 127.0.0.0/8 or [::1])";
  const std::string kControl = "a setting holds a control character";
  const std::string kNotUrl = "the endpoint is not an http or https URL";
  struct Case {
    AnalyticsSettings settings;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {{"https://analytics.example.com", "id", "secret"}, std::nullopt},
      {{"https://203.0.113.9:8443/base/", "id", "secret"}, std::nullopt},
      {{"http://127.0.0.1:9999", "id", "secret"}, std::nullopt},
      {{"http://127.8.9.10", "id", "secret"}, std::nullopt},
      {{"http://LOCALHOST:80/x", "id", "secret"}, std::nullopt},
      {{"http://[::1]:3000", "id", "secret"}, std::nullopt},
      {{"http://analytics.example.com", "id", "secret"}, kNotLocal},
      {{"http://127.0.0.1.example.com", "id", "secret"}, kNotLocal},
      {{"http://128.0.0.1", "id", "secret"}, kNotLocal},
      {{"http://localhost.example.com", "id", "secret"}, kNotLocal},
      {{"HTTP://10.0.0.1", "id", "secret"}, kNotLocal},
      {{"ftp://127.0.0.1", "id", "secret"}, kNotUrl},
      {{"not a url", "id", "secret"}, kNotUrl},
      {{"https://analytics.example.com", "id\r\nX-Injected: 1", "secret"}, kControl},
      {{"https://analytics.example.com", "id", "sec\nret"}, kControl},
      {{"https://analytics.example.com\r\n", "id", "secret"}, kControl},
      {{"https://analytics.example.com", "id\x7f", "secret"}, kControl},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(analytics_settings_refusal(c.settings), c.refusal) << c.settings.endpoint << " " << c.settings.client_id;
  }
}

TEST(HttpStatusText, NumberAndStandardPhrase) {
  EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(305), "305 Use Proxy");
  EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

// Captures the debug events of the usage-event poster.
class CaptureSink : public log::Sink {
 public:
  bool enabled(log::Level, std::string_view target) const override { return target == "velkor_mcp::analytics"; }
  void write(log::Level, std::string_view, std::string_view message) override {
    std::lock_guard<std::mutex> lock(mutex);
    lines.emplace_back(message);
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// A local listener on 127.0.0.1; `reply` (if any) is sent to every client
// after its request head has arrived, and the request is recorded.
class LocalServer {
 public:
  explicit LocalServer(std::optional<std::string> reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (reply_) thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

 private:
  void serve() {
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    std::string got;
    char buffer[4096];
    while (true) {
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
      const std::size_t head = got.find("\r\n\r\n");
      if (head != std::string::npos && got.find("}}") != std::string::npos) break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      request_ = got;
    }
    (void)!::write(client, reply_->data(), reply_->size());
    ::close(client);
  }

  std::optional<std::string> reply_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string request_;
};

std::vector<std::string> wait_for_lines(CaptureSink& sink, std::size_t count, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<std::string> lines = sink.snapshot();
    if (lines.size() >= count) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return sink.snapshot();
}

TEST(UsageEventPoster, RejectionIsOneDebugLineAndTheRequestCarriesTheSettings) {
  CaptureSink sink;
  log::set_sink(&sink);
  ::setenv("CI", "", 1);  // no identifier file is touched by this test
  {
    LocalServer server("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\noops!");
    UsageEventPoster poster(AnalyticsSettings{server.url() + "/", "client-id-1", "sec_0123456789abcdef0123"});
    poster.post("nope", std::string("x"));
    EXPECT_EQ(wait_for_lines(sink, 1, std::chrono::seconds(10)),
              (std::vector<std::string>{"analytics rejected: 500 Internal Server Error"}));
    const std::string request = server.request();
    EXPECT_TRUE(request.starts_with("POST /track HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("openpanel-client-id: client-id-1\r\n"), std::string::npos);
    EXPECT_NE(request.find("openpanel-client-secret: sec_0123456789abcdef0123\r\n"), std::string::npos);
    EXPECT_NE(request.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(request.find(R"("installationId":null)"), std::string::npos);
    EXPECT_NE(request.find(R"("tool":"nope")"), std::string::npos);
  }
  for (const std::string& line : sink.snapshot()) EXPECT_EQ(line.find("sec_"), std::string::npos);
  ::unsetenv("CI");
  log::set_sink(nullptr);
}

TEST(UsageEventPoster, SilentServiceTimesOutAfterTwoSeconds) {
  CaptureSink sink;
  log::set_sink(&sink);
  ::setenv("CI", "1", 1);
  {
    LocalServer silent(std::nullopt);  // listens, never answers
    UsageEventPoster poster(AnalyticsSettings{silent.url(), "id", "secret"});
    const auto start = std::chrono::steady_clock::now();
    poster.post("validate", std::nullopt);
    EXPECT_EQ(wait_for_lines(sink, 1, std::chrono::seconds(10)), (std::vector<std::string>{"analytics timed out"}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  }
  ::unsetenv("CI");
  log::set_sink(nullptr);
}

TEST(UsageEventPoster, UnreachableServiceIsAFailureLine) {
  CaptureSink sink;
  log::set_sink(&sink);
  ::setenv("CI", "1", 1);
  {
    UsageEventPoster poster(AnalyticsSettings{"not a url", "id", "secret"});
    poster.post("validate", std::nullopt);
    const std::vector<std::string> lines = wait_for_lines(sink, 1, std::chrono::seconds(10));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("analytics failed: ")) << lines[0];
  }
  ::unsetenv("CI");
  log::set_sink(nullptr);
}

TEST(UsageEventPoster, EventsBeyondTheBoundAreDropped) {
  ::setenv("CI", "1", 1);
  {
    LocalServer silent(std::nullopt);  // listens, never answers
    UsageEventPoster poster(AnalyticsSettings{silent.url(), "id", "secret"});
    for (int i = 0; i < 200; ++i) poster.post("validate", std::nullopt);
    EXPECT_GE(poster.dropped(), 200 - kMaxEventsInFlight);
  }
  ::unsetenv("CI");
}

}  // namespace
}  // namespace velkor::mcp
