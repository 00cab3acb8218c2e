/*
 * Runs the preflight operations on fixture workspaces and compares mostly whole Markdown answers,
 * so a change of wording in a renderer shows up here. The checks that only read use the fixtures
 * in place: `rules_layers` has layers and rules, `rules_no_config` has no configuration file.
 * run_declare_dependency writes to the workspace, so its tests work on a WorkspaceCopy and read
 * the result back through the configuration loader.
 */
#include "operations/preflight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/config_load.h"

namespace velkor::operations {
namespace {

// The records these operations hand back.
using namespace velkor::validation;

namespace fs = std::filesystem;

fs::path fixture(const char* name) { return fs::path(VELKOR_FIXTURES) / name; }

WorkspaceQuery query(const fs::path& path) { return WorkspaceQuery{path, std::nullopt, std::nullopt}; }

// Binary mode keeps the bytes as they are, so two reads can prove that a file was not rewritten. A
// file that cannot be opened reads as empty text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A private copy of a fixture workspace, removed at the end of the test.
class WorkspaceCopy {
 public:
  // Must be called while a test is running, since current_test_info() is null outside one.
  explicit WorkspaceCopy(const char* name) {
    // The process id separates test processes running side by side, and the counter separates two
    // copies made within one process.
    static std::atomic<int> counter{0};
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("velkor-rules-" + std::to_string(::getpid()) + "-" + test->name() + "-" + std::to_string(counter++));
    // A directory left by an earlier process with the same id has to go first: without an
    // overwrite option, fs::copy throws on files that already exist.
    fs::remove_all(dir_);
    fs::copy(fixture(name), dir_, fs::copy_options::recursive);
  }
  ~WorkspaceCopy() {
    std::error_code ec;
    // The error_code overload does not report a failed removal by throwing, which would end the
    // program if it left a destructor.
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// rules_layers: web (layer ui) imports core::service and db::repo; core
// (domain) imports db::repo; db (data) imports core::service back. The
// rules allow ui -> domain and domain -> data.

TEST(RunCheckImport, DeniedByRuleWithoutLoop) {
  // The fixture already has this import, and it is denied all the same: the verdict judges the
  // edge, whether or not it exists. Nothing leads from db::repo back to web, so the rule alone
  // denies it, and the answer still carries the favourable cycle part below the rule part.
  auto verdict = run_check_import(query(fixture("rules_layers")), "web::main", "db::repo");
  ASSERT_TRUE(verdict.ok()) << verdict.error();
  EXPECT_FALSE(verdict->allowed);
  ASSERT_TRUE(verdict->rule_verdict);
  EXPECT_FALSE(verdict->cycle.closes_loop);
  EXPECT_EQ(
      "# DENIED — do not add this import: web::main → db::repo\n\n"
      "## Denied: web::main → db::repo\n\n"
      "`web::main` is in layer `ui`; `db::repo` is in layer `data`. No rule permits ui → data. "
      "Allowed targets from `web::main`: domain (ui → domain).\n\n"
      "## No cycle: web::main → db::repo is safe to add\n\n"
      "`web::main` is not reachable from `db::repo`, so this dependency would not close a loop.\n",
      verdict->text);
}

TEST(RunCheckImport, AllowedFromASourceFilePath) {
  auto verdict = run_check_import(query(fixture("rules_layers")), "apps/web/src/main.ts", "core::service");
  ASSERT_TRUE(verdict.ok()) << verdict.error();
  EXPECT_TRUE(verdict->allowed);
  // The path is resolved before the checks run, so the rule and cycle parts speak of the module.
  // The rule's description follows it in quotes.
  EXPECT_EQ("web::main", verdict->from);
  EXPECT_EQ(
      "# ALLOWED: web::main → core::service\n\n"
      "## Allowed: web::main → core::service\n\n"
      "Allowed by rule ui → domain (\"screens call services\").\n\n"
      "## No cycle: web::main → core::service is safe to add\n\n"
      "`web::main` is not reachable from `core::service`, so this dependency would not close a loop.\n",
      verdict->text);
}

TEST(RunCheckImport, RuleAllowsButTheLoopDenies) {
  // Both parts must agree before an import is allowed: domain → data passes the rules, but
  // db::repo imports core::service back. As the edge is already in the graph, the heading says
  // "Already in a cycle" rather than "Would create a cycle".
  auto verdict = run_check_import(query(fixture("rules_layers")), "core::service", "db::repo");
  ASSERT_TRUE(verdict.ok()) << verdict.error();
  EXPECT_FALSE(verdict->allowed);
  EXPECT_TRUE(verdict->rule_verdict->allowed);
  EXPECT_EQ(
      "# DENIED — do not add this import: core::service → db::repo\n\n"
      "## Allowed: core::service → db::repo\n\n"
      "Allowed by rule domain → data.\n\n"
      "## Already in a cycle: core::service → db::repo\n\n"
      "This dependency exists already and lies on the loop:\n"
      "core::service → db::repo → core::service\n",
      verdict->text);
}

TEST(RunCheckImport, WithoutConfiguration) {
  // kNoRulesNote has no line break of its own, so one is added here and the next section starts
  // with another.
  const std::string note = std::string(kNoRulesNote) + "\n";
  auto allowed = run_check_import(query(fixture("rules_no_config")), "web::main", "core::engine");
  ASSERT_TRUE(allowed.ok()) << allowed.error();
  EXPECT_TRUE(allowed->allowed);
  // The missing rule verdict tells "no rules" apart from "a rule allows it"; `allowed` then rests
  // on the cycle check alone.
  EXPECT_FALSE(allowed->rule_verdict);
  EXPECT_EQ("# ALLOWED (no dependency rules configured; cycle check only): web::main → core::engine\n\n" + note +
                "\n## No cycle: web::main → core::engine is safe to add\n\n"
                "`web::main` is not reachable from `core::engine`, so this dependency would not close a loop.\n",
            allowed->text);

  // The reverse of the import above. web::main already reaches core::engine, so the new edge would
  // close the loop. The headline of a denial leaves out the remark about missing rules, but the
  // note still follows it.
  auto loop = run_check_import(query(fixture("rules_no_config")), "core::engine", "web::main");
  ASSERT_TRUE(loop.ok()) << loop.error();
  EXPECT_EQ("# DENIED — do not add this import: core::engine → web::main\n\n" + note +
                "\n## Would create a cycle: core::engine → web::main\n\n"
                "Adding this edge closes the loop:\ncore::engine → web::main → core::engine\n",
            loop->text);
}

TEST(RunCheckImport, Endpoints) {
  // A name that exists nowhere is not an error.
  auto ghost = run_check_import(query(fixture("rules_layers")), "ghost::x", "core");
  ASSERT_TRUE(ghost.ok()) << ghost.error();
  // No module in the graph leads to ghost::x, so no loop can be the reason; the denial comes from
  // the rules.
  EXPECT_FALSE(ghost->allowed);

  // A file path no block has is; `from` is reported first.
  auto missing = run_check_import(query(fixture("rules_layers")), "apps/web/nope.ts", "also/missing.ts");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(
      "`apps/web/nope.ts` looks like a file path, but no scanned building block has that path. Pass a path "
      "relative to the workspace root, or a `pkg::module` name.",
      missing.error().display());
}

TEST(RunCheckDependency, LayerNamesAndPaths) {
  // A layer name is replaced by its first workspace path, so `ui` is judged as `web` and `data` as
  // `db`. The heading keeps the words as typed, while the explanation shows the resolved paths.
  auto verdict = run_check_dependency(fixture("rules_layers"), "ui", "data");
  ASSERT_TRUE(verdict.ok()) << verdict.error();
  EXPECT_FALSE(verdict->value.allowed);
  EXPECT_EQ(
      "## Denied: ui → data\n\n`web` is in layer `ui`; `db` is in layer `data`. No rule permits ui → data. "
      "Allowed targets from `web`: domain (ui → domain).\n",
      verdict->text);

  // Spaces around a name are ignored when it is resolved but kept in the heading, hence the two
  // spaces after the arrow. web::x need not exist: its layer follows from the prefix `web`, and no
  // scan looks for the module.
  auto by_path = run_check_dependency(fixture("rules_layers"), "web::x", " core ");
  ASSERT_TRUE(by_path.ok()) << by_path.error();
  EXPECT_TRUE(by_path->value.allowed);
  EXPECT_EQ("## Allowed: web::x →  core \n\nAllowed by rule ui → domain (\"screens call services\").\n",
            by_path->text);
}

TEST(RunCheckDependency, Errors) {
  struct Case {
    const char* from;
    const char* to;
    const char* want;
  };
  // `hollow` is a configured layer without paths, so there is no first path to stand for it. "::"
  // splits into empty parts only, and so does " :: " once trimmed, though the message quotes it
  // untrimmed. The last row has a good `from`, which shows that `to` is checked too.
  const Case cases[] = {
      {"hollow", "ui", "Layer `hollow` has no workspace paths, so it cannot be resolved."},
      {"::", "ui", "`::` is not a valid workspace path (expected something like `apps::web`)."},
      {"ui", " :: ", "` :: ` is not a valid workspace path (expected something like `apps::web`)."},
  };
  for (const Case& c : cases) {
    auto verdict = run_check_dependency(fixture("rules_layers"), c.from, c.to);
    ASSERT_FALSE(verdict.ok()) << c.from;
    EXPECT_EQ(c.want, verdict.error().display());
  }
  // A configuration that cannot be loaded is reported as ConfigLoad, so callers can tell it from a
  // bad endpoint.
  auto broken = run_check_dependency(fixture("workspace_bad_config"), "a", "b");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(WorkspaceLoadError::Kind::ConfigLoad, broken.error().kind());
}

TEST(RunCheckDependency, NoConfigurationNeedsNoScan) {
  // An empty directory: there is nothing to scan, and nothing is.
  const fs::path dir = fs::temp_directory_path() / ("velkor-rules-empty-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto verdict = run_check_dependency(dir, "a", "b");
  // The directory is removed before the first ASSERT, because a failing ASSERT returns from the
  // test and would leave it behind.
  fs::remove_all(dir);
  ASSERT_TRUE(verdict.ok()) << verdict.error();
  EXPECT_EQ("## Allowed: a → b\n\nNo rules configured — all dependencies are permitted.\n\n" +
                std::string(kNoRulesNote) + "\n",
            verdict->text);
}

TEST(RunPlacement, LayerNameStandsForItsFirstPath) {
  // `domain` is looked up through its path `core`, yet the heading keeps the layer name. Each
  // entry names the other layer and the rule that permits the dependency.
  auto placement = run_placement(fixture("rules_layers"), "domain");
  ASSERT_TRUE(placement.ok()) << placement.error();
  EXPECT_EQ(
      "## Placement: domain\n\n- Layer: domain\n- May depend on:\n  - data (domain → data)\n"
      "- May be depended on by:\n  - ui (ui → domain)\n",
      placement->text);
  // A layer without paths fails here as it does in run_check_dependency.
  auto hollow = run_placement(fixture("rules_layers"), "hollow");
  ASSERT_FALSE(hollow.ok());
}

TEST(RunWouldCreateCycle, ModulePathsAsWritten) {
  // The loop is printed from `from` round to itself, so the same loop that starts at core::service
  // in the run_check_import test starts at db::repo here.
  auto loop = run_would_create_cycle(query(fixture("rules_layers")), "db::repo", "core::service");
  ASSERT_TRUE(loop.ok()) << loop.error();
  EXPECT_EQ(
      "## Already in a cycle: db::repo → core::service\n\nThis dependency exists already and lies on the loop:\n"
      "db::repo → core::service → db::repo\n",
      loop->text);
  // A file path is not resolved here: it names no module, so nothing closes.
  auto file = run_would_create_cycle(query(fixture("rules_layers")), "packages/db/src/repo.ts", "core::service");
  ASSERT_TRUE(file.ok()) << file.error();
  // The answer is a plain "no loop", not an error, so a caller holding a file path has to resolve
  // it first; run_check_import does that itself.
  EXPECT_FALSE(file->value.closes_loop);
}

TEST(RunExplainDependency, EvidenceWithFileAndLine) {
  // A package name also covers the modules below it, so the edge web → db gathers the import made
  // by web::main. The three references are the manifest's `db` plus `Pool` and `Repo`; the
  // manifest entry has no location and does not count as a file.
  auto web = run_explain_dependency(query(fixture("rules_layers")), "web", "db");
  ASSERT_TRUE(web.ok()) << web.error();
  EXPECT_EQ(
      "# Dependency evidence: web → db\n\n3 reference(s) from 1 file(s).\n\n"
      "- web → db: `db`\n"  // the manifest's dependency, without a location
      "- apps/web/src/main.ts:2 → db::repo: `Pool`, `Repo`\n"
      "  `import { Pool, Repo } from 'db/repo'`\n",
      web->text);

  // A statement over three lines is shown on one.
  auto db = run_explain_dependency(query(fixture("rules_layers")), "packages/db/src/repo.ts", "core");
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(
      "# Dependency evidence: db::repo → core\n\n1 reference(s) from 1 file(s).\n\n"
      "- packages/db/src/repo.ts:1 → core::service: `checkout`\n"
      "  `import { checkout, } from 'core/service'`\n",
      db->text);
}

TEST(RunBlockContext, ResolvesTheNodeAndProvesItExists) {
  auto context = run_block_context(query(fixture("rules_layers")), "packages/core/src/service.ts");
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_EQ("core::service", context->node);
  EXPECT_EQ(std::optional<std::string>("domain"), context->layer);
  EXPECT_TRUE(context->in_cycle);
  // Each entry pairs the layer that may be used with the rule that permits it.
  EXPECT_EQ((std::vector<PlacementEntry>{{"data", "domain → data"}}), context->may_depend_on);
  // Both modules import core::service, so a change there can reach them. They are looked up one by
  // one because the list may hold further entries, and its order is not part of this check.
  for (const char* dependent : {"db::repo", "web::main"}) {
    EXPECT_NE(context->blast_radius.end(),
              std::find(context->blast_radius.begin(), context->blast_radius.end(), dependent))
        << dependent;
  }

  // Here an unknown module name is an error, unlike in run_check_import, which still gives a
  // verdict. The message lists the scanned packages as a hint for the next try.
  auto missing = run_block_context(query(fixture("rules_layers")), "core::nothing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(
      "No building block named `core::nothing`. Pass a `pkg::module` name or a file path relative to the "
      "workspace root. Packages: core, db, web",
      missing.error().display());

  // run_context renders it for the direction asked for.
  for (ContextDirection direction : {ContextDirection::Both, ContextDirection::Incoming, ContextDirection::Outgoing}) {
    // This proves that the direction reaches the renderer; the wording itself is not checked here.
    auto answer = run_context(query(fixture("rules_layers")), "core::service", direction);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(render_block_context(answer->value, direction), answer->text);
  }
}

TEST(RunDeclareDependency, CreatesThenRecognisesThenAppends) {
  WorkspaceCopy ws("rules_no_config");
  const std::optional<std::string> events("events");
  auto first = run_declare_dependency(query(ws.dir()), "web", "core::engine", events, std::string("async"));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->written);
  // The workspace starts without a configuration file, so the first declaration creates this one
  // in its root.
  EXPECT_EQ(ws.dir() / "velkor.yaml", first->config_path);
  EXPECT_EQ(
      "# Dependency declared\n\n`web` → `core::engine` via events, saved in `velkor.yaml`. The graph, cycles, "
      "rules, `context` and `architecture` now include it; run `validate` to see whether it breaks a rule or "
      "closes a cycle.\n",
      first->text);
  // Kept so that the second call can be shown to leave the file byte for byte as it was.
  const std::string written = read_file(first->config_path);

  // Same from, to and via, another description: already there.
  auto again = run_declare_dependency(query(ws.dir()), "web", "core::engine", events, std::string("other"));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(again->written);
  EXPECT_EQ("# Already declared\n\n`web` → `core::engine` via events is already in `velkor.yaml`.\n", again->text);
  EXPECT_EQ(written, read_file(first->config_path));

  // Another channel is another declaration.
  auto other = run_declare_dependency(query(ws.dir()), "apps/web/src/main.ts", "core::engine", std::nullopt,
                                      std::nullopt);
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_TRUE(other->written);
  EXPECT_EQ(0u, other->text.find("# Dependency declared\n\n`web::main` → `core::engine`, saved in"));

  // Reading back through the loader shows that the written file parses. The inner optional is
  // empty when there is no configuration file, so it is checked before it is used.
  auto config = config::load_workspace_config(ws.dir());
  ASSERT_TRUE(config.ok() && config.value());
  ASSERT_EQ(2u, config.value()->dependencies.size());
  EXPECT_EQ((ModulePath{"web"}), config.value()->dependencies[0].from);
  // Still "async": the repeated call with "other" neither added an entry nor changed the
  // description. New entries go to the end, so the first declaration stays at index 0.
  EXPECT_EQ(std::optional<std::string>("async"), config.value()->dependencies[0].description);
  EXPECT_EQ((ModulePath{"web", "main"}), config.value()->dependencies[1].from);
}

TEST(RunDeclareDependency, KeepsTheFileFormat) {
  WorkspaceCopy ws("rules_layers");
  // No rule permits data → ui, and the edge would close a loop with web's import of db, yet it is
  // recorded: declaring states a fact and leaves the judgement to the checks.
  auto declared = run_declare_dependency(query(ws.dir()), "db::repo", "web::main", std::nullopt, std::nullopt);
  ASSERT_TRUE(declared.ok()) << declared.error();
  EXPECT_EQ(ws.dir() / "velkor.json", declared->config_path);
  EXPECT_FALSE(fs::exists(ws.dir() / "velkor.yaml"));
  auto config = config::load_workspace_config(ws.dir());
  ASSERT_TRUE(config.ok() && config.value());
  // Adding a dependency rewrites the file, so the layers must survive the round trip, including
  // `hollow`, which has no paths.
  EXPECT_EQ(4u, config.value()->layers.size());
  EXPECT_EQ(1u, config.value()->dependencies.size());
}

TEST(RunDeclareDependency, RefusedDeclarationWritesNothing) {
  WorkspaceCopy ws("rules_no_config");
  // Declaring needs endpoints that exist, so the unknown `ghost` is refused, and the message names
  // the argument at fault.
  auto refused = run_declare_dependency(query(ws.dir()), "ghost", "core::engine", std::nullopt, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(WorkspaceLoadError::Kind::Other, refused.error().kind());
  EXPECT_EQ(0u, refused.error().display().find("Not declared: `from`: "));
  EXPECT_FALSE(fs::exists(ws.dir() / "velkor.yaml"));
}

TEST(RunDeclareDependency, APathThatIsNoDirectoryIsNeverOverwritten) {
  WorkspaceCopy ws("rules_no_config");
  // An existing regular file stands where the workspace directory belongs, so the call must fail
  // before it writes anything.
  const fs::path file = ws.dir() / "package.json";
  const std::string before = read_file(file);
  auto result = run_declare_dependency(query(file), "web", "core::engine", std::nullopt, std::nullopt);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(before, read_file(file));
}

TEST(RunDeclareDependency, ConcurrentDeclarationsAllLand) {
  // Every call scans, rereads the file under the workspace's lock and
  // appends its own channel; none may overwrite another's.
  WorkspaceCopy ws("rules_no_config");
  constexpr int kCalls = 24;
  std::vector<std::thread> threads;
  std::atomic<int> written{0};
  // Sized up front so that each thread writes to its own slot without a lock; the assertions wait
  // until the threads are joined.
  std::vector<std::string> errors(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    threads.emplace_back([&, i] {
      // Half the calls spell the workspace differently; they share the lock.
      const fs::path path = i % 2 == 0 ? ws.dir() : ws.dir() / "apps" / "..";
      // The channel differs for each call. With the same one, later calls would find the
      // declaration already there and `written` would stay below 24.
      auto result = run_declare_dependency(query(path), "web", "core::engine", "channel-" + std::to_string(i),
                                           std::nullopt);
      if (!result.ok()) {
        errors[i] = result.error().display();
      } else if (result->written) {
        ++written;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& error : errors) EXPECT_EQ("", error);
  EXPECT_EQ(kCalls, written.load());

  auto config = config::load_workspace_config(ws.dir());
  ASSERT_TRUE(config.ok() && config.value());
  std::set<std::string> channels;
  for (const DeclaredDependency& declared : config.value()->dependencies) channels.insert(declared.via.value_or(""));
  // The two sizes catch different faults: 24 distinct channels mean that none was lost, and 24
  // entries mean that none was stored twice, which the set alone would hide.
  EXPECT_EQ(static_cast<std::size_t>(kCalls), channels.size());
  EXPECT_EQ(static_cast<std::size_t>(kCalls), config.value()->dependencies.size());
}

TEST(ConfigFileDisplayName, LastComponentLossy) {
  EXPECT_EQ("velkor.yaml", config_file_display_name("/ws/velkor.yaml"));
  // The byte FF is never valid in UTF-8 and becomes U+FFFD, written as EF BF BD.
  EXPECT_EQ("velkor-\xEF\xBF\xBD.yaml", config_file_display_name("/ws/velkor-\xFF.yaml"));
  // The root path has no file name, so the whole path is returned instead of an empty string.
  EXPECT_EQ("/", config_file_display_name("/"));
}

}  // namespace
}  // namespace velkor::operations
