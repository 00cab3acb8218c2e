// Drives the built velkor_mcp over raw stdio: what a host sees, byte for
// byte, including the exit status and the log on standard error.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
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

// With no initialize request the run counts as failed: exit status 1 and nothing on standard
// output, which is reserved for protocol messages.
TEST(Stdio, EmptyInputEndsWithTheHandshakeError) {
  ServerProcess server;
  server.close_stdin();
  EXPECT_TRUE(server.read_all().empty());
  EXPECT_EQ(server.wait_exit(), 1);
  const std::string err = server.err();
  // The first log line begins with a timestamp that differs on each run, so only the part from its
  // closing Z onwards is compared.
  const std::string first = err.substr(0, err.find('\n'));
  EXPECT_TRUE(first.ends_with("Z  INFO velkor_mcp: Starting Velkor MCP server")) << err;
  EXPECT_TRUE(err.ends_with("Error: connection closed: initialize request\n")) << err;
}

// Standard input stays open here, so the server has to end by itself; a server that kept waiting
// for more input would never let read_all finish.
TEST(Stdio, NotificationBeforeInitializeFailsWithoutWritingAnything) {
  ServerProcess server;
  server.send_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_TRUE(server.read_all().empty());
  EXPECT_EQ(server.wait_exit(), 1);
  EXPECT_NE(server.err().find("Error: expect initialized request, but received: "), std::string::npos) << server.err();
}

TEST(Stdio, ProtocolVersionChoice) {
  // A version the server knows is echoed, even one newer than its default, such as 2026-07-28. An
  // unknown one, such as 2023-01-01, is answered with the default 2025-11-25.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2026-07-28", "2026-07-28"}, {"2023-01-01", "2025-11-25"}, {"", "2025-11-25"}};
  for (const auto& [asked, want] : cases) {
    ServerProcess server;
    server.send_line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")" +
                     std::string(asked) + R"(","capabilities":{},"clientInfo":{"name":"c","version":"1"}}})");
    // The host leaves without ever sending notifications/initialized. Once initialize is answered,
    // the end of input is a normal end with status 0, not the 1 of a handshake that never began.
    server.close_stdin();
    const std::vector<std::string> lines = server.read_all();
    ASSERT_EQ(lines.size(), 1u) << asked;
    EXPECT_EQ(json::parse(lines[0]).at("result").at("protocolVersion"), json(want)) << asked;
    EXPECT_EQ(server.wait_exit(), 0);
    // The warning is expected exactly when the answer differs from what was asked. One side must
    // be a string_view: two const char pointers would be compared by address, not by text.
    const bool warned = server.err().find("client requested unsupported protocol version") != std::string::npos;
    EXPECT_EQ(warned, std::string_view(asked) != want) << asked;
  }
}

