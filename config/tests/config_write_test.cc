/*
 * Checks that saving replaces a configuration file whole or not at all, and that updates do not
 * lose one another's changes. Most tests save into a fresh TempDir, then read the result back
 * through the loader or compare bytes, and several list the directory to see that no temporary
 * remains. The update tests run load, edit and save as one step from many threads and processes at
 * once. Some tests change process-wide state or fork, so their order of restoring, joining and
 * waiting matters.
 */
#include "config/config_write.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "config/config_load.h"
#include "config/tests/temp_dir.h"
#include "platform/testing/open_file_probe.h"

namespace velkor::config {
namespace {

using testing::read_file;
using testing::TempDir;

// Mixes present and absent optionals, a negative number, a quoted-style key with "::" and empty
// lists, so a writer that drops or confuses one fails the round trip. The "go" workspace holds
// nothing, yet its entry must survive in every format.
ConfigFile sample() {
  ConfigFile c;
  c.layers = {Layer{"core", "the base", {{"core"}, {"apps", "web"}}}};
  c.rules = {DependencyRule{{"ui", std::nullopt}, {std::nullopt, ModulePath{"core", "api"}}, std::nullopt}};
  c.layout = EditorLayout{{{"b", NodeLayout{1, -2, 30, std::nullopt}}, {"a::x", NodeLayout{0, 0, {}, 4}}}};
  c.ignore_paths = {"target"};
  ViewConfig v;
  v.depth = 3;
  v.min_loc = 10;
  v.dependency_config = {true, false, true, false};
  v.expanded_nodes = std::vector<ModulePath>{{"core"}};
  c.views = {SavedView{"All", v}};
  c.dependencies = {DeclaredDependency{{"web"}, {"billing", "api"}, "events", "nightly"}};
  c.workspaces["rust"].layers = {Layer{"r", std::nullopt, {}}};
  c.workspaces["go"] = WorkspaceConfig{};
  return c;
}

// Every file name in the directory, to see that no temporary is left behind.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Directory iteration has no set order, so the names are sorted before tests compare whole
  // lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveConfigFile, WritesTheFormatOfTheExtensionAndReadsBackEqual) {
  for (const char* name : {"velkor.yaml", "velkor.yml", "velkor.json", "velkor.toml"}) {
    TempDir dir;
    // The old text is not a configuration; saving must replace it without needing to load it
    // first.
    const std::filesystem::path path = dir.write(name, "old text");
    ASSERT_TRUE(save_config_file(sample(), path).ok()) << name;
    auto loaded = load_config_file(path);
    ASSERT_TRUE(loaded.ok()) << name << ": " << loaded.error().display() << "\n" << read_file(path);
    EXPECT_EQ(loaded.value(), sample()) << name;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
  }
  TempDir dir;
  const std::filesystem::path json = dir.write("velkor.json", "");
  ASSERT_TRUE(save_config_file(ConfigFile{}, json).ok());
  EXPECT_EQ(read_file(json), "{}");
}

TEST(SaveConfigFile, UnknownExtensionWritesNothing) {
  TempDir dir;
  // The refusal must come before the file is touched, which the unchanged "keep" shows.
  const std::filesystem::path upper = dir.write("velkor.YAML", "keep");
  EXPECT_EQ(save_config_file(sample(), upper).error(), "Unknown config format: 'YAML'. Use .yaml, .json or .toml");
  EXPECT_EQ(read_file(upper), "keep");
  EXPECT_EQ(save_config_file(sample(), dir.path() / "velkor").error(),
            "Unknown config format: 'none'. Use .yaml, .json or .toml");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"velkor.YAML"});
}

TEST(SaveConfigFile, RefusesLinksAndFilesThatAreNotRegular) {
  TempDir outside;
  const std::filesystem::path victim = outside.write("precious.json", "{\"precious\": true}");
  TempDir dir;
  const std::filesystem::path link = dir.path() / "velkor.json";
  // Two wrong outcomes are ruled out below: writing through the link into the outside file, and
  // replacing the link itself with a regular file.
  std::filesystem::create_symlink(victim, link);
  EXPECT_EQ(save_config_file(sample(), link).error(),
            "Refusing to write the configuration through a symbolic link: " + link.string());
  EXPECT_EQ(read_file(victim), "{\"precious\": true}");
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  TempDir special;
  const std::filesystem::path fifo = special.path() / "velkor.json";
  // Only the FIFO's own name may remain afterwards, so the refusal leaves no temporary beside it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(save_config_file(sample(), fifo).error(),
            "Refusing to write the configuration: " + fifo.string() + " is not a regular file");
  EXPECT_EQ(names_in(special.path()), std::vector<std::string>{"velkor.json"});
}

