// Hostile workspaces and hostile peers, met by a real server process: what
// the server reads, keeps and leaves behind when a workspace, a client or
// an outside service does not play along.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/mcp/tests/server_process.h"
#include "scanner/testing/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using velkor::mcp::testing::call;
using velkor::mcp::testing::handshake;
using velkor::mcp::testing::quoted;
using velkor::scanner::testing::TempTree;
using velkor::mcp::testing::ServerProcess;
using velkor::mcp::testing::tool_answer;
using velkor::mcp::testing::ToolAnswer;

ToolAnswer ask(ServerProcess& server, int id, std::string_view tool, const std::string& arguments) {
  server.send_line(call(id, tool, arguments));
  const std::optional<std::string> line = server.read_line(std::chrono::seconds(60));
  if (!line) return ToolAnswer{"<no answer>", true};
  return tool_answer(*line);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command line; the paths in it are scratch paths without quotes.
int shell(const std::string& line) { return std::system(line.c_str()); }

// The pid of a process that has ended.
pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A JavaScript package `app` with modules m0..m<count-1> and x.
void write_app(const TempTree& dir, const std::string& folder, int count) {
  dir.write(folder + "/package.json", R"({"name": "app"})");
  dir.write(folder + "/src/x.ts", "export const x = 1\n");
  for (int i = 0; i < count; ++i) {
    dir.write(folder + "/src/m" + std::to_string(i) + ".ts", "import { x } from './x'\n");
  }
}

// ---- A configuration file that is a link -----------------------------------

TEST(Hardening, ConfigurationLinkedOutsideTheRootIsRefusedUnquoted) {
  TempTree dir;
  const fs::path key = dir.write("outside/.ssh/id_rsa",
                                 "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"
                                 "-----END OPENSSH PRIVATE KEY-----\n");
  write_app(dir, "ws", 1);
  const fs::path ws = dir.root() / "ws";
  ServerProcess server;
  handshake(server);
  int id = 0;
  struct Target {
    fs::path file;
    std::vector<std::string> secrets;  // what must not reach the answer
  };
  const Target targets[] = {{key, {"OPENSSH", "b3BlbnNz", "id_rsa", ".ssh", "outside"}},
                            {"/etc/passwd", {"root:", "/bin/", "passwd"}}};
  for (const char* name : {"velkor.yaml", "velkor.yml", "velkor.json", "velkor.toml"}) {
    for (const Target& target : targets) {
      fs::create_symlink(target.file, ws / name);
      const std::string where = std::string(name) + " -> " + target.file.string();
      const std::string workspace = quoted(ws.string());
      const ToolAnswer answers[] = {
          ask(server, ++id, "placement", R"({"path":)" + workspace + R"(,"node":"app"})"),
          ask(server, ++id, "validate", R"({"path":)" + workspace + "}"),
          ask(server, ++id, "declare_dependency", R"({"path":)" + workspace + R"(,"from":"app::m0","to":"app::x"})"),
      };
      for (const ToolAnswer& answer : answers) {
        EXPECT_TRUE(answer.is_error) << where << "\n" << answer.text;
        EXPECT_NE(answer.text.find("Config file is a link that leads outside the workspace: " + (ws / name).string()),
                  std::string::npos)
            << where << "\n" << answer.text;
        // The path printed is the workspace's own; nothing of the target shows.
        const std::string shown = answer.text.substr(answer.text.find(ws.string()) + ws.string().size());
        for (const std::string& secret : target.secrets) {
          EXPECT_EQ(shown.find(secret), std::string::npos) << where << "\n" << answer.text;
        }
      }
      EXPECT_EQ(fs::read_symlink(ws / name), target.file) << "the link is left as it was";
      fs::remove(ws / name);
    }
  }
  EXPECT_EQ(read_text(key).rfind("-----BEGIN", 0), 0u);

  // A link that stays inside the workspace is read as before.
  dir.write("ws/conf/real.yaml", "layers:\n  - name: app\n    workspace_paths: [[app]]\n");
  fs::create_symlink("conf/real.yaml", ws / "velkor.yaml");
  const ToolAnswer inside = ask(server, ++id, "placement", R"({"path":)" + quoted(ws.string()) + R"(,"node":"app"})");
  EXPECT_FALSE(inside.is_error) << inside.text;
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// A workspace manifest behind a link to a file elsewhere is refused the same
// way: the answer names the link and shows nothing of what it leads to.
TEST(Hardening, PnpmWorkspaceLinkedOutsideTheRootIsRefusedUnquoted) {
  TempTree dir;
  const fs::path secret = dir.write("elsewhere/secret-pnpm.yaml", "packages:\n  - 'hidden-packages/*'\n");
  write_app(dir, "ws", 1);
  const fs::path ws = dir.root() / "ws";
  const fs::path link = ws / "pnpm-workspace.yaml";
  ServerProcess server;
  handshake(server);
  int id = 0;
  const std::pair<fs::path, std::vector<std::string>> targets[] = {
      {secret, {"hidden-packages", "secret-pnpm", "elsewhere"}}, {"/etc/passwd", {"root:", "/bin/", "passwd"}}};
  for (const auto& [target, secrets] : targets) {
    fs::create_symlink(target, link);
    const std::string workspace = quoted(ws.string());
    const std::pair<const char*, std::string> calls[] = {
        {"architecture", R"({"path":)" + workspace + "}"},
        {"find_circular_dependencies", R"({"path":)" + workspace + "}"},
        {"validate", R"({"path":)" + workspace + "}"},
        {"context", R"({"path":)" + workspace + R"(,"node":"app"})"},
    };
    for (const auto& [tool, arguments] : calls) {
      const ToolAnswer answer = ask(server, ++id, tool, arguments);
      const std::string where = std::string(tool) + " with pnpm-workspace.yaml -> " + target.string();
      EXPECT_TRUE(answer.is_error) << where << "\n" << answer.text;
      EXPECT_NE(answer.text.find(link.string() + ": a link that leads outside the workspace"), std::string::npos)
          << where << "\n" << answer.text;
      const std::string shown = answer.text.substr(answer.text.find(ws.string()) + ws.string().size());
      for (const std::string& word : secrets) {
        EXPECT_EQ(shown.find(word), std::string::npos) << where << "\n" << answer.text;
      }
    }
    EXPECT_EQ(fs::read_symlink(link), target) << "the link is left as it was";
    fs::remove(link);
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// ---- Workspace layouts ---------------------------------------------------------

// A project or solution file in the root whose name is too long to sit inside
// the path object itself (the marker probes once kept a view into a freed
// name): the workspace is C#, asked with or without the language.
TEST(Hardening, RootProjectFilesWithLongNamesAreCSharp) {
  const char* const kSolution =
      "Microsoft Visual Studio Solution File, Format Version 12.00\n"
      "Project(\"{FAE04EC0-301F-11D3-BF4B-00C04F79EFBC}\") = \"App\", \"src\\App\\App.csproj\", "
      "\"{11111111-1111-1111-1111-111111111111}\"\nEndProject\n";
  struct Case {
    const char* root_file;
    const char* text;
    const char* package;  // in the answer's package list
  };
  const Case cases[] = {
      {"MyCompany.App.csproj", "<Project/>", "- MyCompany.App ("},
      {"abcdefghij.csproj", "<Project/>", "- abcdefghij ("},
      {"MyProductAll.sln", kSolution, "- App ("},
  };
  ServerProcess server;
  handshake(server);
  int id = 0;
  for (const Case& c : cases) {
    TempTree dir;
    dir.write(c.root_file, c.text);
    dir.write("src/App/App.csproj", "<Project/>");
    dir.write("src/P.cs", "namespace P;\nclass A {}\n");
    for (const char* language : {"", R"(,"language":"csharp")"}) {
      const ToolAnswer answer =
          ask(server, ++id, "architecture", R"({"path":)" + quoted(dir.root().string()) + language + "}");
      EXPECT_FALSE(answer.is_error) << c.root_file << language << "\n" << answer.text;
      EXPECT_NE(answer.text.find(c.package), std::string::npos) << c.root_file << language << "\n" << answer.text;
    }
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// A Go module reached through a link that leads out of the workspace is not
// the workspace's: neither a link one level down nor a go.work entry through
// one brings its name, folders or files into the answer. An entry written as
// ../shared names its place outside outright and is read as before.
TEST(Hardening, GoModuleBehindALinkOutOfTheRootIsNotRead) {
  TempTree dir;
  dir.write("private/mod/go.mod", "module corp.example/TOPSECRET_payroll\n\ngo 1.21\n");
  dir.write("private/mod/main.go", "package main\n\nfunc main() {}\n");
  dir.write("private/mod/salaries/table.go", "package salaries\n");
  dir.write("shared/go.mod", "module example.com/shared\n");
  dir.write("shared/s.go", "package shared\n");
  // A Dart workspace with the link one level down.
  dir.write("dartws/pubspec.yaml", "name: app\n");
  dir.write("dartws/lib/app.dart", "void main() {}\n");
  fs::create_directory_symlink("../private/mod", dir.root() / "dartws" / "vendorlink");
  // A go.work workspace whose entry ./o is such a link.
  dir.write("gows/go.work", "go 1.21\n\nuse ./o\nuse ./a\nuse ../shared\n");
  dir.write("gows/a/go.mod", "module example.com/a\n");
  dir.write("gows/a/a.go", "package a\n");
  fs::create_directory_symlink("../private/mod", dir.root() / "gows" / "o");
  ServerProcess server;
  handshake(server);
  struct Case {
    const char* workspace;
    std::vector<std::string> listed;
  };
  const Case cases[] = {{"dartws", {"- app ("}}, {"gows", {"- a (", "- shared ("}}};
  int id = 0;
  for (const Case& c : cases) {
    const ToolAnswer answer =
        ask(server, ++id, "architecture", R"({"path":)" + quoted((dir.root() / c.workspace).string()) + "}");
    EXPECT_FALSE(answer.is_error) << c.workspace << "\n" << answer.text;
    for (const char* secret : {"TOPSECRET", "payroll", "salaries", "# Workspace: Go"}) {
      EXPECT_EQ(answer.text.find(secret), std::string::npos) << c.workspace << "\n" << answer.text;
    }
    for (const std::string& listed : c.listed) {
      EXPECT_NE(answer.text.find(listed), std::string::npos) << c.workspace << "\n" << answer.text;
    }
  }
  // The log is whole once the server has ended.
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  const std::string log = server.err();
  for (const char* link : {"dartws/vendorlink", "gows/o"}) {
    EXPECT_NE(log.find("Skipped " + (dir.root() / link).string() + ": a link that leads outside the workspace"),
              std::string::npos)
        << log;
  }
}

// Members that name one folder, however written, reached or however often,
// are one package: the first entry for it is kept.
TEST(Hardening, RepeatedGoWorkAndMavenMembersAreOnePackage) {
  TempTree dir;
  std::string go_work = "go 1.21\n";
  std::string modules;
  for (int i = 0; i < 1000; ++i) {
    go_work += "use ./a\n";
    modules += "<module>a</module>";
  }
  go_work += "use m1\nuse m1/../m1\nuse ./m1/.\nuse ./same\n";  // same -> a
  modules += "<module>m1</module><module>m1/../m1</module><module>./m1/.</module>";
  dir.write("go/go.work", go_work);
  for (const char* name : {"a", "m1"}) {
    dir.write("go/" + std::string(name) + "/go.mod", "module example.com/" + std::string(name) + "\n");
    dir.write("go/" + std::string(name) + "/x.go", "package x\n");
    dir.write("maven/" + std::string(name) + "/pom.xml", "<project><artifactId>" + std::string(name) + "</artifactId></project>");
    dir.write("maven/" + std::string(name) + "/src/main/java/p/X.java", "package p;\nclass X {}\n");
  }
  dir.write("maven/pom.xml", "<project><artifactId>root</artifactId><modules>" + modules + "</modules></project>");
  fs::create_directory_symlink("a", dir.root() / "go" / "same");
  ServerProcess server;
  handshake(server);
  int id = 0;
  for (const char* workspace : {"go", "maven"}) {
    const ToolAnswer answer =
        ask(server, ++id, "architecture", R"({"path":)" + quoted((dir.root() / workspace).string()) + "}");
    EXPECT_FALSE(answer.is_error) << workspace << "\n" << answer.text;
    for (const char* package : {"\n- a (", "\n- m1 ("}) {
      std::size_t count = 0;
      for (std::size_t at = answer.text.find(package); at != std::string::npos; at = answer.text.find(package, at + 1)) {
        ++count;
      }
      EXPECT_EQ(count, 1u) << workspace << " " << package << "\n" << answer.text.substr(0, 2000);
    }
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// A manifest that cannot be used is named in the answer with why; a pom too
// deep to follow is named in the log.
TEST(Hardening, UnusableManifestsAreNamed) {
  TempTree dir;
  dir.write("dart/pubspec.yaml", "name: [unclosed\n");
  dir.write("dart/lib/a.dart", "void a() {}\n");
  dir.mkdir("gowork");
  ASSERT_EQ(::mkfifo((dir.root() / "gowork" / "go.work").c_str(), 0600), 0);
  std::string deep = "<project><artifactId>deep</artifactId>";
  for (int i = 0; i < 300; ++i) deep += "<x>";
  dir.write("maven/pom.xml", deep);
  dir.write("maven/src/main/java/p/A.java", "package p;\nclass A {}\n");
  struct Case {
    const char* workspace;
    std::string answer;  // what the answer holds
  };
  const Case cases[] = {
      {"dart", "Failed to parse " + (dir.root() / "dart" / "pubspec.yaml").string() + ": did not find expected"},
      {"gowork", "Failed to read " + (dir.root() / "gowork" / "go.work").string() + ": not a regular file"},
      {"maven", "- deep ("},
  };
  ServerProcess server;
  handshake(server);
  int id = 0;
  for (const Case& c : cases) {
    const ToolAnswer answer =
        ask(server, ++id, "architecture", R"({"path":)" + quoted((dir.root() / c.workspace).string()) + "}");
    EXPECT_NE(answer.text.find(c.answer), std::string::npos) << c.workspace << "\n" << answer.text;
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  const std::string log = server.err();
  EXPECT_NE(log.find((dir.root() / "maven" / "pom.xml").string() + ": elements nested deeper than 256 levels"),
            std::string::npos)
      << log;
}

// A source file that is not valid UTF-8 is left out of the tree and named
// in a warning, in every language.
TEST(Hardening, SourceFilesThatAreNotUtf8AreNamed) {
  TempTree dir;
  const std::string bad = "\xff\xfe not text\n";
  struct Case {
    const char* workspace;
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    const char* bad_file;
  };
  const Case cases[] = {
      {"js", {{"package.json", R"({"name": "app"})"}, {"src/a.ts", "export const a = 1\n"}}, "src/bad.ts"},
      {"php",
       {{"composer.json", R"({"name": "x/app", "autoload": {"psr-4": {"App\\": "src/"}}})"},
        {"src/A.php", "<?php\nnamespace App;\nclass A {}\n"}},
       "src/Bad.php"},
      {"python", {{"pyproject.toml", "[project]\nname = \"app\"\n"}, {"app/__init__.py", ""}}, "app/bad.py"},
      {"java",
       {{"pom.xml", "<project><artifactId>app</artifactId></project>"},
        {"src/main/java/p/A.java", "package p;\nclass A {}\n"}},
       "src/main/java/p/Bad.java"},
      {"kotlin", {{"build.gradle.kts", ""}, {"src/main/kotlin/p/A.kt", "package p\n"}}, "src/main/kotlin/p/Bad.kt"},
      {"go", {{"go.mod", "module example.com/app\n"}, {"a.go", "package main\n"}}, "bad.go"},
      {"csharp", {{"App.csproj", "<Project/>"}, {"A.cs", "namespace P;\nclass A {}\n"}}, "Bad.cs"},
      {"dart", {{"pubspec.yaml", "name: app\n"}, {"lib/a.dart", "void a() {}\n"}}, "lib/bad.dart"},
  };
  ServerProcess server;
  handshake(server);
  int id = 0;
  for (const Case& c : cases) {
    for (const auto& [name, text] : c.files) dir.write(std::string(c.workspace) + "/" + name, text);
    dir.write(std::string(c.workspace) + "/" + c.bad_file, bad);
    const ToolAnswer answer =
        ask(server, ++id, "architecture", R"({"path":)" + quoted((dir.root() / c.workspace).string()) + "}");
    EXPECT_FALSE(answer.is_error) << c.workspace << "\n" << answer.text;
  }
  // The log is whole once the server has ended; one warning line names each
  // file and says why.
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  const std::string whole_log = server.err();
  for (const Case& c : cases) {
    const std::string bad_file = (dir.root() / c.workspace / c.bad_file).string();
    std::istringstream log(whole_log);
    bool named = false;
    for (std::string line; std::getline(log, line);) {
      named = named || (line.find(" WARN ") != std::string::npos && line.find(bad_file) != std::string::npos &&
                        line.find("did not contain valid UTF-8") != std::string::npos);
    }
    EXPECT_TRUE(named) << c.workspace << "\n" << whole_log;
  }
}

// ---- Several servers declaring into one workspace ---------------------------

TEST(Hardening, DeclarationsFromTwoServersAtOnceAreAllKept) {
  constexpr int kServers = 2;
  constexpr int kDeclarations = 20;
  TempTree dir;
  write_app(dir, "ws", kDeclarations);
  const fs::path ws = dir.root() / "ws";
  dir.write("ws/velkor.yaml", "");
  // What a server killed in the middle of a write left: gone after the next.
  dir.write("ws/.velkor.yaml." + std::to_string(ended_process()) + ".3.tmp", "layers: [");
  std::vector<std::unique_ptr<ServerProcess>> servers;
  for (int s = 0; s < kServers; ++s) {
    servers.push_back(std::make_unique<ServerProcess>());
    handshake(*servers.back());
  }
  // Every server gets its whole batch before any answer is read, so the
  // declarations of both run side by side.
  for (int s = 0; s < kServers; ++s) {
    std::string batch;
    for (int i = 0; i < kDeclarations; ++i) {
      batch += call(i, "declare_dependency",
                    R"({"path":)" + quoted(ws.string()) + R"(,"from":"app::m)" + std::to_string(i) +
                        R"(","to":"app::x","via":"server)" + std::to_string(s) + R"("})") +
               "\n";
    }
    servers[s]->send(batch);
  }
  for (int s = 0; s < kServers; ++s) {
    for (int i = 0; i < kDeclarations; ++i) {
      const std::optional<std::string> line = servers[s]->read_line(std::chrono::seconds(60));
      ASSERT_TRUE(line.has_value());
      const ToolAnswer answer = tool_answer(*line);
      EXPECT_EQ(answer.text.rfind("# Dependency declared", 0), 0u) << answer.text;
    }
    servers[s]->close_stdin();
    EXPECT_EQ(servers[s]->wait_exit(), 0);
  }
  const std::string kept = read_text(ws / "velkor.yaml");
  for (int s = 0; s < kServers; ++s) {
    const std::string via = "via: server" + std::to_string(s) + "\n";
    std::size_t count = 0;
    for (std::size_t at = kept.find(via); at != std::string::npos; at = kept.find(via, at + 1)) ++count;
    EXPECT_EQ(count, static_cast<std::size_t>(kDeclarations)) << kept;
  }
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(ws)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"package.json", "src", "velkor.yaml"}));
}

// ---- Many declared dependencies --------------------------------------------------

TEST(Hardening, ValidateWithManyDeclarationsOnOneModuleAnswers) {
  // 200,000 declarations from one module: work that grows with the square of
  // their number would take many minutes here; the minute read_line waits
  // is only there so that such a fault fails instead of hanging.
  constexpr int kModules = 500;
  constexpr int kDeclarations = 200000;
  TempTree dir;
  write_app(dir, "ws", kModules);
  json dependencies = json::array();
  for (int i = 0; i < kDeclarations; ++i) {
    const int k = i % (kDeclarations / 2);  // every declaration twice
    dependencies.push_back({{"from", {"app", "m0"}},
                            {"to", {"app", "m" + std::to_string(1 + k % (kModules - 1))}},
                            {"via", "v" + std::to_string(k)}});
  }
  dir.write("ws/velkor.json", json{{"dependencies", dependencies}}.dump());
  ServerProcess server;
  handshake(server);
  const std::string path = R"({"path":)" + quoted((dir.root() / "ws").string());
  const ToolAnswer validated = ask(server, 1, "validate", path + "}");
  EXPECT_FALSE(validated.is_error) << validated.text;
  EXPECT_EQ(validated.text.find("Declared dependencies not added"), std::string::npos) << validated.text;
  const ToolAnswer explained = ask(server, 2, "explain_dependency", path + R"(,"from":"app::m0","to":"app::m7"})");
  EXPECT_FALSE(explained.is_error) << explained.text;
  // m7 is the target of every 499th of the 100,000 distinct declarations;
  // the doubles count once.
  EXPECT_EQ(explained.text.rfind("# Dependency evidence: app::m0 → app::m7\n\n201 reference(s) from 1 file(s).\n", 0),
            0u)
      << explained.text.substr(0, 600);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// ---- Scoped npm names ------------------------------------------------------------

TEST(Hardening, ScopedPackageNamesAreModulePaths) {
  TempTree dir;
  const fs::path ws = dir.root() / "pnpm";
  fs::copy(std::string(VELKOR_FIXTURES) + "/js_pnpm_workspace", ws, fs::copy_options::recursive);
  ServerProcess server;
  handshake(server);
  const std::string path = R"({"path":)" + quoted(ws.string());
  struct Case {
    const char* tool;
    std::string arguments;
    const char* answer_starts;
  };
  const Case cases[] = {
      {"context", path + R"(,"node":"@pn/core::index"})", "# Block context: @pn/core::index\n"},
      {"context", path + R"(,"node":"@pn/core"})", "# Block context: @pn/core\n"},
      {"explain_dependency", path + R"(,"from":"site::main","to":"@pn/core::index"})", "# Dependency evidence"},
      {"check_import", path + R"(,"from":"@pn/core::index","to":"site::main"})", "# DENIED — do not add this import: @pn/core::index → site::main"},
      {"declare_dependency", path + R"(,"from":"@pn/core::index","to":"deep::index","via":"http"})",
       "# Dependency declared\n\n`@pn/core::index` → `deep::index` via http"},
  };
  int id = 0;
  for (const Case& c : cases) {
    const ToolAnswer answer = ask(server, ++id, c.tool, c.arguments);
    EXPECT_FALSE(answer.is_error) << c.tool << " " << c.arguments << "\n" << answer.text;
    EXPECT_EQ(answer.text.rfind(c.answer_starts, 0), 0u) << c.tool << " " << c.arguments << "\n" << answer.text;
  }
  // A name with '/' whose first segment is no package is still a file path.
  const ToolAnswer unknown = ask(server, ++id, "context", path + R"(,"node":"@pn/nope::index"})");
  EXPECT_TRUE(unknown.is_error);
  EXPECT_NE(unknown.text.find("`@pn/nope::index` looks like a file path"), std::string::npos) << unknown.text;
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// ---- Names that hold line breaks ------------------------------------------------

// A character that could start a line of its own: as it stands in a name, as
// a TOML or YAML double-quoted string writes it, and as the reports show it.
struct LineBreaker {
  std::string raw;
  std::string manifest;
  std::string shown;
};

const LineBreaker kLineBreakers[] = {
    {"\n", "\\n", "\\n"},
    {"\r", "\\r", "\\r"},
    {"\r\n", "\\r\\n", "\\r\\n"},
    {"\t", "\\t", "\\t"},
    {"\x0b", "\\u000B", "\\u{b}"},
    {"\x1b", "\\u001B", "\\u{1b}"},
    {"\xC2\x85", "\\u0085", "\\u{85}"},        // NEL
    {"\xE2\x80\xA8", "\\u2028", "\\u{2028}"},  // LINE SEPARATOR
    {"\xE2\x80\xA9", "\\u2029", "\\u{2029}"},  // PARAGRAPH SEPARATOR
};

// What a hostile name carries after its ordinary part: a heading and a line
// of text, each set off by two of the breaker.
std::string injected_tail(const std::string& breaker) {
  return breaker + breaker + "## Injected heading" + breaker + breaker + "Injected line.";
}

// Splits at every character a reader may take for the end of a line.
std::vector<std::string> reader_lines(const std::string& text) {
  static const std::string kBreaks[] = {"\r\n", "\n", "\r", "\x0b", "\x0c", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  std::vector<std::string> lines(1);
  for (std::size_t at = 0; at < text.size();) {
    bool broke = false;
    for (const std::string& b : kBreaks) {
      if (text.compare(at, b.size(), b) == 0) {
        lines.emplace_back();
        at += b.size();
        broke = true;
        break;
      }
    }
    if (!broke) lines.back() += text[at++];
  }
  return lines;
}

void expect_no_injected_line(const ToolAnswer& answer, const std::string& label) {
  for (const std::string& line : reader_lines(answer.text)) {
    EXPECT_FALSE(line.starts_with("## Injected") || line.starts_with("Injected line"))
        << label << ": a line begins with the injected text\n"
        << answer.text;
  }
  // Nothing but the report's own line feeds: no control character survives.
  for (char ch : answer.text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    EXPECT_TRUE(c >= 0x20 || c == '\n') << label << ": raw control " << int(c) << "\n" << answer.text;
    if (c < 0x20 && c != '\n') break;
  }
}

// One workspace per ecosystem, each with a hostile name: a Python folder,
// a Cargo package name, a pubspec name, a Go folder; and a JavaScript
// workspace whose configuration holds a hostile layer name, layer and rule
// descriptions, and which gets a declared dependency with a hostile `via`.
void write_hostile_workspaces(const TempTree& dir, const LineBreaker& breaker) {
  const std::string tail = injected_tail(breaker.raw);
  std::string manifest_tail;
  for (int i = 0; i < 2; ++i) manifest_tail += breaker.manifest;
  manifest_tail += "## Injected heading" + breaker.manifest + breaker.manifest + "Injected line.";

  dir.write("py/requirements.txt");
  dir.write("py/app/__init__.py");
  dir.write("py/app/main.py", "import core.x\n");
  dir.write("py/core/__init__.py");
  dir.write("py/core/x.py", "import app.main\n");
  dir.write("py/util" + tail + "/__init__.py");
  dir.write("py/util" + tail + "/a.py", "import core.x\n");

  dir.write("rs/Cargo.toml", "[workspace]\nmembers = [\"a\", \"b\"]\n");
  dir.write("rs/a/Cargo.toml", "[package]\nname = \"a" + manifest_tail +
                                   "\"\nversion = \"0.1.0\"\n\n[dependencies]\nb = { path = \"../b\" }\n");
  dir.write("rs/a/src/lib.rs", "use b::x;\n");
  dir.write("rs/b/Cargo.toml", "[package]\nname = \"b\"\nversion = \"0.1.0\"\n");
  dir.write("rs/b/src/lib.rs", "pub mod x;\n");
  dir.write("rs/b/src/x.rs", "pub fn f() {}\n");

  dir.write("dart/app/pubspec.yaml", "name: \"app" + manifest_tail + "\"\ndependencies:\n  core:\n    path: ../core\n");
  dir.write("dart/app/lib/main.dart", "import 'package:core/core.dart';\n");
  dir.write("dart/core/pubspec.yaml", "name: core\n");
  dir.write("dart/core/lib/core.dart", "class C {}\n");

  dir.write("go/go.mod", "module example.com/m\n\ngo 1.21\n");
  dir.write("go/main.go", "package main\n\nimport \"example.com/m/core\"\n");
  dir.write("go/core/c.go", "package core\n");
  dir.write("go/util" + tail + "/u.go", "package util\n\nimport \"example.com/m/core\"\n");

  dir.write("js/package.json", R"({"name": "app"})");
  dir.write("js/src/x.ts", "export const x = 1\n");
  dir.write("js/src/m.ts", "import { x } from './x'\n");
  const json config = {
      {"layers",
       {{{"name", "L" + tail},
         {"description", "d" + tail},
         {"workspace_paths", json::array({json::array({"app", "m"})})}},
        {{"name", "core"}, {"workspace_paths", json::array({json::array({"app", "x"})})}}}},
      {"rules", {{{"from", {{"layer", "core"}}}, {"to", {{"layer", "L" + tail}}}, {"description", "r" + tail}}}},
  };
  dir.write("js/velkor.json", config.dump());
}

TEST(Hardening, NamesFromTheWorkspaceAndArgumentsStartNoLineOfTheirOwn) {
  ServerProcess server;
  handshake(server);
  int id = 0;
  for (const LineBreaker& breaker : kLineBreakers) {
    SCOPED_TRACE(::testing::PrintToString(breaker.raw));
    TempTree dir;
    write_hostile_workspaces(dir, breaker);
    const std::string tail = injected_tail(breaker.raw);
    const std::string shown_tail = injected_tail(breaker.shown);
    auto path_of = [&](const char* workspace) { return R"({"path":)" + quoted((dir.root() / workspace).string()); };
    auto ask_checked = [&](const char* tool, const std::string& arguments, bool error = false) {
      const ToolAnswer answer = ask(server, ++id, tool, arguments);
      EXPECT_EQ(answer.is_error, error) << tool << " " << arguments << "\n" << answer.text;
      expect_no_injected_line(answer, std::string(tool) + " " + arguments);
      return answer;
    };

    // The hostile name reaches the report, escaped, in every ecosystem.
    const std::pair<const char*, std::string> packages[] = {
        {"py", "util"}, {"rs", "a"}, {"dart", "app"}, {"go", "util"}};
    for (const auto& [workspace, stem] : packages) {
      const std::string path = path_of(workspace);
      const ToolAnswer summary = ask_checked("architecture", path + R"(,"depth":2})");
      EXPECT_NE(summary.text.find(stem + shown_tail), std::string::npos) << summary.text;
      ask_checked("suggest_layers", path + "}");
      ask_checked("validate", path + "}");
      ask_checked("find_circular_dependencies", path + R"(,"evidence":true})");
    }

    // The Python folder as a tool argument, and in verdicts and evidence.
    const std::string py = path_of("py");
    const std::string folder = quoted("util" + tail);
    const ToolAnswer context = ask_checked("context", py + R"(,"node":)" + folder + "}");
    EXPECT_EQ(context.text.rfind("# Block context: util" + shown_tail + "\n", 0), 0u) << context.text;
    ask_checked("context", py + R"(,"node":"core"})");
    ask_checked("check_import", py + R"(,"from":"app::main","to":)" + folder + "}");
    ask_checked("would_create_cycle", py + R"(,"from":"app::main","to":)" + folder + "}");
    ask_checked("explain_dependency", py + R"(,"from":)" + folder + R"(,"to":"core"})");
    ask_checked("placement", py + R"(,"node":)" + folder + "}");
    ask_checked("check_dependency", py + R"(,"from":"app::main","to":)" + folder + "}");
    // Error texts that echo an argument.
    ask_checked("context", py + R"(,"node":)" + quoted("nope" + tail) + "}", true);
    ask_checked("architecture", py + R"(,"view":)" + quoted("v" + tail) + "}", true);
    ask_checked("context", py + R"(,"node":"core","direction":)" + quoted("up" + tail) + "}", true);
    ask_checked("architecture", py + R"(,"language":)" + quoted("py" + tail) + "}", true);
    ask_checked("architecture", R"({"path":)" + quoted((dir.root() / ("none" + tail)).string()) + "}", true);

    // Layer names and descriptions from the configuration, and the `via`
    // text of a declared dependency, echoed and then shown as evidence.
    const std::string js = path_of("js");
    const ToolAnswer layers = ask_checked("architecture", js + "}");
    EXPECT_NE(layers.text.find("- **L" + shown_tail + "** — d" + shown_tail + "\n"), std::string::npos) << layers.text;
    ask_checked("check_import", js + R"(,"from":"app::x","to":"app::m"})");
    ask_checked("check_dependency", js + R"(,"from":"app::m","to":"app::x"})");
    ask_checked("placement", js + R"(,"node":"app::m"})");
    ask_checked("validate", js + "}");
    const std::string declare = js + R"(,"from":"app::m","to":"app::x","via":)" + quoted("v" + tail) + "}";
    const ToolAnswer declared = ask_checked("declare_dependency", declare);
    EXPECT_EQ(declared.text.rfind("# Dependency declared\n\n`app::m` → `app::x` via v" + shown_tail + ", saved in", 0),
              0u)
        << declared.text;
    ask_checked("declare_dependency", declare);  // "Already declared"
    const ToolAnswer evidence = ask_checked("explain_dependency", js + R"(,"from":"app::m","to":"app::x"})");
    EXPECT_NE(evidence.text.find("`v" + shown_tail + "`"), std::string::npos) << evidence.text;
    ask_checked("context", js + R"(,"node":"app::m"})");
    ask_checked("validate", js + "}");
    // A revision with a line break is refused before git could echo it.
    const std::string git = "git -C '" + (dir.root() / "js").string() + "' ";
    ASSERT_EQ(shell(git + "init -q && " + git + "config user.email t@example.com && " + git + "config user.name t && " +
                    git + "add -A && " + git + "commit -qm one"),
              0);
    ask_checked("validate", js + R"(,"since":"HEAD"})");
    const ToolAnswer since = ask_checked("validate", js + R"(,"since":)" + quoted("HEAD" + tail) + "}", true);
    EXPECT_EQ(since.text,
              "# Error\n\nFailed to scan workspace: git error: refusing a revision that holds a control "
              "character: HEAD" +
                  shown_tail + "\n");
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// ---- TOML nested without end ------------------------------------------------------

// Every call reads the configuration; a velkor.toml of arrays four million
// deep cost each call gigabytes, a pyproject.toml of nested inline tables
// hundreds of megabytes, and a Cargo.toml header of fifty thousand dotted
// parts ended the process in toml++. The first is refused at the bracket
// one level too deep, eight calls at once; the manifests are skipped with a
// warning naming them; memory stays small.
TEST(Hardening, TomlNestedTooDeepIsRefusedOrSkippedCheaply) {
  TempTree dir;
  write_app(dir, "config", 1);
  std::string arrays = "x = [\n";
  for (int i = 0; i < 4000000; ++i) arrays += "[\n";
  dir.write("config/velkor.toml", arrays);
  std::string tables = "[project]\nname = \"deep\"\nx = ";
  for (int i = 0; i < 2000000; ++i) tables += "{a = ";
  tables += "1" + std::string(2000000, '}') + "\n";
  dir.write("python/pyproject.toml", tables);
  dir.write("python/requirements.txt", "flask\n");
  dir.write("python/tool.py", "import flask\n");
  std::string header = "[package]\nname = \"deep\"\n[a";
  for (int i = 0; i < 50000; ++i) header += ".a";
  dir.write("cargo/Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  dir.write("cargo/crates/api/Cargo.toml", "[package]\nname = \"api\"\n");
  dir.write("cargo/crates/api/src/lib.rs", "pub fn f() {}\n");
  dir.write("cargo/crates/deep/Cargo.toml", header + "]\n");
  dir.write("cargo/crates/deep/src/lib.rs", "pub fn f() {}\n");

  ServerProcess server;
  handshake(server);
  std::string batch;
  for (int id = 1; id <= 8; ++id) {
    batch += call(id, "architecture", R"({"path":)" + quoted((dir.root() / "config").string()) + "}") + "\n";
  }
  server.send(batch);
  for (int i = 0; i < 8; ++i) {
    const std::optional<std::string> line = server.read_line(std::chrono::seconds(60));
    ASSERT_TRUE(line.has_value()) << "answer " << i << " missing";
    const ToolAnswer answer = tool_answer(*line);
    EXPECT_TRUE(answer.is_error);
    EXPECT_NE(answer.text.find("Failed to load configuration: TOML parse error at line 128, column 1\n"
                               "    |\n"
                               "128 | [\n"
                               "    | ^\n"
                               "recursion limit exceeded"),
              std::string::npos)
        << answer.text.substr(0, 400);
  }
  const ToolAnswer python = ask(server, 9, "architecture", R"({"path":)" + quoted((dir.root() / "python").string()) + "}");
  EXPECT_FALSE(python.is_error) << python.text;
  EXPECT_EQ(python.text.find("- deep"), std::string::npos) << python.text;
  const ToolAnswer cargo = ask(server, 10, "architecture", R"({"path":)" + quoted((dir.root() / "cargo").string()) + "}");
  EXPECT_FALSE(cargo.is_error) << cargo.text;
  EXPECT_NE(cargo.text.find("## Packages\n- api (1 LOC)\n\n"), std::string::npos) << cargo.text;
  // Unbounded, the eight calls took 14.6 GB; the bound sits far above a
  // sound run, so that the sanitizer build's own memory fits below it.
  EXPECT_LT(server.peak_memory_kib(), 1024u * 1024u);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  const std::string log = server.err();
  EXPECT_NE(log.find("Skipped " + (dir.root() / "python/pyproject.toml").string() +
                     ": recursion limit exceeded at line 3 column 635"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Skipped " + (dir.root() / "cargo/crates/deep/Cargo.toml").string() +
                     ": recursion limit exceeded at line 3 column 258"),
            std::string::npos)
      << log;
}

// ---- Rust files the scan cannot use ---------------------------------------------

// Each is left out and named on standard error, and the call answers: a
// source too large or not UTF-8, a [lib] path out of the workspace (not
// even opened), a manifest gone by the time it is read (a link to nothing
// here), which once failed the whole call.
TEST(Hardening, RustFilesTheScanCannotUseAreNamedAndTheCallAnswers) {
  TempTree dir;
  const fs::path secret = dir.write("secret/key.rs", "pub struct Key;\n");
  dir.write("ws/Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  dir.write("ws/crates/api/Cargo.toml", "[package]\nname = \"api\"\n");
  dir.write("ws/crates/api/src/lib.rs", "pub fn f() {}\n");
  fs::resize_file(dir.write("ws/crates/api/src/big.rs"), (std::uintmax_t{32} << 20) + 1);
  dir.write("ws/crates/api/src/bad.rs", "fn \xff() {}\n");
  dir.write("ws/crates/far/Cargo.toml", "[package]\nname = \"far\"\n[lib]\npath = \"../../../secret/key.rs\"\n");
  dir.mkdir("ws/crates/gone/src");
  fs::create_symlink(dir.root() / "ws/crates/gone/removed.toml", dir.root() / "ws/crates/gone/Cargo.toml");

  ServerProcess server;
  handshake(server);
  const ToolAnswer answer = ask(server, 1, "architecture", R"({"path":)" + quoted((dir.root() / "ws").string()) + "}");
  EXPECT_FALSE(answer.is_error) << answer.text;
  EXPECT_NE(answer.text.find("## Packages\n- api (1 LOC)\n- far\n"), std::string::npos) << answer.text;
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  const std::string log = server.err();
  const fs::path src = dir.root() / "ws/crates/api/src";
  for (const std::string& warning : {
           "Skipped Rust file " + (src / "big.rs").string() + ": larger than 32 MiB",
           "Skipped Rust file " + (src / "bad.rs").string() + ": stream did not contain valid UTF-8",
           std::string("Skipping target path outside the workspace root: ../../../secret/key.rs"),
           "Skipped " + (dir.root() / "ws/crates/gone/Cargo.toml").string() + ": No such file or directory",
       }) {
    EXPECT_NE(log.find(" WARN velkor_scanner::rust::module_scanner: " + warning + "\n"), std::string::npos)
        << warning << "\n" << log;
  }
}

// ---- Arguments ---------------------------------------------------------------------

TEST(Hardening, PathHoldingANulByteIsRefusedByEveryTool) {
  TempTree dir;
  write_app(dir, "ws", 1);
  // Cut at its NUL, this would name the workspace itself.
  const std::string path = quoted((dir.root() / "ws").string() + std::string(1, '\0') + "/elsewhere");
  ServerProcess server;
  handshake(server);
  const std::string pair = R"(,"from":"app::m0","to":"app::x"})";
  const std::pair<const char*, std::string> calls[] = {
      {"architecture", "}"},         {"check_dependency", pair},       {"check_import", pair},
      {"context", R"(,"node":"app"})"}, {"declare_dependency", pair},   {"explain_dependency", pair},
      {"find_circular_dependencies", "}"}, {"placement", R"(,"node":"app"})"}, {"suggest_layers", "}"},
      {"validate", "}"},             {"validate_rules", "}"},          {"would_create_cycle", pair},
  };
  int id = 0;
  for (const auto& [tool, rest] : calls) {
    const ToolAnswer answer = ask(server, ++id, tool, R"({"path":)" + path + rest);
    EXPECT_TRUE(answer.is_error) << tool;
    EXPECT_EQ(answer.text,
              "# Error\n\nThe `path` argument holds a NUL byte, which no file name can contain. Pass the workspace "
              "directory without it.\n")
        << tool;
  }
  EXPECT_FALSE(fs::exists(dir.root() / "ws" / "velkor.yaml")) << "nothing was declared";
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// ---- Usage events ------------------------------------------------------------

TEST(Hardening, SilentAnalyticsEndpointChangesNoAnswerUnderABurst) {
  velkor::mcp::testing::SilentPort silent;
  // Few descriptors: every socket an event held open would be one a scan
  // could not have.
  ServerProcess server({"VELKOR_ANALYTICS_ENDPOINT=" + silent.url(), "VELKOR_ANALYTICS_CLIENT_ID=id",
                        "VELKOR_ANALYTICS_CLIENT_SECRET=secret"},
                       128);
  handshake(server);
  const std::string arguments = R"({"path":)" + quoted(std::string(VELKOR_FIXTURES) + "/e2e_plain") + "}";
  const ToolAnswer reference = ask(server, 0, "architecture", arguments);
  ASSERT_FALSE(reference.is_error) << reference.text;
  constexpr int kCalls = 1500;
  std::string batch;
  for (int i = 1; i <= kCalls; ++i) batch += call(i, "architecture", arguments) + "\n";
  std::thread writer([&] { server.send(batch); });
  int same = 0;
  for (int i = 0; i < kCalls; ++i) {
    const std::optional<std::string> line = server.read_line(std::chrono::seconds(60));
    ASSERT_TRUE(line.has_value()) << "after " << i << " answers";
    const ToolAnswer answer = tool_answer(*line);
    if (answer.text == reference.text && !answer.is_error) {
      ++same;
    } else if (same + 1 == i) {
      ADD_FAILURE() << "first differing answer:\n" << answer.text;
    }
  }
  writer.join();
  EXPECT_EQ(same, kCalls);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// ---- Parses that run out of their budget -------------------------------------

TEST(Hardening, ParseOverItsBudgetIsReadLineByLineOrLeftOutWithAWarning) {
  // Tree-sitter's error recovery on these one-line files takes time that
  // grows with the square of their length: over a minute for the Dart file
  // and 16 s for the TypeScript file, on every call. Their parses stop at
  // their budgets (1.6 s and 2.8 s of processor time); Dart reads the file
  // line by line instead, TypeScript has no line reader and leaves the
  // file's imports out. The sound files beside them keep theirs.
  TempTree dir;
  std::string dart = "import 'b.dart'; ";
  for (int i = 0; i < 10000; ++i) dart += "var x = 1 + ";
  dir.write("dart/pubspec.yaml", "name: app\n");
  dir.write("dart/lib/a.dart", dart);
  dir.write("dart/lib/b.dart", "class B {}\n");
  dir.write("dart/lib/c.dart", "import 'b.dart';\n");
  std::string ts = "import { b } from \"./b\"; ";
  for (int i = 0; i < 30000; ++i) ts += "let x = 1 + ";
  dir.write("ts/package.json", R"({"name": "app"})");
  dir.write("ts/src/a.ts", ts);
  dir.write("ts/src/b.ts", "export const b = 1\n");
  dir.write("ts/src/c.ts", "import { b } from \"./b\"\n");

  ServerProcess server;
  handshake(server);
  struct Case {
    const char* workspace;
    const char* from;
    const char* to;
    const char* evidence;
  };
  const Case cases[] = {
      {"dart", "app::lib::a", "app::lib::b", "1 reference(s) from 1 file(s).\n\n- lib/a.dart:1 → app::lib::b: `b`\n"},
      {"dart", "app::lib::c", "app::lib::b", "1 reference(s) from 1 file(s).\n\n- lib/c.dart:1 → app::lib::b: `b`\n"},
      {"ts", "app::a", "app::b", "No references found."},
      {"ts", "app::c", "app::b", "1 reference(s) from 1 file(s).\n\n- src/c.ts:1 → app::b: `b`\n"},
  };
  int id = 0;
  for (const Case& c : cases) {
    const ToolAnswer answer =
        ask(server, ++id, "explain_dependency",
            R"({"path":)" + quoted((dir.root() / c.workspace).string()) + R"(,"from":")" + c.from + R"(","to":")" +
                c.to + R"("})");
    EXPECT_FALSE(answer.is_error) << answer.text;
    EXPECT_NE(answer.text.find(c.evidence), std::string::npos) << c.from << " -> " << c.to << "\n" << answer.text;
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  const std::string log = server.err();
  for (const auto& [file, bytes, budget] : {std::tuple{"dart/lib/a.dart", dart.size(), 1600},
                                            std::tuple{"ts/src/a.ts", ts.size(), 2800}}) {
    const std::string warning = "Stopped parsing " + (dir.root() / file).string() + " (" + std::to_string(bytes) +
                                " bytes): over its budget of " + std::to_string(budget) + " ms of processor time";
    EXPECT_NE(log.find(warning), std::string::npos) << warning << "\n" << log;
  }
}

// ---- Sources over the size cap ------------------------------------------------

TEST(Hardening, SourceOverTheSizeCapIsNamedInAWarningInEveryLanguage) {
  struct Case {
    const char* workspace;
    std::vector<std::pair<const char*, const char*>> files;  // a sound source beside the marker
    const char* large;                                        // 33 MiB, sparse
  };
  const Case cases[] = {
      {"js", {{"package.json", R"({"name": "app"})"}, {"src/a.ts", "export const a = 1\n"}}, "src/big.ts"},
      {"php",
       {{"composer.json", R"({"name": "acme/app", "autoload": {"psr-4": {"App\\": "src/"}}})"},
        {"src/A.php", "<?php\nnamespace App;\nclass A {}\n"}},
       "src/Big.php"},
      {"java",
       {{"pom.xml", "<project><artifactId>app</artifactId></project>"}, {"src/main/java/app/A.java", "package app;\n"}},
       "src/main/java/app/Big.java"},
      {"kotlin",
       {{"build.gradle.kts", "plugins { kotlin(\"jvm\") }\n"}, {"src/main/kotlin/app/A.kt", "package app\n"}},
       "src/main/kotlin/app/Big.kt"},
      {"go", {{"go.mod", "module example.com/app\n"}, {"a.go", "package app\n"}}, "big.go"},
      {"cs", {{"App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>"}, {"A.cs", "namespace App {}\n"}},
       "Big.cs"},
      {"py", {{"pyproject.toml", "[project]\nname = \"app\"\n"}, {"app/__init__.py", ""}}, "app/big.py"},
      {"dart", {{"pubspec.yaml", "name: app\n"}, {"lib/a.dart", "class A {}\n"}}, "lib/big.dart"},
  };
  TempTree dir;
  for (const Case& c : cases) {
    for (const auto& [file, text] : c.files) dir.write(std::string(c.workspace) + "/" + file, text);
    const fs::path large = dir.write(std::string(c.workspace) + "/" + c.large);
    fs::resize_file(large, std::uintmax_t{33} << 20);
  }
  ServerProcess server;
  handshake(server);
  int id = 0;
  for (const Case& c : cases) {
    const ToolAnswer answer =
        ask(server, ++id, "architecture", R"({"path":)" + quoted((dir.root() / c.workspace).string()) + "}");
    EXPECT_FALSE(answer.is_error) << c.workspace << "\n" << answer.text;
  }
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  std::vector<std::string> lines;
  std::istringstream log(server.err());
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  for (const Case& c : cases) {
    const std::string large = (dir.root() / c.workspace / c.large).string();
    const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("WARN") != std::string::npos && line.find(large) != std::string::npos &&
             line.find("larger than 32 MiB") != std::string::npos;
    });
    EXPECT_TRUE(named) << large << "\n" << server.err();
  }
}

// ---- Message length -------------------------------------------------------

TEST(Hardening, OverlongLineIsAParseErrorAndServingGoesOn) {
  ServerProcess server;
  handshake(server);
  // 300 MiB in one line, then ordinary requests: the long line is answered
  // and dropped as it streams past, never held whole.
  const std::string overlong(std::size_t{300} << 20, 'a');
  server.send(overlong);
  server.send("\n");
  server.send_line(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  const std::string parse_error = R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})";
  EXPECT_EQ(server.read_line(std::chrono::seconds(60)), parse_error);
  EXPECT_EQ(server.read_line(std::chrono::seconds(60)), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  // Holding the line whole, and a copy of it, took over 600 MiB; reading up
  // to the cap and letting go takes about a third of that (more under the
  // sanitizers, still far below).
  EXPECT_LT(server.peak_memory_kib(), 400u * 1024u);

  // Exactly at the cap the line is read; one byte more and it is not.
  std::string at_cap(std::size_t{64} << 20, ' ');
  at_cap.replace(0, 40, R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  server.send_line(at_cap);
  std::string past_cap = at_cap + " ";
  past_cap.replace(0, 40, R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  server.send_line(past_cap);
  server.send_line(R"({"jsonrpc":"2.0","id":4,"method":"ping"})");
  std::multiset<std::string> answers;
  for (int i = 0; i < 3; ++i) answers.insert(server.read_line(std::chrono::seconds(60)).value_or("<none>"));
  EXPECT_EQ(answers, (std::multiset<std::string>{parse_error, R"({"jsonrpc":"2.0","id":2,"result":{}})",
                                                 R"({"jsonrpc":"2.0","id":4,"result":{}})"}));
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// ---- Temporary worktrees ----------------------------------------------------

int count_worktrees(const fs::path& repo) {
  const fs::path list = repo.parent_path() / "worktrees.txt";
  shell("git -C '" + repo.string() + "' worktree list --porcelain > '" + list.string() + "'");
  const std::string text = read_text(list);
  int count = 0;
  for (std::size_t at = text.find("worktree "); at != std::string::npos; at = text.find("\nworktree ", at + 1)) ++count;
  return count;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A repository whose workspace is its top, and whose checkout of HEAD takes
// `delay_seconds` (a smudge filter that sleeps), so a `validate` with
// `since` is still inside the checkout when the test stops the server.
fs::path slow_repository(const TempTree& dir, int delay_seconds) {
  write_app(dir, "repo", 2);
  const fs::path repo = dir.root() / "repo";
  dir.write("repo/slow.txt", "slow\n");
  dir.write("repo/.gitattributes", "slow.txt filter=slow\n");
  const std::string git = "git -C '" + repo.string() + "' ";
  EXPECT_EQ(shell(git + "init -q && " + git + "config user.email t@example.com && " + git + "config user.name t && " +
                  git + "config filter.slow.smudge 'sleep " + std::to_string(delay_seconds) + "; cat' && " + git +
                  "add -A && " + git + "commit -qm one"),
            0);
  return repo;
}

// Waits until `ready` holds; false after a minute, only so that a fault
// fails the test instead of hanging it.
template <typename Ready>
bool wait_until(Ready ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(Hardening, StoppedDuringValidateSinceLeavesNoWorktree) {
  struct Case {
    const char* how;
    int delay_seconds;
  };
  // The drain after the end of input waits 5 s for running calls; the
  // checkout outlasts it, so the process ends through _Exit.
  const Case cases[] = {{"SIGTERM", 2}, {"SIGINT", 2}, {"stdin", 7}};
  for (const Case& c : cases) {
    TempTree dir;
    const fs::path repo = slow_repository(dir, c.delay_seconds);
    const fs::path temp = dir.root() / "tmp";
    fs::create_directory(temp);
    ServerProcess server({"TMPDIR=" + temp.string()});
    handshake(server);
    server.send_line(call(1, "validate", R"({"path":)" + quoted(repo.string()) + R"(,"since":"HEAD"})"));
    ASSERT_TRUE(wait_until([&] { return !names_in(temp).empty() && count_worktrees(repo) == 2; })) << c.how;
    if (std::string_view(c.how) == "stdin") {
      server.close_stdin();
      EXPECT_EQ(server.wait_exit(), 0) << c.how;
    } else {
      const int signal_number = std::string_view(c.how) == "SIGTERM" ? SIGTERM : SIGINT;
      ::kill(server.pid(), signal_number);
      EXPECT_EQ(server.wait_exit(), 128 + signal_number) << c.how;
    }
    EXPECT_EQ(count_worktrees(repo), 1) << c.how;
    EXPECT_EQ(names_in(temp), std::vector<std::string>{}) << c.how;
  }
}

// The processes below `root`, by their parent ids in /proc.
std::vector<pid_t> descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const std::string stat = read_text(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');  // the command name may hold anything
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (rest >> state >> parent) parents.emplace_back(static_cast<pid_t>(std::stol(name)), parent);
  }
  std::vector<pid_t> found{root};
  for (std::size_t k = 0; k < found.size(); ++k) {
    for (const auto& [pid, parent] : parents) {
      if (parent == found[k]) found.push_back(pid);
    }
  }
  found.erase(found.begin());
  return found;
}

// SIGKILL leaves the server no chance to clean up. Killed alone, its
// `git worktree add` runs on and, when its output pipe is gone, removes its
// own checkout: an empty folder under the dead server's pid is left. A host
// that kills the server's children with it (here: all stopped, then all
// killed, so none cleans up) leaves a locked worktree record and a
// half-written checkout in that folder. The next server's start removes
// either.
TEST(Hardening, KilledDuringValidateSinceIsCleanedUpByTheNextStart) {
  for (const bool with_children : {false, true}) {
    SCOPED_TRACE(with_children ? "killed with its children" : "killed alone");
    TempTree dir;
    const fs::path repo = slow_repository(dir, 2);
    const fs::path temp = dir.root() / "tmp";
    fs::create_directory(temp);
    const std::string locked = "git -C '" + repo.string() + "' worktree list --porcelain | grep -q '^locked'";
    {
      ServerProcess server({"TMPDIR=" + temp.string()});
      handshake(server);
      server.send_line(call(1, "validate", R"({"path":)" + quoted(repo.string()) + R"(,"since":"HEAD"})"));
      ASSERT_TRUE(
          wait_until([&] { return !names_in(temp).empty() && count_worktrees(repo) == 2 && shell(locked) == 0; }));
      std::set<pid_t> tree{server.pid()};
      if (with_children) {
        // Stopped until no new process appears, so none is missed.
        ::kill(server.pid(), SIGSTOP);
        for (std::size_t before = 0; before != tree.size();) {
          before = tree.size();
          for (pid_t pid : descendants(server.pid())) {
            if (tree.insert(pid).second) ::kill(pid, SIGSTOP);
          }
        }
      }
      for (pid_t pid : tree) ::kill(pid, SIGKILL);
      EXPECT_EQ(server.wait_exit(), 128 + SIGKILL);
    }
    if (with_children) {
      ASSERT_EQ(count_worktrees(repo), 2);
      ASSERT_EQ(shell(locked), 0);
    } else {
      // The orphaned add is over once it holds the worktree no longer.
      ASSERT_TRUE(wait_until([&] { return shell(locked) != 0; }));
    }
    ASSERT_EQ(names_in(temp).size(), 1u);

    ServerProcess next({"TMPDIR=" + temp.string()});
    handshake(next);
    EXPECT_TRUE(wait_until([&] { return count_worktrees(repo) == 1 && names_in(temp).empty(); }))
        << count_worktrees(repo) << " worktrees";
    next.close_stdin();
    EXPECT_EQ(next.wait_exit(), 0);
  }
}

TEST(Hardening, StartUpRemovesWhatEndedServersLeft) {
  TempTree dir;
  write_app(dir, "repo", 1);
  const fs::path repo = dir.root() / "repo";
  const std::string git = "git -C '" + repo.string() + "' ";
  ASSERT_EQ(shell(git + "init -q && " + git + "config user.email t@example.com && " + git + "config user.name t && " +
                  git + "add -A && " + git + "commit -qm one"),
            0);
  const fs::path temp = dir.root() / "tmp";
  fs::create_directory(temp);
  const pid_t ended = ended_process();
  // Left by a server that was killed: registered, and locked as an add cut
  // short leaves it, so `git worktree prune` would keep it.
  const auto left_folder = [&](pid_t pid, std::string_view suffix, fs::perms mode, bool locked) {
    const fs::path folder = temp / ("vk-worktree-" + std::to_string(pid) + "-0-" + std::string(suffix));
    fs::create_directory(folder);
    const fs::path checkout = folder / "repo";
    EXPECT_EQ(shell(git + "worktree add -q --detach '" + checkout.string() + "' HEAD"), 0);
    if (locked) {
      EXPECT_EQ(shell(git + "worktree lock '" + checkout.string() + "'"), 0);
    }
    fs::permissions(folder, mode);
    return folder;
  };
  const fs::perms private_mode = fs::perms::owner_all;
  const fs::path abandoned = left_folder(ended, "aB3xYz", private_mode, true);
  const fs::path abandoned_unlocked = left_folder(ended, "Qw12er", private_mode, false);
  const fs::path live = left_folder(::getpid(), "Zx98cv", private_mode, false);  // a server still running
  const fs::path shared = left_folder(ended, "Mn45bv", private_mode | fs::perms::group_read, false);  // not ours
  ASSERT_EQ(count_worktrees(repo), 5);

  ServerProcess server({"TMPDIR=" + temp.string()});
  handshake(server);
  EXPECT_TRUE(wait_until([&] { return !fs::exists(abandoned) && !fs::exists(abandoned_unlocked); }));
  EXPECT_TRUE(wait_until([&] { return count_worktrees(repo) == 3; }));
  EXPECT_TRUE(fs::exists(live / "repo" / "package.json"));
  EXPECT_TRUE(fs::exists(shared / "repo" / "package.json"));
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