// Mixes good, broken and oversized lines in one session, closes the input, and then accounts for
// every line that comes back. Answers may arrive in any order, so they are collected by id before
// anything is checked.
TEST(Stdio, RobustSessionAnswersEachRequestOnce) {
  ServerProcess server;
  // A ping is answered even before the handshake, and the line that does not parse gets its error
  // without ending the session. Only after both does the real handshake follow, so neither may
  // have used up the server's wait for initialize.
  server.send_line(R"({"jsonrpc":"2.0","id":"p0","method":"ping"})");
  EXPECT_EQ(server.read_line(), R"({"jsonrpc":"2.0","id":"p0","result":{}})");
  server.send_line("hello");
  EXPECT_EQ(server.read_line(), R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})");
  handshake(server);

  const std::string big_path(10 << 20, 'a');  // a 10 MiB line
  // Two empty lines, one ended by a bare newline and one by a carriage return and newline. Neither
  // may produce a parse error, or the count of 3 below would be wrong.
  server.send("\n\r\n");                       // empty lines are ignored
  server.send(std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})") + "\r\n");
  server.send_line(R"([{"jsonrpc":"2.0","id":2,"method":"ping"}])");  // a batch is no message
  server.send_line("{}");
  server.send_line(R"({"jsonrpc":"2.0","id":3,"method":"vendor/unknown"})");
  // Both fields have the wrong type. The answer names the 7, so language is reported before path
  // although path comes first in the line.
  server.send_line(call(4, "validate", R"({"path":5,"language":7})"));
  // The arguments are a string, so the request fails as a message and never reaches the tool. That
  // is why id 5 gets a JSON-RPC error below, while id 4 gets a tool result with isError.
  server.send_line(call(5, "validate", R"("not an object")"));
  server.send_line(call(6, "validate", R"({"path":")" + big_path + R"("})"));
  server.send_line(std::string(10 << 20, '{'));  // 10 MiB that do not parse
  server.send_line(call(7, "nope", "{}"));
  server.send_line(call(8, "validate", R"({"path":"."})"));
  // Request 8 may still be running or already be done when this arrives; the test holds either way
  // because a cancelled call is answered too.
  server.send_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":8,"reason":"user"}})");
  // From here to the last ping nothing may be answered: a cancellation for an id never sent, a
  // notification with odd params, and a response to a request the server never made. The ping with
  // id 10 then shows that the session is still alive behind them.
  server.send_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})");
  server.send_line(R"({"jsonrpc":"2.0","method":"vendor/odd","params":7})");
  server.send_line(R"({"jsonrpc":"2.0","id":9,"result":{}})");
  server.send_line(R"({"jsonrpc":"2.0","id":10,"method":"ping"})");
  server.close_stdin();

  // Keys are the ids as JSON text, so the number 1 is stored under 1 without quotes. Reading an
  // absent key with the index operator yields a null value, on which at() throws, so a lost answer
  // cannot pass unnoticed.
  std::map<std::string, json> by_id;
  int parse_errors = 0;
  for (const std::string& line : server.read_all()) {
    const json message = json::parse(line);  // every line is one JSON message
    ASSERT_EQ(message.at("jsonrpc"), json("2.0"));
    // An error without an id is allowed only for text that could not be read as a message, so any
    // other code here is a failure.
    if (!message.contains("id")) {
      EXPECT_EQ(message.at("error").at("code"), json(-32700));
      ++parse_errors;
      continue;
    }
    // emplace refuses a key that is already there, which exposes a second answer to the same id.
    // The line is cut to 200 characters to keep a huge answer out of the report.
    EXPECT_TRUE(by_id.emplace(message.at("id").dump(), message).second) << "answered twice: " << line.substr(0, 200);
  }
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_EQ(parse_errors, 3);  // the batch, {} and the unparsable 10 MiB line
  // Ids 2 and 9 are absent on purpose: 2 was inside the refused batch, and 9 was a response, not a
  // request. The extra parentheses keep the macro from splitting its arguments at the commas
  // inside the braces.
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
  // A tools/call of the wrong shape is answered as an unknown method, -32601, not as bad
  // parameters, -32602. Hosts see this code, so a change to it is a change of the protocol
  // behaviour.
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
  // The three variables point the usage events at the silent port. The test is about delay, so it
  // needs events that are really attempted and then hang.
  ServerProcess server({"VELKOR_ANALYTICS_ENDPOINT=" + silent.url(), "VELKOR_ANALYTICS_CLIENT_ID=id",
                        "VELKOR_ANALYTICS_CLIENT_SECRET=secret"});
  handshake(server);
  constexpr int kCalls = 200;
  std::string batch;
  for (int i = 0; i < kCalls; ++i) {
    // Odd ids run a real tool and even ids name a tool that does not exist, 100 of each, so both
    // the result path and the error path are timed.
    batch += call(i, i % 2 ? "check_dependency" : "nope", R"({"path":"w","from":"a","to":"b"})") + "\n";
  }
  // The clock starts after the handshake, so starting the process does not count against the
  // limit.
  const auto start = Clock::now();
  server.send(batch);
  // The calls run concurrently and may finish in any order. The set checks that each id comes
  // once, not that the ids come in sequence.
  std::set<int> answered;
  for (int i = 0; i < kCalls; ++i) {
    std::optional<std::string> line = server.read_line();
    // Stops at the first absent line, since the parse below needs a value and each further read
    // would only wait again.
    ASSERT_TRUE(line.has_value()) << "after " << i << " answers";
    const json message = json::parse(*line);
    EXPECT_TRUE(answered.insert(message.at("id").get<int>()).second);
  }
  // Every event waits 2 s for a service that never answers; none of that may
  // sit on the path of an answer.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kCalls));
  server.close_stdin();
  // After 200 distinct answers nothing more may come, which rules out a late duplicate. The clean
  // exit also shows that hanging events do not turn the end of input into a failure.
  EXPECT_TRUE(server.read_all().empty());
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_EQ(server.err().find("analytics"), std::string::npos) << "usage events log only at debug";
}

// The end of input means no more requests, not that running work may be dropped. A server that
// left its loop and exited at once would lose the calls still in progress.
TEST(Stdio, InputClosedWhileCallsRunDrainsTheAnswers) {
  ServerProcess server;
  handshake(server);
  std::string batch;
  for (int i = 0; i < 64; ++i) batch += call(i, "validate", R"({"path":"."})") + "\n";
  server.send(batch);
  server.close_stdin();
  // handshake has already taken the answer to initialize, so these 64 lines belong to the 64 calls
  // alone.
  EXPECT_EQ(server.read_all().size(), 64u);
  EXPECT_EQ(server.wait_exit(), 0);
}

