/*
 * Checks how a scan moves from language detection to package finders and back to one merged list
 * of blocks. Tests build a directory tree on disk, usually hand the scan a table of stub finders
 * with canned answers, then compare the returned blocks, the directories the finders were asked
 * about and the log lines. One test uses the built-in finders on small Gradle and JavaScript
 * projects instead. The last tests call the path and location rewriting helpers directly on
 * hand-made blocks.
 */
#include "scanner/pipeline/scan_entry.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "model/log.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

using velkor::scanner::testing::TempTree;
namespace fs = std::filesystem;

// Keeps every event at INFO and above, and DEBUG too, for the assertions.
class RecordingSink : public log::Sink {
 public:
  // Installs itself as the log sink for its lifetime, so it must be declared before the scan it
  // observes. Two at once would not nest: the later one replaces the earlier, and destroying
  // either leaves no sink at all.
  RecordingSink() { log::set_sink(this); }
  ~RecordingSink() override { log::set_sink(nullptr); }
  bool enabled(log::Level, std::string_view) const override { return true; }
  void write(log::Level level, std::string_view target, std::string_view message) override {
    // Guards the append, since events may arrive from more than one thread.
    std::lock_guard<std::mutex> lock(mutex_);
    // Filtering happens here, not in enabled(): events from another target or beyond kInfo in the
    // enum's order are dropped, so the counts cover the scan entry's own messages.
    if (target == "velkor_scanner::factory" && level <= log::Level::kInfo) {
      events.push_back(std::string(level == log::Level::kWarn ? "WARN " : "INFO ") + std::string(message));
    }
  }
  // Matches prefixes because some messages end in an elapsed time that differs from run to run. It
  // reads events without the lock, so call it after the scan has returned.
  int count_starting(std::string_view prefix) const {
    int n = 0;
    for (const std::string& e : events) n += e.starts_with(prefix);
    return n;
  }
  std::vector<std::string> events;

 private:
  std::mutex mutex_;
};

// A finder that answers per directory from a table: the blocks to return, or
// a failure text. Directories it does not know give an empty list.
class StubFinder : public PackageFinder {
 public:
  std::map<fs::path, ScanResult> answers;
  std::vector<fs::path> workspace_roots;
  // Mutable because find_packages is const yet has to record its calls. The order of the entries
  // is the order in which the scan asked.
  mutable std::vector<fs::path> calls;
  mutable std::vector<ScanOptions> options_seen;

  ScanResult find_packages(const fs::path& root, const ScanOptions& options) const override {
    calls.push_back(root);
    options_seen.push_back(options);
    // The lookup compares paths as spelled and resolves no links, so a key must be written exactly
    // as the scan will pass it; tree.root() and tree.path() give that form.
    auto found = answers.find(root);
    // An unknown directory is a success without blocks, not a failure. A test that must prove a
    // directory was not visited therefore has to look at calls.
    if (found == answers.end()) return std::vector<BuildingBlock>{};
    return found->second;
  }
  bool is_workspace_root(const fs::path& dir) const override {
    return std::find(workspace_roots.begin(), workspace_roots.end(), dir) != workspace_roots.end();
  }
};

BuildingBlock package(std::string name, std::string path, Language language = Language::Rust) {
  return BuildingBlock(std::move(name), std::move(path), BuildingBlockKind::Package, language);
}

FinderTable table_with(std::initializer_list<std::pair<Language, const PackageFinder*>> finders) {
  // Value-initialised, so each language not listed keeps a null finder. The scan reports such a
  // language as not supported by this build.
  FinderTable table{};
  // The table is indexed by the numeric value of the Language enumerator.
  for (auto [language, finder] : finders) table[static_cast<std::size_t>(language)] = finder;
  return table;
}

ScanOptions core_options() {
  ScanOptions options;
  // Set so that a test can see the caller's options arrive at a finder.
  options.include_tests = true;
  return options;
}

