// Gradle and Maven builds read through a server process: which projects a
// build has, how the two JVM languages of one build are joined, and which
// project an import belongs to, as a host sees them.

#include <gtest/gtest.h>
#include <unistd.h>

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

// One build with Java and Kotlin sources is one workspace: each project
// once, a block of either language found by name, the cycle through both
// languages found, and a declaration from a Java to a Kotlin block
// accepted (it is checked against a copy, which declare_dependency
// writes).
TEST(JvmBuilds, JavaAndKotlinOfOneBuildAreOneWorkspace) {
  const std::filesystem::path copy = std::filesystem::temp_directory_path() / ("vk-jvm-" + std::to_string(::getpid()));
  std::filesystem::remove_all(copy);
  std::filesystem::copy(fixture("jvm_java_kotlin"), copy, std::filesystem::copy_options::recursive);
  ServerProcess server;
  handshake(server);
  const std::string path = path_of("jvm_java_kotlin");
  EXPECT_EQ(packages_section(answer(server, 1, "architecture", path).text),
            "## Packages\n- api (service, 13 LOC)\n- cli (app, 6 LOC)\n- core (base, 11 LOC)\n");
  const ToolAnswer context = answer(server, 2, "context",
                                    R"({"path":)" + quoted(fixture("jvm_java_kotlin")) +
                                        R"(,"node":"core::com::acme::core::Engine"})");
  EXPECT_FALSE(context.is_error);
  EXPECT_NE(context.text.find("## Outgoing (1)\n\n- api::com::acme::api::Client (1 reference)\n"), std::string::npos)
      << context.text;
  EXPECT_NE(answer(server, 3, "find_circular_dependencies", path).text.find("- api → core → api (cross-package)\n"),
            std::string::npos);
  const ToolAnswer declared =
      answer(server, 4, "declare_dependency",
             R"({"path":)" + quoted(copy.string()) +
                 R"(,"from":"api::com::acme::api::Client","to":"cli::com::acme::cli::Main","via":"reflection"})");
  EXPECT_FALSE(declared.is_error) << declared.text;
  EXPECT_TRUE(declared.text.starts_with("# Dependency declared\n")) << declared.text;
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  std::filesystem::remove_all(copy);
}

// lib's tests import a helper of their own test folder, in a package that
// the test-only project it also declares (its main folder is src), and a
// test fixture of lib's that the scan does not read: neither is an edge to
// it, so there is no cycle lib -> it -> lib. support's test reaches its own
// SupportUtil though lib claims their shared package org.lib first, and
// lib's Api through that claim.
TEST(JvmBuilds, ImportsGoToTheImportingProjectsOwnFilesFirst) {
  ServerProcess server;
  handshake(server);
  const std::string path = path_of("jvm_own_packages");
  EXPECT_EQ(answer(server, 1, "find_circular_dependencies", path).text,
            "# Circular Dependencies\n\nNo circular dependencies found.\n");
  const std::string own = fixture("jvm_own_packages");
  EXPECT_EQ(answer(server, 2, "explain_dependency", R"({"path":)" + quoted(own) + R"(,"from":"lib::org::lib::ApiTest","to":"lib::org::libusage"})")
                .text,
            "# Dependency evidence: lib::org::lib::ApiTest → lib::org::libusage\n\n1 reference(s) from 0 file(s).\n\n"
            "- lib::org::lib::ApiTest → lib::org::libusage::Helper: `Helper`\n");
  EXPECT_EQ(answer(server, 3, "explain_dependency", R"({"path":)" + quoted(own) + R"(,"from":"support","to":"lib"})").text,
            "# Dependency evidence: support → lib\n\n2 reference(s) from 0 file(s).\n\n"
            "- support::org::lib::SupportUtilTest → lib::org::lib::Api: `Api`\n"
            "- support → lib: `lib`\n");
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