TEST(SaveConfigFile, KeepsThePermissionsOfTheFileItReplaces) {
  TempDir dir;
  const std::filesystem::path path = dir.write("velkor.json", "{}");
  // The mode is set with chmod because the umask could alter one given at creation. A replacement
  // file starts with a mode of its own, so the old one has to be carried over.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(save_config_file(sample(), path).ok());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits and keeps the permission bits with setuid, setgid and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The file-size limit makes the write of the new text fail after its first
// bytes, as a full disk would.
TEST(SaveConfigFile, AWriteThatFailsHalfwayLeavesTheOriginalIntact) {
  TempDir dir;
  const std::string original = "{\"ignore_paths\": [\"the original, which must survive\"]}";
  const std::filesystem::path path = dir.write("velkor.json", original);

  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with EFBIG, which the save can report.
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
  struct rlimit small = old_limit;
  // The sample's JSON is longer than 64 bytes, so the write stops partway. Only the soft limit is
  // lowered, which lets the process raise it again without privileges.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  // The result is kept and checked only after the limit and signal action are restored: a failing
  // ASSERT returns at once and would leave both in force for later tests.
  Status<> result = save_config_file(sample(), path);

  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), std::strerror(EFBIG));
  EXPECT_EQ(read_file(path), original);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"velkor.json"});
}

// A child that another thread starts while the new text is written must not
// inherit the temporary file.
TEST(SaveConfigFile, TheTemporaryFileIsCloseOnExec) {
  TempDir dir;
  const std::filesystem::path path = dir.write("velkor.json", "{}");
  // The probe looks for open files whose path contains this text, the start of the temporary's
  // name: a dot, the target's name, then process id and number.
  const velkor::testing::OpenFiles open =
      velkor::testing::open_files_written_by("/.velkor.json.", [&] { (void)save_config_file(sample(), path); });
  // Without this count the next check would also pass when nothing was found, as 0 equals 0.
  EXPECT_EQ(open.found, 1);
  EXPECT_EQ(open.close_on_exec, open.found);
}

// An existing directory gets velkor.yaml inside it; another path is taken as the file itself.
// There the format argument decides, not the extension, so custom.txt is written as JSON.
TEST(WriteConfigInDir, NewFileInADirectoryOrTheTargetItself) {
  TempDir dir;
  auto yaml = write_config_in_dir(sample(), dir.path(), ConfigFormat::Yaml);
  ASSERT_TRUE(yaml.ok()) << yaml.error();
  EXPECT_EQ(yaml.value(), dir.path() / "velkor.yaml");
  EXPECT_EQ(load_config_file(yaml.value()).value(), sample());

  const std::filesystem::path target = dir.path() / "custom.txt";
  auto json = write_config_in_dir(ConfigFile{}, target, ConfigFormat::Json);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(json.value(), target);
  EXPECT_EQ(read_file(target), "{}");

  // A missing parent directory is reported with the system's words, not created.
  auto missing = write_config_in_dir(ConfigFile{}, dir.path() / "no-such-dir" / "velkor.json", ConfigFormat::Json);
  EXPECT_EQ(missing.error(), std::strerror(ENOENT));

  // The default file needs an existing directory: the call fails first and succeeds once "sub" is
  // there.
  auto created = create_default_config_file(dir.path() / "sub");
  EXPECT_FALSE(created.ok());
  std::filesystem::create_directory(dir.path() / "sub");
  created = create_default_config_file(dir.path() / "sub");
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(load_config_file(created.value()).value(), ConfigFile{});
}

// An update reads the file, edits the value and writes it back. If two writers both read a file
// with no dependencies, the later save would drop the earlier one's entry, so the whole sequence
// must exclude others. Eight writers must therefore leave eight entries.
TEST(UpdateWorkspaceConfig, ConcurrentUpdatesAllLand) {
  TempDir dir;
  dir.write("velkor.json", "{\"ignore_paths\": [\"kept\"]}");
  constexpr int kWriters = 8;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // The index is captured by value because the loop changes it while threads run; dir is
    // captured by reference and outlives them through the joins below.
    writers.emplace_back([&dir, i] {
      auto r = update_workspace_config(dir.path(), [i](ConfigFile& c) -> Status<> {
        std::string from = "m";
        from += std::to_string(i);
        c.dependencies.push_back(DeclaredDependency{{from}, {"n"}, {}, {}});
        return Ok();
      });
      EXPECT_TRUE(r.ok());
    });
  }
  for (std::thread& t : writers) t.join();
  ConfigFile after = load_config_file(dir.path() / "velkor.json").value();
  EXPECT_EQ(after.ignore_paths, std::vector<std::string>{"kept"});
  EXPECT_EQ(after.dependencies.size(), static_cast<std::size_t>(kWriters));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"velkor.json"});
}