// Two languages succeed, so each gets a Group block of its own with the finder's blocks as
// children. Rust is marked at the root, JavaScript one level down in web.
TEST(ScanDetectedWorkspace, MixedLanguagesGiveOneRootEach) {
  TempTree tree;
  tree.write("Cargo.toml");
  tree.write("web/package.json");
  StubFinder rust, js;
  rust.answers.emplace(tree.root(), std::vector<BuildingBlock>{package("core", "")});
  js.answers.emplace(tree.path("web"), std::vector<BuildingBlock>{package("ui", "src", Language::JavaScript)});
  RecordingSink sink;

  ScanResult result = scan_detected_workspace(tree.root(), core_options(),
                                              table_with({{Language::Rust, &rust}, {Language::JavaScript, &js}}));
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(2u, result->size());
  const BuildingBlock& rust_root = result.value()[0];
  EXPECT_EQ("rust", rust_root.name);
  EXPECT_EQ(BuildingBlockKind::Group, rust_root.kind);
  // The empty path is what marks a language root; top_names below relies on it to tell such a
  // group from one made for a nested workspace.
  EXPECT_EQ("", rust_root.path);
  ASSERT_EQ(1u, rust_root.children.size());
  EXPECT_EQ("core", rust_root.children[0].name);
  const BuildingBlock& js_root = result.value()[1];
  EXPECT_EQ("javascript", js_root.name);
  ASSERT_EQ(1u, js_root.children.size());
  // The finder answered "src", relative to the directory it was given; the merge puts "web" in
  // front, giving "web/src".
  EXPECT_EQ("web/src", js_root.children[0].path);
  // The nested scan is marked; the caller's options are otherwise passed on.
  ASSERT_EQ(1u, js.options_seen.size());
  EXPECT_TRUE(js.options_seen[0].nested_workspace);
  EXPECT_TRUE(js.options_seen[0].include_tests);
  // Rust has its marker at the scan root itself, so its scan does not count as nested.
  EXPECT_FALSE(rust.options_seen[0].nested_workspace);
  EXPECT_EQ(2, sink.count_starting("INFO Workspace scan completed in "));
}

TEST(ScanDetectedWorkspace, AFailingLanguageIsSkipped) {
  TempTree tree;
  tree.write("Cargo.toml");
  tree.write("web/package.json");
  StubFinder rust, js;
  rust.answers.emplace(tree.root(), std::vector<BuildingBlock>{package("core", "")});
  // The failure sits in the nested JavaScript workspace, so the error has to travel through the
  // nested scan before it becomes a warning.
  js.answers.emplace(tree.path("web"), Err(std::string("bad package.json")));
  RecordingSink sink;

  ScanResult result = scan_detected_workspace(tree.root(), core_options(),
                                              table_with({{Language::Rust, &rust}, {Language::JavaScript, &js}}));
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(1u, result->size());
  EXPECT_EQ("core", result.value()[0].name);  // no language root around a single success
  // The warning carries the language's display name, the scan root rather than the failing
  // directory, and the finder's text unchanged.
  EXPECT_EQ(1, sink.count_starting("WARN Skipping JavaScript in mixed-language scan of " + tree.root().string() +
                                   ": bad package.json"));
}