// A workspace whose manifests lead to standard input or to a FIFO: the call
// answers at once with the refused file's name, and the protocol messages
// behind it still reach the session (nothing is read from the server's own
// standard input).
TEST(Stdio, ManifestsLinkedToStdinOrAFifoAreRefusedAndNoMessageIsLost) {
  // mkdtemp writes the real name over the six X characters, so the string has to be writable and
  // the base path may be built only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "vk-stdio-XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
  const std::filesystem::path base(pattern);
  std::filesystem::create_directories(base / "stdin_ws");
  // If the scan followed this link it would swallow protocol lines waiting on the server's own
  // input, and the pings behind the call would go unanswered.
  std::filesystem::create_symlink("/dev/stdin", base / "stdin_ws/package.json");
  std::filesystem::create_directories(base / "fifo_ws");
  // Nobody writes to this FIFO, so a plain open for reading would block the call for good.
  ASSERT_EQ(0, ::mkfifo((base / "fifo_ws/composer.json").c_str(), 0600));

  ServerProcess server;
  handshake(server);
  std::string batch;
  // Each call is followed by a ping, 16 messages in one write, so there are always bytes waiting
  // behind a call for a wrong read to steal. Even numbers use the stdin link and odd ones the
  // FIFO.
  for (int i = 0; i < 8; ++i) {
    const char* ws = i % 2 == 0 ? "stdin_ws" : "fifo_ws";
    batch += call(i, "architecture", R"({"path":")" + (base / ws).string() + R"("})") + "\n";
    batch += R"({"jsonrpc":"2.0","id":"p)" + std::to_string(i) + R"(","method":"ping"})" + "\n";
  }
  server.send(batch);
  std::map<std::string, json> replies;
  for (int i = 0; i < 16; ++i) {
    std::optional<std::string> line = server.read_line();
    ASSERT_TRUE(line.has_value()) << "answer " << i << " missing";
    json reply = json::parse(*line);
    // Calls have number ids and pings string ids, so the keys 0 and "p0" with its quotes never
    // collide, whatever order the answers come in.
    replies[reply.at("id").dump()] = reply;
  }
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(replies.count("\"p" + std::to_string(i) + "\"")) << i;
    const json& answer = replies.at(std::to_string(i));
    const std::string text = answer.at("result").at("content").at(0).at("text");
    EXPECT_TRUE(answer.at("result").value("isError", false)) << text;
    const char* file = i % 2 == 0 ? "stdin_ws/package.json" : "fifo_ws/composer.json";
    // The message has to name the manifest inside the workspace, not the target of the link, so
    // that the user can find the file to repair.
    EXPECT_NE(std::string::npos, text.find((base / file).string() + ": not a regular file")) << text;
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  std::filesystem::remove_all(base);
}

// The text of one tool call's answer.
std::string answer_text(ServerProcess& server, int id, std::string_view tool, const std::string& arguments) {
  // The next line on standard output is taken as the answer, so no other request may be
  // outstanding on this server. Each caller must also pass an id that is new for the process.
  server.send_line(call(id, tool, arguments));
  std::optional<std::string> line = server.read_line(std::chrono::seconds(60));
  EXPECT_TRUE(line.has_value()) << tool << " " << arguments << " gave no answer";
  // A helper that returns a value cannot use ASSERT, which returns nothing, so the failure is
  // recorded above and the caller goes on with an empty text.
  if (!line) return {};
  json reply = json::parse(*line);
  EXPECT_EQ(reply.at("id"), json(id));
  // A failed tool call also has a result and comes back as its text. A JSON-RPC error has none, so
  // at() throws and the test fails.
  return reply.at("result").at("content").at(0).at("text");
}

// The path goes into the JSON as it is, without escaping, so it must contain no quote and no
// backslash.
std::string path_argument(const std::filesystem::path& path) { return R"({"path":")" + path.string() + R"("})"; }