// A lock held only within one process would pass the thread test but fail here. Four processes
// with five updates each must leave 20 dependencies.
TEST(UpdateWorkspaceConfig, UpdatesFromSeveralProcessesAllLand) {
  TempDir dir;
  dir.write("velkor.yaml", "");
  constexpr int kProcesses = 4;
  constexpr int kUpdates = 5;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it neither destroys its copy of dir nor goes on to run
    // the remaining tests. Its exit status carries the result, since a failure recorded in the
    // child would not reach the parent.
    if (pid == 0) {
      bool all_ok = true;
      for (int u = 0; u < kUpdates; ++u) {
        auto r = update_workspace_config(dir.path(), [&](ConfigFile& c) -> Status<> {
          std::string from = "p";
          // Names do not repeat across processes: process 2 at update 3 adds p13.
          from += std::to_string(p * kUpdates + u);
          c.dependencies.push_back(DeclaredDependency{{from}, {"n"}, {}, {}});
          return Ok();
        });
        all_ok = all_ok && r.ok();
      }
      ::_exit(all_ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(load_config_file(dir.path() / "velkor.yaml").value().dependencies.size(),
            static_cast<std::size_t>(kProcesses * kUpdates));
}

TEST(UpdateWorkspaceConfig, CreatesYamlOrRefusesABrokenFile) {
  TempDir empty;
  // With no file present the edit starts from an empty configuration and the result is saved as
  // YAML.
  auto created = update_workspace_config(empty.path(), [](ConfigFile& c) -> Status<> {
    c.ignore_paths = {"x"};
    return Ok();
  });
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created.value(), empty.path() / "velkor.yaml");
  EXPECT_EQ(load_config_file(created.value()).value().ignore_paths, std::vector<std::string>{"x"});

  TempDir broken;
  const std::filesystem::path path = broken.write("velkor.json", "{\"layers\": 3}");
  auto r = update_workspace_config(broken.path(), [](ConfigFile&) -> Status<> { return Ok(); });
  // The column counts the bytes read up to and including the 3, which is the twelfth. The edit
  // would succeed, but a file that cannot be loaded must not be overwritten with a default.
  EXPECT_EQ(r.error(), "Failed to load configuration: invalid type: integer `3`, expected a sequence at line 1 column 12");
  EXPECT_EQ(read_file(path), "{\"layers\": 3}");

  // An error returned by the edit comes back unchanged, without the loading prefix.
  auto refused = update_workspace_config(empty.path(), [](ConfigFile&) -> Status<> { return Err("no"); });
  EXPECT_EQ(refused.error(), "no");
}

// The pid of a process that has ended.
pid_t ended_process() {
  // Waiting for the child matters: until it is reaped, its pid still belongs to a process and
  // would look alive.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(SaveConfigFile, RemovesTemporariesThatEndedWritersLeft) {
  TempDir dir;
  const std::string dead = std::to_string(ended_process());
  // The parent stands for another running process, whose temporary may still be in use.
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  // Saving velkor.json also clears leftovers of the other three candidate names, whatever their
  // number.
  const std::vector<std::string> gone = {".velkor.json." + dead + ".0.tmp", ".velkor.yaml." + dead + ".17.tmp",
                                         ".velkor.toml." + dead + ".3.tmp", ".velkor.yml." + dead + ".1.tmp"};
  const std::vector<std::string> kept = {
      ".velkor.json." + alive + ".0.tmp",  // a writer still at work
      ".velkor.json." + self + ".9.tmp",   // one of ours
      ".velkor.json." + dead + ".tmp",     // not our name
      ".other.json." + dead + ".0.tmp", ".velkor.json." + dead + ".0.tmp.bak", "velkor.json." + dead + ".0.tmp"};
  for (const std::string& name : gone) dir.write(name, "half");
  for (const std::string& name : kept) dir.write(name, "half");
  // A directory is left alone even when its name matches and its process has ended.
  std::filesystem::create_directory(dir.path() / (".velkor.json." + dead + ".5.tmp"));

  ASSERT_TRUE(save_config_file(ConfigFile{}, dir.path() / "velkor.json").ok());
  for (const std::string& name : gone) EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / (".velkor.json." + dead + ".5.tmp")));
}

}  // namespace
}  // namespace velkor::config