// With no success left, the result is an error. Each of the three languages is still tried and
// warned about, and the error returned is that of Rust, the first in detection order, without the
// warning's prefix.
TEST(ScanDetectedWorkspace, AllFailingGivesTheFirstFailure) {
  TempTree tree;
  tree.write("Cargo.toml");
  tree.write("package.json");
  tree.write("composer.json");
  StubFinder rust, js;
  rust.answers.emplace(tree.root(), Err(std::string("rust broke")));
  js.answers.emplace(tree.root(), Err(std::string("js broke")));
  RecordingSink sink;
  // PHP has no finder in this table: its failure is the clear text below.
  ScanResult result = scan_detected_workspace(tree.root(), core_options(),
                                              table_with({{Language::Rust, &rust}, {Language::JavaScript, &js}}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ("rust broke", result.error());
  EXPECT_EQ(3, sink.count_starting("WARN Skipping "));
  EXPECT_EQ(1, sink.count_starting("WARN Skipping PHP in mixed-language scan of " + tree.root().string() +
                                   ": Scanning PHP workspaces is not supported by this build"));
}

// The table is empty as well, yet the error is the detection text and not the one about a missing
// finder, since no language was found to look up.
TEST(ScanDetectedWorkspace, NothingDetected) {
  TempTree tree;
  tree.write("README.md");
  ScanResult result = scan_detected_workspace(tree.root(), core_options(), FinderTable{});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ("No supported language detected in workspace: " + tree.root().string(), result.error());
}

// The root has no Cargo.toml, so the scan searches below it and finds three workspaces. Their
// blocks are merged into one list, paths are prefixed, and references are then checked against the
// names of the merged blocks.
TEST(ScanWithLanguage, NestedWorkspacesAreMergedUnderTheirPaths) {
  TempTree tree;
  tree.write("crates/a/Cargo.toml");
  tree.write("crates/b/Cargo.toml");
  tree.write("tools/Cargo.toml");
  StubFinder rust;
  BuildingBlock a = package("a", "");
  a.children.push_back(BuildingBlock("lib", "src", BuildingBlockKind::Module, Language::Rust));
  // "b" and "tool_x" name blocks from the other two workspaces and must survive, while "serde"
  // names no scanned block and must go. Filtering each workspace alone would wrongly lose the
  // first two.
  a.references = {DependencyReference::plain("b", "use b"), DependencyReference::plain("serde", "use serde"),
                  DependencyReference::plain("tool_x", "use tool_x")};
  a.children[0].references = {DependencyReference::plain("serde", "use serde::Serialize"),
                              DependencyReference::plain("a", "use a::x")};
  rust.answers.emplace(tree.path("crates/a"), std::vector<BuildingBlock>{a});
  rust.answers.emplace(tree.path("crates/b"), std::vector<BuildingBlock>{package("b", "/abs/b")});
  BuildingBlock tool = package("tool-x", "x");
  tool.lines_of_code = 7;
  // Has no line count, so the group's total must come from the other block alone: 7, not an empty
  // value.
  BuildingBlock uncounted = package("tool-y", "y");
  rust.answers.emplace(tree.path("tools"), std::vector<BuildingBlock>{tool, uncounted});
  // Tools reports itself as a workspace root and returns two blocks, which end up in a Group named
  // after its directory. The blocks of crates/a and crates/b stay at the top level.
  rust.workspace_roots = {tree.path("tools")};
  RecordingSink sink;

  ScanResult result = scan_with_language(tree.root(), Language::Rust, core_options(),
                                         table_with({{Language::Rust, &rust}}));
  ASSERT_TRUE(result.ok()) << result.error();
  // The order of the calls is path order, and the merged blocks keep it.
  EXPECT_EQ((std::vector<fs::path>{tree.path("crates/a"), tree.path("crates/b"), tree.path("tools")}), rust.calls);
  ASSERT_EQ(3u, result->size());
  const BuildingBlock& got_a = result.value()[0];
  EXPECT_EQ("crates/a", got_a.path);
  EXPECT_EQ("crates/a/src", got_a.children[0].path);
  EXPECT_EQ("/abs/b", result.value()[1].path);  // absolute paths stay
  // External references are gone; '-' and '_' count alike.
  ASSERT_EQ(2u, got_a.references.size());
  EXPECT_EQ("b", got_a.references[0].target);
  // The target keeps the spelling of the import although the block is called "tool-x"; the two
  // spellings are equated for the comparison only.
  EXPECT_EQ("tool_x", got_a.references[1].target);
  ASSERT_EQ(1u, got_a.children[0].references.size());
  // The filter also runs on child blocks, and a child may refer to the block that contains it.
  EXPECT_EQ("a", got_a.children[0].references[0].target);

  const BuildingBlock& group = result.value()[2];
  EXPECT_EQ("tools", group.name);
  EXPECT_EQ("tools", group.path);
  EXPECT_EQ(BuildingBlockKind::Group, group.kind);
  EXPECT_EQ(std::optional<std::uint64_t>(7), group.lines_of_code);
  ASSERT_EQ(2u, group.children.size());
  EXPECT_EQ("tools/x", group.children[0].path);
  EXPECT_EQ(1, sink.count_starting("INFO Found 3 nested Rust workspaces under " + tree.root().string()));
}

// A scan whose marker is at the root takes the other route: "serde" stays although no block has
// that name, and paths get no prefix.
TEST(ScanWithLanguage, MarkerAtTheRootKeepsReferencesAndPaths) {
  TempTree tree;
  tree.write("Cargo.toml");
  StubFinder rust;
  BuildingBlock core = package("core", "src");
  core.references = {DependencyReference::plain("serde", "use serde")};
  core.references[0].location = SourceLocation{(tree.root() / "src" / "lib.rs").string(), "use serde;", 1};
  BuildingBlock other = package("other", "x");
  other.references = {DependencyReference::plain("y", "use y")};
  // This file lies outside the scan root's parent, so its location must come back untouched.
  other.references[0].location = SourceLocation{"/elsewhere/lib.rs", "use y;", 2};
  rust.answers.emplace(tree.root(), std::vector<BuildingBlock>{core, other});

  ScanResult result = scan_with_language(tree.root(), Language::Rust, core_options(),
                                         table_with({{Language::Rust, &rust}}));
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(1u, result.value()[0].references.size());
  EXPECT_EQ("src", result.value()[0].path);
  // Locations are made relative to the root's parent.
  EXPECT_EQ(tree.root().filename().string() + "/src/lib.rs", result.value()[0].references[0].location->file);
  EXPECT_EQ("/elsewhere/lib.rs", result.value()[1].references[0].location->file);
}

TEST(ScanWithLanguage, NestedSearchSkipsIgnoredAndHiddenDirectoriesAndLoops) {
  TempTree tree;
  tree.write("node_modules/dep/Cargo.toml");
  tree.write(".cache/x/Cargo.toml");
  tree.write("legacy/old/Cargo.toml");
  tree.write("svc/Cargo.toml");
  // Leads from loop back to the root. Following it without remembering visited directories would
  // never end, or would report svc again as loop/again/svc.
  tree.link("loop/again", "..");
  tree.link("zz/svc", "../svc");  // the same workspace by a second route, met later
  ScanOptions options = core_options();
  options.ignore_paths = std::vector<std::string>{"legacy"};
  std::vector<fs::path> nested = find_nested_workspaces(tree.root(), tree.root(), Language::Rust, options.ignore_paths);
  // One entry, under the path met first: "svc" is reached before "zz/svc", and the second route
  // adds nothing.
  EXPECT_EQ((std::vector<fs::path>{tree.path("svc")}), nested);

  // A workspace stored below a directory with a skipped name scans normally.
  TempTree outer;
  outer.write("build/ws/crates/a/Cargo.toml");
  fs::path root = outer.path("build/ws");
  EXPECT_EQ((std::vector<fs::path>{root / "crates" / "a"}),
            find_nested_workspaces(root, root, Language::Rust, std::nullopt));

  // Ignore paths, too, count only below the root: "build" and "ws" name
  // directories above it. An absolute ignore path still names its place.
  EXPECT_EQ((std::vector<fs::path>{root / "crates" / "a"}),
            find_nested_workspaces(root, root, Language::Rust, std::vector<std::string>{"build", "build/ws"}));
  // A relative ignore path is matched from the scan root, so "crates/a" removes the one workspace
  // there is.
  EXPECT_EQ((std::vector<fs::path>{}),
            find_nested_workspaces(root, root, Language::Rust, std::vector<std::string>{"crates/a"}));
  // The ignored directory is the parent of the workspace; ignoring it cuts off everything below.
  EXPECT_EQ((std::vector<fs::path>{}), find_nested_workspaces(root, root, Language::Rust,
                                                              std::vector<std::string>{(root / "crates").string()}));
}

TEST(ScanWithLanguage, FailuresOfTheEntry) {
  TempTree tree;
  // Not enough for the root probe, so the scan goes on to the nested workspaces a and b.
  tree.write("Cargo.lock");
  tree.write("a/Cargo.toml");
  tree.write("b/Cargo.toml");
  StubFinder rust;
  rust.answers.emplace(tree.path("a"), Err(std::string("a failed")));
  FinderTable table = table_with({{Language::Rust, &rust}});

  // The first failing nested workspace ends the scan; b is never scanned.
  ScanResult failed = scan_with_language(tree.root(), Language::Rust, core_options(), table);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ("a failed", failed.error());
  // Stub b has no answer and would have succeeded with an empty list, so the recorded calls are
  // what proves that the scan stopped at a.
  EXPECT_EQ((std::vector<fs::path>{tree.path("a")}), rust.calls);

  // Cargo.lock alone is detected as Rust, but the root probe wants Cargo.toml.
  TempTree lock_only;
  lock_only.write("Cargo.lock");
  // The table does hold a Rust finder here. The scan ends with the detection text because neither
  // the root probe nor the nested search finds a Cargo.toml.
  ScanResult none = scan_detected_workspace(lock_only.root(), core_options(), table);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ("No supported language detected in workspace: " + lock_only.root().string(), none.error());

  // A language whose scanner is not built fails clearly, once it is found.
  TempTree dart;
  dart.write("pubspec.yaml");
  ScanResult unbuilt = scan_with_language(dart.root(), Language::Dart, core_options(), table);
  ASSERT_FALSE(unbuilt.ok());
  EXPECT_EQ("Scanning Dart workspaces is not supported by this build: no package finder for Dart", unbuilt.error());
}

// The names and languages of a scan's top-level blocks, and of the blocks
// one level below language roots.
std::vector<std::string> top_names(const std::vector<BuildingBlock>& blocks) {
  std::vector<std::string> names;
  for (const BuildingBlock& block : blocks) {
    std::string name = std::string(config_key(block.language)) + ":" + block.name;
    // Both conditions are needed: a group for a nested workspace has a path and is listed by name
    // alone. Each child is followed by a comma, so a root with app and lib reads
    // "kotlin:kotlin[app,lib,]".
    if (block.kind == BuildingBlockKind::Group && block.path.empty()) {
      name += "[";
      for (const BuildingBlock& child : block.children) name += child.name + ",";
      name += "]";
    }
    names.push_back(name);
  }
  return names;
}

// A Gradle build with Java and Kotlin sources is one workspace, scanned once,
// at the root or as a nested workspace; beside another language it is one
// language root. Naming a language scans that language alone.
TEST(ScanDetectedWorkspace, JavaAndKotlinOfOneBuildAreScannedOnce) {
  // The prefix is either empty or ends in a slash, because it is joined to the file names
  // directly.
  auto jvm_build = [](TempTree& tree, const std::string& at) {
    tree.write(at + "settings.gradle.kts", "include(\":app\", \":lib\")\n");
    tree.write(at + "app/build.gradle.kts", "");
    tree.write(at + "app/src/main/kotlin/a/App.kt", "package a\nimport b.Lib\n");
    tree.write(at + "lib/build.gradle.kts", "");
    tree.write(at + "lib/src/main/java/b/Lib.java", "package b;\npublic class Lib {}\n");
  };
  TempTree tree;
  jvm_build(tree, "");
  ScanResult both = scan_detected_workspace(tree.root(), core_options());
  ASSERT_TRUE(both.ok()) << both.error();
  // The finder runs once for the build, and each module gets the language of its own sources.
  // Scanning once per language would list app and lib twice.
  EXPECT_EQ(top_names(*both), (std::vector<std::string>{"kotlin:app", "java:lib"}));
  ASSERT_EQ(both->front().references.size(), 1u);
  EXPECT_EQ(both->front().references[0].target, "lib");  // a Kotlin file importing a Java class

  ScanResult java = scan_with_language(tree.root(), Language::Java, core_options());
  ASSERT_TRUE(java.ok()) << java.error();
  // With Java named, app is listed as Java even though its one source file is Kotlin.
  EXPECT_EQ(top_names(*java), (std::vector<std::string>{"java:app", "java:lib"}));

  TempTree nested;
  jvm_build(nested, "backend/");
  nested.write("web/package.json", R"({"name": "web"})");
  ScanResult mixed = scan_detected_workspace(nested.root(), core_options());
  ASSERT_TRUE(mixed.ok()) << mixed.error();
  // The nested build becomes a single root named for Kotlin, with the Java module lib inside it;
  // there is no separate Java root.
  EXPECT_EQ(top_names(*mixed), (std::vector<std::string>{"kotlin:kotlin[app,lib,]", "javascript:javascript[web,]"}));
}

// The prefix must end at a path component: "C:\work" is a textual prefix of "C:\workshop\a.rs" as
// well, but that file is not below it. Rewritten paths get forward slashes, and unmatched ones
// keep their backslashes.
TEST(NormalizeReferenceLocations, ComponentPrefixOnly) {
  BuildingBlock block = package("p", "");
  block.children.push_back(package("c", ""));
  auto located = [](std::string file) {
    DependencyReference r = DependencyReference::plain("x", "s");
    r.location = SourceLocation{std::move(file), "", 1};
    return r;
  };
  block.references = {located("C:\\work\\repo\\src\\main.rs"), located("C:\\workshop\\a.rs")};
  // The second reference has no location, which the walk must pass over.
  block.children[0].references = {located("C:\\work\\repo\\b.rs"), DependencyReference::plain("y", "s")};
  normalize_reference_locations(block, "C:\\work");
  EXPECT_EQ("repo/src/main.rs", block.references[0].location->file);
  EXPECT_EQ("C:\\workshop\\a.rs", block.references[1].location->file);
  EXPECT_EQ("repo/b.rs", block.children[0].references[0].location->file);
}

TEST(NormalizeBlockSourceFiles, RelativeToTheRootByComponents) {
  BuildingBlock block = package("p", "");
  block.children = {package("a", ""), package("b", ""), package("c", "")};
  block.children[0].source_file = "/work/repo/nested/src/A.java";
  block.children[1].source_file = "/work/repository/B.java";  // not below the root
  block.children[2].source_file = "./repo/C.cs";
  normalize_block_source_files(block, "/work/repo");
  // A block without a source file keeps its empty value rather than gaining a path.
  EXPECT_EQ("", block.source_file);
  EXPECT_EQ("nested/src/A.java", block.children[0].source_file);
  EXPECT_EQ("/work/repository/B.java", block.children[1].source_file);
  // The root is matched in the form it was given, so a relative root strips a relative source
  // file, leaving "C.cs".
  normalize_block_source_files(block.children[2], "./repo");
  EXPECT_EQ("C.cs", block.children[2].source_file);
}

TEST(PrefixBlockPaths, EmptyRelativeAndAbsolute) {
  BuildingBlock block = package("p", "");
  block.children = {package("a", "src/a.rs"), package("b", "C:\\abs\\b.rs"), package("c", "/abs/c.rs")};
  prefix_block_paths(block, "crates/a");
  // An empty path becomes the prefix itself, without a trailing slash.
  EXPECT_EQ("crates/a", block.path);
  EXPECT_EQ("crates/a/src/a.rs", block.children[0].path);
  // A drive letter makes a path absolute on every platform, so the prefix is not added.
  EXPECT_EQ("C:\\abs\\b.rs", block.children[1].path);
  EXPECT_EQ("/abs/c.rs", block.children[2].path);
}

}  // namespace
}  // namespace velkor::scanner