// Files that made one call cost minutes or gigabytes: unclosed brackets
// nested tens of thousands deep, a file of random brackets, one line of
// 10,000 imports, a PHP group of 10,000 names, a sum of 100,000 terms on one
// line. Each workspace answers, with the imports outside the broken region
// still read (the cycle through them is found), and the server's memory
// stays small.
TEST(Stdio, HostileSourcesAnswerWithTheirImportsAndSmallMemory) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vk-hostile-XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
  const std::filesystem::path base(pattern);
  // Binary mode keeps the bytes exactly as given. The stream is a temporary that closes at the end
  // of the statement, so the file is complete on disk before the next step.
  auto write = [&](const std::string& relative, const std::string& text) {
    std::filesystem::create_directories((base / relative).parent_path());
    std::ofstream(base / relative, std::ios::binary) << text;
  };
  write("nested/package.json", R"({"name": "nested"})");
  // The import stands before 50,000 braces that never close. The cycle with b.ts is found only if
  // the broken rest does not cost the file its good beginning.
  write("nested/src/deep.ts", "import { b } from './b';\n" + std::string(50000, '{') + "\n");
  write("nested/src/brackets.ts", [] {
    std::string text;
    // The pattern is fixed, not random: 7919 leaves 2 when divided by 3, so the index runs 0, 2, 1
    // and the text repeats ({[ without ever closing anything.
    for (int i = 0; i < 100000; ++i) text += "([{"[(i * 7919) % 3];
    return text;
  }());
  write("nested/src/b.ts", "import { d } from './deep';\nexport const b = 1;\n");
  write("longline/package.json", R"({"name": "longline"})");
  std::string imports;
  // Each import is 21 to 24 bytes, which makes one line of about 239 KB. A copy of that line for
  // each of the 10,000 references would need about 2.4 GB, far above the limit of 512 MiB checked
  // at the end.
  for (int i = 0; i < 10000; ++i) imports += "import b" + std::to_string(i) + " from \"./b\";";
  write("longline/src/many.ts", imports + "\n");
  write("longline/src/b.ts", "import m from './many';\nexport default 1;\n");
  std::string sum = "export const s = 1";
  // Addition groups to the left, so a syntax tree of this line can be 100,000 levels deep, and
  // code that walks it by recursion could run out of stack. The import on the following line must
  // still be read.
  for (int i = 0; i < 100000; ++i) sum += " + 1";
  write("sum/package.json", R"({"name": "sum"})");
  write("sum/src/total.ts", sum + ";\nimport { b } from './b';\n");
  write("sum/src/b.ts", "import { s } from './total';\nexport const b = s;\n");
  // The autoload entry maps the App namespace to src, which is how App\A and App\B0 in the sources
  // lead to src/A.php and src/B0.php.
  write("php/composer.json", R"({"name": "acme/p", "autoload": {"psr-4": {"App\\": "src/"}}})");
  std::string names;
  // Builds B0,B1 and so on up to B9999. Only B0 exists as a file, so the loop has to be found
  // through one name out of the 10,000.
  for (int i = 0; i < 10000; ++i) names += (i ? ",B" : "B") + std::to_string(i);
  write("php/src/A.php", "<?php\nnamespace App;\nuse App\\{" + names + "};\n$x = " + std::string(20000, '[') + "\n");
  write("php/src/B0.php", "<?php\nnamespace App;\nuse App\\A;\nclass B0 {}\n");

  // A single process serves all the workspaces, so the peak memory read at the end covers the
  // worst of them, and each answer also shows that the one before left the server usable.
  ServerProcess server;
  handshake(server);
  EXPECT_NE(std::string::npos, answer_text(server, 1, "find_circular_dependencies", path_argument(base / "nested"))
                                   .find("nested::b → nested::deep → nested::b"));
  const std::string long_cycle = answer_text(server, 2, "find_circular_dependencies", path_argument(base / "longline"));
  EXPECT_NE(std::string::npos, long_cycle.find("longline::b → longline::many → longline::b")) << long_cycle;
  EXPECT_NE(std::string::npos, answer_text(server, 3, "find_circular_dependencies", path_argument(base / "php"))
                                   .find("p::src::A → p::src::B0 → p::src::A"));
  // Each reference keeps its own statement, not the whole line.
  const std::string evidence = answer_text(server, 4, "explain_dependency",
                                           R"({"path":")" + (base / "longline").string() +
                                               R"(","from":"longline::many","to":"longline::b"})");
  // The quoted evidence must be a line of its own holding only the first import. The newline on
  // both sides would not match if the whole source line were printed.
  EXPECT_NE(std::string::npos, evidence.find("\n  `import b0 from \"./b\";`\n")) << evidence.substr(evidence.size() - 300);
  // The loop needs the import after the sum's line.
  EXPECT_NE(std::string::npos, answer_text(server, 5, "find_circular_dependencies", path_argument(base / "sum"))
                                   .find("sum::b → sum::total → sum::b"));
  // Every reference once copied the whole line: 10,000 x 230 KB.
  EXPECT_LT(server.peak_memory_kib(), 512u * 1024u);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  std::filesystem::remove_all(base);
}

