// Gradle and Maven builds read through a server process: which projects a
// build has, how the two JVM languages of one build are joined, and which
// project an import belongs to, as a host sees them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/mcp/tests/server_process.h"

namespace {

using velkor::mcp::testing::call;
using velkor::mcp::testing::handshake;
using velkor::mcp::testing::quoted;
using velkor::mcp::testing::ServerProcess;
using velkor::mcp::testing::tool_answer;
using velkor::mcp::testing::ToolAnswer;

std::string fixture(const char* name) { return (std::filesystem::path(VELKOR_FIXTURES) / name).string(); }

ToolAnswer answer(ServerProcess& server, int id, std::string_view tool, const std::string& arguments) {
  server.send_line(call(id, tool, arguments));
  std::optional<std::string> line = server.read_line(std::chrono::seconds(60));
  EXPECT_TRUE(line.has_value()) << tool << " " << arguments << " gave no answer";
  return line ? tool_answer(*line) : ToolAnswer{};
}

std::string path_of(const char* name) { return R"({"path":)" + quoted(fixture(name)) + "}"; }

// The "## Packages" list of an architecture answer.
std::string packages_section(const std::string& text) {
  const std::size_t start = text.find("## Packages\n");
  if (start == std::string::npos) return {};
  const std::size_t end = text.find("\n\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// includeBuild("build-logic") names a build of its own and
// enableFeaturePreview(...) no project: only the include calls count.
TEST(JvmBuilds, OnlyIncludeCallsNameProjects) {
  ServerProcess server;
  handshake(server);
  const ToolAnswer architecture = answer(server, 1, "architecture", path_of("jvm_included_build"));
  EXPECT_FALSE(architecture.is_error);
  EXPECT_EQ(packages_section(architecture.text), "## Packages\n- app (5 LOC)\n- web (4 LOC)\n") << architecture.text;
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
