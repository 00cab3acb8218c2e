// Drives the built velkor_mcp over raw stdio: what a host sees, byte for
// byte, including the exit status and the log on standard error.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/mcp/tests/server_process.h"

namespace {

using nlohmann::json;
using velkor::mcp::testing::call;
using velkor::mcp::testing::Clock;
using velkor::mcp::testing::handshake;
using velkor::mcp::testing::ServerProcess;
using velkor::mcp::testing::SilentPort;

TEST(Stdio, EmptyInputEndsWithTheHandshakeError) {
  ServerProcess server;
  server.close_stdin();
  EXPECT_TRUE(server.read_all().empty());
  EXPECT_EQ(server.wait_exit(), 1);
  const std::string err = server.err();
  const std::string first = err.substr(0, err.find('\n'));
  EXPECT_TRUE(first.ends_with("Z  INFO velkor_mcp: Starting Velkor MCP server")) << err;
  EXPECT_TRUE(err.ends_with("Error: connection closed: initialize request\n")) << err;
}

TEST(Stdio, NotificationBeforeInitializeFailsWithoutWritingAnything) {
  ServerProcess server;
  server.send_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_TRUE(server.read_all().empty());
  EXPECT_EQ(server.wait_exit(), 1);
  EXPECT_NE(server.err().find("Error: expect initialized request, but received: "), std::string::npos) << server.err();
}

TEST(Stdio, ProtocolVersionChoice) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2026-07-28", "2026-07-28"}, {"2023-01-01", "2025-11-25"}, {"", "2025-11-25"}};
  for (const auto& [asked, want] : cases) {
    ServerProcess server;
    server.send_line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")" +
                     std::string(asked) + R"(","capabilities":{},"clientInfo":{"name":"c","version":"1"}}})");
    server.close_stdin();
    const std::vector<std::string> lines = server.read_all();
    ASSERT_EQ(lines.size(), 1u) << asked;
    EXPECT_EQ(json::parse(lines[0]).at("result").at("protocolVersion"), json(want)) << asked;
    EXPECT_EQ(server.wait_exit(), 0);
    const bool warned = server.err().find("client requested unsupported protocol version") != std::string::npos;
    EXPECT_EQ(warned, std::string_view(asked) != want) << asked;
  }
}

TEST(Stdio, RobustSessionAnswersEachRequestOnce) {
  ServerProcess server;
  server.send_line(R"({"jsonrpc":"2.0","id":"p0","method":"ping"})");
  EXPECT_EQ(server.read_line(), R"({"jsonrpc":"2.0","id":"p0","result":{}})");
  server.send_line("hello");
  EXPECT_EQ(server.read_line(), R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})");
  handshake(server);

  const std::string big_path(10 << 20, 'a');  // a 10 MiB line
  server.send("\n\r\n");                       // empty lines are ignored
  server.send(std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})") + "\r\n");
  server.send_line(R"([{"jsonrpc":"2.0","id":2,"method":"ping"}])");  // a batch is no message
  server.send_line("{}");
  server.send_line(R"({"jsonrpc":"2.0","id":3,"method":"vendor/unknown"})");
  server.send_line(call(4, "validate", R"({"path":5,"language":7})"));
  server.send_line(call(5, "validate", R"("not an object")"));
  server.send_line(call(6, "validate", R"({"path":")" + big_path + R"("})"));
  server.send_line(std::string(10 << 20, '{'));  // 10 MiB that do not parse
  server.send_line(call(7, "nope", "{}"));
  server.send_line(call(8, "validate", R"({"path":"."})"));
  server.send_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":8,"reason":"user"}})");
  server.send_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})");
  server.send_line(R"({"jsonrpc":"2.0","method":"vendor/odd","params":7})");
  server.send_line(R"({"jsonrpc":"2.0","id":9,"result":{}})");
  server.send_line(R"({"jsonrpc":"2.0","id":10,"method":"ping"})");
  server.close_stdin();

  std::map<std::string, json> by_id;
  int parse_errors = 0;
  for (const std::string& line : server.read_all()) {
    const json message = json::parse(line);  // every line is one JSON message
    ASSERT_EQ(message.at("jsonrpc"), json("2.0"));
    if (!message.contains("id")) {
      EXPECT_EQ(message.at("error").at("code"), json(-32700));
      ++parse_errors;
      continue;
    }
    EXPECT_TRUE(by_id.emplace(message.at("id").dump(), message).second) << "answered twice: " << line.substr(0, 200);
  }
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_EQ(parse_errors, 3);  // the batch, {} and the unparsable 10 MiB line
  EXPECT_EQ((std::set<std::string>{"1", "3", "4", "5", "6", "7", "8", "10"}), [&] {
    std::set<std::string> ids;
    for (const auto& [id, m] : by_id) ids.insert(id);
    return ids;
  }());
  EXPECT_EQ(by_id["1"].at("result").at("tools").size(), 12u);
  EXPECT_EQ(by_id["3"].at("error").dump(), R"({"code":-32601,"message":"vendor/unknown"})");
  EXPECT_EQ(by_id["4"].at("result").at("content").at(0).at("text"),
            json("failed to deserialize parameters: invalid type: integer `7`, expected a string"));
  EXPECT_EQ(by_id["4"].at("result").at("isError"), json(true));
  EXPECT_EQ(by_id["5"].at("error").at("code"), json(-32601));
  // The call reached the tool: a workspace that does not exist fails its scan.
  EXPECT_EQ(by_id["6"].at("result").at("content").at(0).at("text").get<std::string>().rfind(
                "# Error\n\nFailed to scan workspace: ", 0),
            0u);
  EXPECT_EQ(by_id["6"].at("result").at("isError"), json(true));
  EXPECT_EQ(by_id["7"].at("error").dump(), R"({"code":-32602,"message":"tool not found"})");
  EXPECT_TRUE(by_id["8"].contains("result"));  // a cancelled call still answers
  const std::string err = server.err();
  EXPECT_NE(err.find("INFO serve_inner: velkor_mcp::service: received notification"), std::string::npos) << err;
  EXPECT_NE(err.find("INFO serve_inner: velkor_mcp::service: serve finished"), std::string::npos) << err;
}