// ./drawer is drawer.ts even beside drawer/index.ts, and drawer.ts beside
// drawer.vue keeps its imports: both hide the cycle drawer -> shell -> drawer.
TEST(Stdio, FileBeforeIndexAndSameStemFilesKeepTheirCycle) {
  ServerProcess server;
  handshake(server);
  int id = 1;
  for (const char* name : {"js_file_before_index", "js_same_stem"}) {
    // The fixtures are read in place, which is fine because the tool asked here only reports and
    // writes nothing into the workspace.
    const std::filesystem::path fixture = std::filesystem::path(VELKOR_FIXTURES) / name;
    const std::string text = answer_text(server, id++, "find_circular_dependencies", path_argument(fixture));
    // Both fixtures use the same package and block names, so one expected line serves both. The
    // loop fails to appear if either drawer is taken for the wrong file or loses its imports.
    EXPECT_NE(std::string::npos, text.find("- app::drawer → app::shell → app::drawer (within `app`)")) << name << "\n"
                                                                                                      << text;
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// Parses are kept between calls by the files' bytes: after one file
// changes (same size, same second), the next answers are byte for byte those
// of a fresh server, and an unchanged workspace answers as before. In each
// language the change turns an import of x into one of a, closing a loop.
TEST(Stdio, AnswersAfterAChangeEqualAFreshScan) {
  struct Case {
    // The Kotlin case shows why this matters: its blocks start with kotlin::, the folder's name,
    // although its settings file says app.
    std::string name;  // the workspace's folder, which names some packages
    std::vector<std::pair<std::string, std::string>> files;
    // The path of one existing file and its new text. The new text must have the same length as
    // the old one, or a mere size check would be enough to notice the change.
    std::pair<std::string, std::string> change;
    std::string loop;
    std::string from, to;  // the edge the change adds
  };
  // Builds a class in the App namespace that uses one other class by name.
  auto php = [](const char* name, const char* used) {
    return "<?php\nnamespace App;\nuse App\\" + std::string(used) + ";\nclass " + name + " {}\n";
  };
  // Names must be a single capital letter: adding 32 to its ASCII code gives the lower-case
  // package. For C and X this makes package com.acme.c with an import of com.acme.x.X, and Kotlin
  // gets the same text without semicolons.
  auto java = [](const char* name, const char* used, bool kotlin) {
    std::string lower(1, static_cast<char>(name[0] + 32));
    std::string used_lower(1, static_cast<char>(used[0] + 32));
    std::string semicolon = kotlin ? "" : ";";
    return "package com.acme." + lower + semicolon + "\n\nimport com.acme." + used_lower + "." + used + semicolon +
           "\n\n" + (kotlin ? "class " + std::string(name) + "\n" : "public class " + std::string(name) + " {}\n");
  };
  // Each language starts as the open chain a, b, c, x, and the change redirects c from x back to
  // a. In the PHP, Java and Kotlin cases X imports a Y that exists nowhere, which must not create
  // an edge or a loop.
  const std::vector<Case> cases = {
      {"ts",
       {{"package.json", R"({"name": "app"})"},
        {"src/a.ts", "import { b } from './b';\nexport const a = 1;\n"},
        {"src/b.ts", "import { c } from './c';\nexport const b = 2;\n"},
        {"src/c.ts", "import { x } from './x';\nexport const c = 3;\n"},
        {"src/x.ts", "export const x = 4;\n"},
        {"src/View.vue", "<script setup lang=\"ts\">\nimport { a } from './a';\n</script>\n"}},
       {"src/c.ts", "import { a } from './a';\nexport const c = 3;\n"},
       "app::a → app::b → app::c → app::a",
       "app::c",
       "app::a"},
      {"php",
       {{"composer.json", R"({"name": "acme/app", "autoload": {"psr-4": {"App\\": "src/"}}})"},
        {"src/A.php", php("A", "B")},
        {"src/B.php", php("B", "C")},
        {"src/C.php", php("C", "X")},
        {"src/X.php", php("X", "Y")}},
       {"src/C.php", php("C", "A")},
       "app::src::A → app::src::B → app::src::C → app::src::A",
       "app::src::C",
       "app::src::A"},
      {"go",
       {{"go.mod", "module example.com/app\n\ngo 1.22\n"},
        {"a/a.go", "package a\n\nimport \"example.com/app/b\"\n\nvar A = b.B\n"},
        {"b/b.go", "package b\n\nimport \"example.com/app/c\"\n\nvar B = c.C\n"},
        {"c/c.go", "package c\n\nimport \"example.com/app/x\"\n\nvar C = x.X\n"},
        {"x/x.go", "package x\n\nvar X = 4\n"}},
       {"c/c.go", "package c\n\nimport \"example.com/app/a\"\n\nvar C = a.A\n"},
       "app::a → app::b → app::c → app::a",
       "app::c",
       "app::a"},
      {"dart",
       {{"pubspec.yaml", "name: app\n"},
        {"lib/a.dart", "import 'b.dart';\nconst a = 1;\n"},
        {"lib/b.dart", "import 'c.dart';\nconst b = 2;\n"},
        {"lib/c.dart", "import 'x.dart';\nconst c = 3;\n"},
        {"lib/x.dart", "const x = 4;\n"}},
       {"lib/c.dart", "import 'a.dart';\nconst c = 3;\n"},
       "app::lib::a → app::lib::b → app::lib::c → app::lib::a",
       "app::lib::c",
       "app::lib::a"},
      {"java",
       {{"pom.xml",
         "<project><modelVersion>4.0.0</modelVersion><groupId>com.acme</groupId><artifactId>app</artifactId>"
         "</project>\n"},
        {"src/main/java/com/acme/a/A.java", java("A", "B", false)},
        {"src/main/java/com/acme/b/B.java", java("B", "C", false)},
        {"src/main/java/com/acme/c/C.java", java("C", "X", false)},
        {"src/main/java/com/acme/x/X.java", java("X", "Y", false)}},
       {"src/main/java/com/acme/c/C.java", java("C", "A", false)},
       "app::com::acme::a → app::com::acme::b → app::com::acme::c → app::com::acme::a",
       "app::com::acme::c",
       "app::com::acme::a"},
      {"kotlin",
       {{"settings.gradle.kts", "rootProject.name = \"app\"\n"},
        {"build.gradle.kts", "plugins { kotlin(\"jvm\") version \"1.9.0\" }\n"},
        {"src/main/kotlin/com/acme/a/A.kt", java("A", "B", true)},
        {"src/main/kotlin/com/acme/b/B.kt", java("B", "C", true)},
        {"src/main/kotlin/com/acme/c/C.kt", java("C", "X", true)},
        {"src/main/kotlin/com/acme/x/X.kt", java("X", "Y", true)}},
       {"src/main/kotlin/com/acme/c/C.kt", java("C", "A", true)},
       "kotlin::com::acme::a → kotlin::com::acme::b → kotlin::com::acme::c → kotlin::com::acme::a",
       "kotlin::com::acme::c",
       "kotlin::com::acme::a"},
  };
  std::string pattern = (std::filesystem::temp_directory_path() / "vk-reuse-XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
  const std::filesystem::path base(pattern);
  ServerProcess server;
  handshake(server);
  int id = 1;
  // The same server goes through all the languages in turn, so results kept for earlier workspaces
  // are still around when a later one is scanned.
  for (const Case& c : cases) {
    const std::filesystem::path root = base / c.name;
    // Used for the first version of a file and for the change, since opening the stream this way
    // truncates a file that already exists.
    auto write = [&](const std::string& relative, const std::string& text) {
      std::filesystem::create_directories((root / relative).parent_path());
      std::ofstream(root / relative, std::ios::binary) << text;
    };
    for (const auto& [relative, text] : c.files) write(relative, text);
    const std::string path = R"({"path":")" + root.string() + R"("})";
    // Asks about the edge from c to a, which does not exist until the change. An answer kept from
    // before the change would therefore be visibly wrong afterwards.
    const std::string explain =
        R"({"path":")" + root.string() + R"(","from":")" + c.from + R"(","to":")" + c.to + R"("})";
    // The id is taken by reference so that it keeps counting across rounds on the same process.
    // The order of the three answers is fixed, and the checks below rely on index 0 being the
    // cycle report.
    auto answers = [&](ServerProcess& process, int& next_id) {
      std::vector<std::string> out;
      out.push_back(answer_text(process, next_id++, "find_circular_dependencies", path));
      out.push_back(answer_text(process, next_id++, "architecture", path));
      out.push_back(answer_text(process, next_id++, "explain_dependency", explain));
      return out;
    };
    const std::vector<std::string> before = answers(server, id);
    // The second round can use what the first one kept. Only the texts are compared, so the
    // different ids do not matter.
    EXPECT_EQ(before, answers(server, id)) << c.name;
    EXPECT_NE(std::string::npos, before[0].find("No circular dependencies found.")) << c.name << "\n" << before[0];
    // The file is rewritten right after the scans, with the same number of bytes. In the
    // TypeScript case only x becomes a, in the name and in the path, so nothing but the content
    // tells the versions apart.
    write(c.change.first, c.change.second);
    const std::vector<std::string> after = answers(server, id);
    EXPECT_NE(std::string::npos, after[0].find(c.loop)) << c.name << "\n" << after[0];

    // A new process has no earlier parses, so its answers are the reference. Equality covers the
    // whole text of all three tools, not just the loop that was searched for above.
    ServerProcess fresh;
    handshake(fresh);
    int fresh_id = 1;
    EXPECT_EQ(after, answers(fresh, fresh_id)) << c.name;
    // Ends the reference process within its own case, so that only the long-lived server stays up
    // from one language to the next.
    fresh.close_stdin();
    EXPECT_EQ(fresh.wait_exit(), 0);
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  std::filesystem::remove_all(base);
}

TEST(Stdio, LogFilterAndColours) {
  struct Case {
    std::vector<std::string> env;
    bool start_shown;
    bool coloured;
  };
  // The start message is logged at info, so a filter of warn for velkor_mcp hides it. The last
  // case is the only one that expects a coloured log.
  const Case cases[] = {
      {{}, true, false},
      {{"VELKOR_LOG=velkor_mcp=warn"}, false, false},
      {{"VELKOR_LOG=debug"}, true, false},
      {{"NO_COLOR="}, true, true},
  };
  for (const Case& c : cases) {
    ServerProcess server(c.env);
    // Closing the input before any handshake is the shortest run that still logs its start and its
    // error; it ends with status 1, as for empty input above.
    server.close_stdin();
    EXPECT_EQ(server.wait_exit(), 1);
    const std::string err = server.err();
    EXPECT_EQ(err.find("Starting Velkor MCP server") != std::string::npos, c.start_shown) << err;
    // Escape followed by an opening bracket begins an ANSI colour sequence, so finding it anywhere
    // in the log means colours were used.
    EXPECT_EQ(err.find("\x1b[") != std::string::npos, c.coloured) << err;
    EXPECT_EQ(err.find("DEBUG"), std::string::npos) << err;  // a bare "debug" still logs at info
  }
}

// JavaScript and PHP with only top-level layers and rules: every tool applies
// them to both languages, the scanning ones (validate, check_import,
// context) as the configuration-only ones (check_dependency, placement). A
// `workspaces` section then replaces them for its own language alone.
TEST(Stdio, TopLevelRulesApplyToEveryLanguageWithoutASectionOfItsOwn) {
  const std::filesystem::path fixture = std::filesystem::path(VELKOR_FIXTURES) / "config_top_level_two_languages";
  // The rest has to be one or more JSON members without the outer braces, because the path goes in
  // front of it and the closing brace behind it.
  auto args = [](const std::filesystem::path& dir, const std::string& rest) {
    return R"({"path":")" + dir.string() + R"(",)" + rest + "}";
  };
  // The two edges stand for the two languages: the frontend one is JavaScript and breaks the
  // top-level rules, the backend one is PHP and is allowed by them. The second half of the test
  // turns only the PHP verdict around.
  const std::string app_to_api = R"("from":"frontend::web::app","to":"frontend::web::api")";
  const std::string http_to_domain = R"("from":"backend::server::Http","to":"backend::server::Domain")";
  ServerProcess server;
  handshake(server);

  const std::string validate = answer_text(server, 1, "validate", path_argument(fixture));
  // The count is as important as the edge named below: a second violation would mean that the PHP
  // side was judged wrongly.
  EXPECT_NE(std::string::npos, validate.find("Found 1 rule violations across 1 disallowed edge.\n")) << validate;
  EXPECT_NE(std::string::npos, validate.find("- frontend::web::app → frontend::web::api::get\n")) << validate;
  const std::string denied = answer_text(server, 2, "check_import", args(fixture, app_to_api));
  EXPECT_TRUE(denied.starts_with("# DENIED — do not add this import: frontend::web::app → frontend::web::api\n"))
      << denied;
  EXPECT_NE(std::string::npos, denied.find("No rule permits pages → client.")) << denied;
  const std::string dependency = answer_text(server, 3, "check_dependency", args(fixture, app_to_api));
  // The same edge as for check_import, under a different heading. This tool works from the
  // configuration alone, so a disagreement would mean that the two apply the rules differently.
  EXPECT_TRUE(dependency.starts_with("## Denied: frontend::web::app → frontend::web::api\n")) << dependency;
  const std::string context = answer_text(server, 4, "context", args(fixture, R"("node":"frontend::web::app")"));
  EXPECT_NE(std::string::npos, context.find("- Layer: pages\n")) << context;
  const std::string placement = answer_text(server, 5, "placement", args(fixture, R"("node":"frontend::web::app")"));
  EXPECT_NE(std::string::npos, placement.find("- Layer: pages\n")) << placement;
  // The comparison value for the second half: the same question gets DENIED once the php section
  // is in place.
  EXPECT_TRUE(answer_text(server, 6, "check_import", args(fixture, http_to_domain)).starts_with("# ALLOWED: "));

  // A php section that forbids Http -> Domain: PHP answers to it, the
  // JavaScript side still to the top level.
  std::string pattern = (std::filesystem::temp_directory_path() / "vk-sections-XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
  const std::filesystem::path copy(pattern);
  // The configuration is changed below, so the test works on a copy and the fixture stays as the
  // other checks need it.
  std::filesystem::copy(fixture, copy, std::filesystem::copy_options::recursive);
  // Appending works only while the fixture's velkor.yaml ends with a newline and has no workspaces
  // key of its own. The section permits domain to use http and nothing else, so the import from
  // http to domain becomes a violation.
  std::ofstream(copy / "velkor.yaml", std::ios::app) << "workspaces:\n"
                                                        "  php:\n"
                                                        "    layers:\n"
                                                        "      - {name: http, workspace_paths: [[backend, server, Http]]}\n"
                                                        "      - {name: domain, workspace_paths: [[backend, server, Domain]]}\n"
                                                        "    rules:\n"
                                                        "      - {from: {layer: domain}, to: {layer: http}}\n";
  // Two is the frontend violation from before plus the new PHP one. A count of 1 would mean that
  // the section was ignored or that it had switched off the top-level rules for JavaScript as
  // well.
  const std::string both = answer_text(server, 7, "validate", path_argument(copy));
  EXPECT_NE(std::string::npos, both.find("Found 2 rule violations across 2 disallowed edges.\n")) << both;
  EXPECT_NE(std::string::npos, both.find("- backend::server::Http::OrderController → backend::server::Domain::Order\n"))
      << both;
  EXPECT_TRUE(answer_text(server, 8, "check_import", args(copy, http_to_domain)).starts_with("# DENIED"));
  // JavaScript has no section, so this edge must stay denied by the top level.
  EXPECT_TRUE(answer_text(server, 9, "check_import", args(copy, app_to_api)).starts_with("# DENIED"));
  // The layer name http comes from the php section, which shows that context, too, takes its
  // layers from there.
  const std::string http = answer_text(server, 10, "context", args(copy, R"("node":"backend::server::Http")"));
  EXPECT_NE(std::string::npos, http.find("- Layer: http\n")) << http;

  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  std::filesystem::remove_all(copy);
}

// A tool argument that names a scanned source file, as it stands on disk,
// resolves to the block that file became, in every language; the block-path
// forms keep working, and a file that was not scanned keeps the error.
// declare_dependency writes only into copies.
TEST(Stdio, SourceFilePathsResolveToTheirBlocksInEveryLanguage) {
  struct Case {
    const char* fixture;
    // What a user would type: mostly a path relative to the workspace root, as on disk. Some rows
    // leave out the extension or the source folder, which are the block-path forms that must go on
    // working.
    const char* argument;
    const char* module;  // empty: the argument names no scanned file
    const char* package;
  };
  // The folders that survive in a block name depend on the language. PHP keeps src and Dart keeps
  // lib, while the Python row drops src and the Rust row drops both crates and src. In Go the
  // file's name follows its folder's, which gives db::db. Files under src/test get an extra test
  // segment, so AppTest is not mixed up with the main sources.
  const Case cases[] = {
      {"js_single_package", "src/lib/api.ts", "solo::lib::api", "solo"},
      {"js_components", "src/App.vue", "ui-kit::App", "ui-kit"},
      {"js_components", "src/Counter.svelte", "ui-kit::Counter", "ui-kit"},
      {"php_composer_psr4", "src/Models/User.php", "blog::src::Models::User", "blog"},
      {"jvm_maven_multi", "core/src/main/java/com/bank/core/Account.java", "core::com::bank::core::Account", "core"},
      {"jvm_maven_multi", "core/src/main/java/com/bank/core/Account", "core::com::bank::core::Account", "core"},
      {"jvm_gradle_kotlin_dsl", "app/src/main/kotlin/com/shop/app/App.kt", "app::com::shop::app::App", "app"},
      {"jvm_gradle_kotlin_dsl", "app/src/test/kotlin/com/shop/app/AppTest.kt", "app::test::com::shop::app::AppTest",
       "app"},
      {"jvm_gradle_kotlin_dsl", "app/com/shop/app/App", "app::com::shop::app::App", "app"},
      {"go_single_module", "internal/db/db.go", "myapp::internal::db::db", "myapp"},
      {"cs_solution", "src/Api/Controllers/OrdersController.cs", "Api::MyCo::Api::Controllers::OrdersController", "Api"},
      {"cs_solution", "src/Api/Models.g.cs", "", "Api"},  // generated, not scanned
      {"py_src_layout", "src/shop/payments/gateway.py", "shop::payments::gateway", "shop"},
      {"py_src_layout", "src/shop/nope.py", "", "shop"},
      {"dart_workspace", "app/lib/src/screen.dart", "app::lib::src::screen", "app"},
      {"rust_workspace", "crates/my-core/src/model/user.rs", "my-core::model::user", "my-core"},
  };
  std::string pattern = (std::filesystem::temp_directory_path() / "vk-file-paths-XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
  const std::filesystem::path scratch(pattern);
  // Does the same as answer_text but keeps the error flag too, since half of the checks below are
  // about whether a call failed.
  auto tool = [](ServerProcess& server, int id, std::string_view name, const std::string& arguments) {
    server.send_line(call(id, name, arguments));
    std::optional<std::string> line = server.read_line(std::chrono::seconds(60));
    EXPECT_TRUE(line.has_value()) << name << " " << arguments;
    return line ? velkor::mcp::testing::tool_answer(*line) : velkor::mcp::testing::ToolAnswer{};
  };
  using velkor::mcp::testing::quoted;

  ServerProcess server;
  handshake(server);
  int id = 1;
  for (const Case& c : cases) {
    const std::string label = std::string(c.fixture) + " " + c.argument;
    // The id grows by five in each case, one for each call, so the folders are 1, 6, 11 and so on.
    // Each row gets a copy of its own even when it shares a fixture with another, and an edge
    // declared in one cannot show up in the next.
    const std::filesystem::path copy = scratch / std::to_string(id);
    std::filesystem::copy(std::filesystem::path(VELKOR_FIXTURES) / c.fixture, copy,
                          std::filesystem::copy_options::recursive);
    // An unfinished JSON object: each use below adds its members and the closing brace.
    const std::string path = R"({"path":)" + quoted(copy.string());
    const std::string argument = quoted(c.argument);
    const std::string package = quoted(c.package);
    // The source is given as a file path and the target as a plain package name, so both ways of
    // naming a block are used in one call.
    const std::string from_to = path + R"(,"from":)" + argument + R"(,"to":)" + package + "}";
    const auto context = tool(server, id++, "context", path + R"(,"node":)" + argument + "}");
    const auto check = tool(server, id++, "check_import", from_to);
    const auto explain = tool(server, id++, "explain_dependency", from_to);
    // The same file named with the workspace directory in front.
    const auto absolute =
        tool(server, id++, "context", path + R"(,"node":)" + quoted((copy / c.argument).string()) + "}");
    // Run earlier, the declared edge would change what the other tools find in the same workspace.
    const auto declare = tool(server, id++, "declare_dependency", from_to);  // last: it adds an edge

    if (*c.module == '\0') {
      const std::string error = "# Error\n\n`" + std::string(c.argument) +
                                "` looks like a file path, but no scanned building block has that path.";
      // All four tools must fail with the same opening words, so a user gets the same explanation
      // whichever tool was asked. Pointers are used so that the answers are not copied into the
      // list.
      for (const auto* answer : {&context, &check, &explain, &declare}) {
        EXPECT_TRUE(answer->is_error) << label;
        EXPECT_TRUE(answer->text.starts_with(error)) << label << "\n" << answer->text;
      }
      // Only the failure is checked here, because the expected text above is built from the
      // relative argument.
      EXPECT_TRUE(absolute.is_error) << label;
      continue;
    }
    const std::string module = c.module;
    const std::string edge = module + " → " + c.package;
    EXPECT_FALSE(context.is_error) << label << "\n" << context.text;
    EXPECT_TRUE(context.text.starts_with("# Block context: " + module + "\n")) << label << "\n" << context.text;
    // Naming the file with or without the workspace folder must lead to the same block, so the two
    // reports have to match in full.
    EXPECT_EQ(absolute.text, context.text) << label;
    // Only the first line is searched, and only from the colon on. Whether the import is allowed
    // or denied depends on the fixture and is not the point; the file path must have become the
    // right edge.
    EXPECT_NE(std::string::npos, check.text.substr(0, check.text.find('\n')).find(": " + edge)) << label << "\n"
                                                                                             << check.text;
    EXPECT_TRUE(explain.text.starts_with("# Dependency evidence: " + edge + "\n")) << label << "\n" << explain.text;
    // The text has to show the block's name and not the path that was passed in. The file it was
    // saved in is left open by ending the comparison there.
    EXPECT_TRUE(declare.text.starts_with("# Dependency declared\n\n`" + module + "` → `" + c.package + "`, saved in"))
        << label << "\n"
        << declare.text;
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  std::filesystem::remove_all(scratch);
}

}  // namespace