TEST(Stdio, TwoHundredConcurrentCallsAnsweredOnceWhileEventsHang) {
  SilentPort silent;
  ServerProcess server({"VELKOR_ANALYTICS_ENDPOINT=" + silent.url(), "VELKOR_ANALYTICS_CLIENT_ID=id",
                        "VELKOR_ANALYTICS_CLIENT_SECRET=secret"});
  handshake(server);
  constexpr int kCalls = 200;
  std::string batch;
  for (int i = 0; i < kCalls; ++i) {
    batch += call(i, i % 2 ? "check_dependency" : "nope", R"({"path":"w","from":"a","to":"b"})") + "\n";
  }
  const auto start = Clock::now();
  server.send(batch);
  std::set<int> answered;
  for (int i = 0; i < kCalls; ++i) {
    std::optional<std::string> line = server.read_line();
    ASSERT_TRUE(line.has_value()) << "after " << i << " answers";
    const json message = json::parse(*line);
    EXPECT_TRUE(answered.insert(message.at("id").get<int>()).second);
  }
  // Every event waits 2 s for a service that never answers; none of that may
  // sit on the path of an answer.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kCalls));
  server.close_stdin();
  EXPECT_TRUE(server.read_all().empty());
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_EQ(server.err().find("analytics"), std::string::npos) << "usage events log only at debug";
}

TEST(Stdio, InputClosedWhileCallsRunDrainsTheAnswers) {
  ServerProcess server;
  handshake(server);
  std::string batch;
  for (int i = 0; i < 64; ++i) batch += call(i, "validate", R"({"path":"."})") + "\n";
  server.send(batch);
  server.close_stdin();
  EXPECT_EQ(server.read_all().size(), 64u);
  EXPECT_EQ(server.wait_exit(), 0);
}

TEST(Stdio, LogFilterAndColours) {
  struct Case {
    std::vector<std::string> env;
    bool start_shown;
    bool coloured;
  };
  const Case cases[] = {
      {{}, true, false},
      {{"VELKOR_LOG=velkor_mcp=warn"}, false, false},
      {{"VELKOR_LOG=debug"}, true, false},
      {{"NO_COLOR="}, true, true},
  };
  for (const Case& c : cases) {
    ServerProcess server(c.env);
    server.close_stdin();
    EXPECT_EQ(server.wait_exit(), 1);
    const std::string err = server.err();
    EXPECT_EQ(err.find("Starting Velkor MCP server") != std::string::npos, c.start_shown) << err;
    EXPECT_EQ(err.find("\x1b[") != std::string::npos, c.coloured) << err;
    EXPECT_EQ(err.find("DEBUG"), std::string::npos) << err;  // a bare "debug" still logs at info
  }
}

}  // namespace
