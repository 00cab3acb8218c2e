// Module files of a crate: top-level files, submodules in both forms, the
// circular guard, manifest targets, test files and files outside the root.

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/rust/module_files.h"
#include "scanner/rust/tests/test_context.h"

namespace velkor::scanner::rust {
namespace {

namespace fs = std::filesystem;
using velkor::scanner::testing::LogCapture;
using velkor::scanner::testing::TempTree;


// Scans the crate in `crate_dir` of the workspace at `workspace`.
struct Scan : testing::TestWorkspace {
  // The crate is always called app, whatever its manifest says, so references to the crate itself
  // render as "-> app". scan_crate_modules fills the block in place. Each call sets the root anew,
  // so one Scan can run several crates or run again with changed options.
  BuildingBlock run(const fs::path& workspace, const fs::path& crate_dir) {
    root.emplace(workspace);
    BuildingBlock crate("app", crate_dir.native(), BuildingBlockKind::Package, Language::Rust);
    scan_crate_modules(crate, context());
    return crate;
  }
};

// name lines [relative path] per block, indented; references as -> lines.
void render(const BuildingBlock& block, const fs::path& base, int depth, std::string& out) {
  // The slash is part of the prefix, so a sibling directory whose name merely begins like the base
  // is not cut. A path outside the base is printed whole and shows up in a failed comparison.
  std::string path = block.path;
  if (path.starts_with(base.native() + "/")) path = path.substr(base.native().size() + 1);
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + block.name + " " +
         (block.lines_of_code ? std::to_string(*block.lines_of_code) : "-") + " " + path + "\n";
  // References stand one step deeper than their block and before its children. The arrow tells
  // them from child blocks at the same indent.
  for (const DependencyReference& r : block.references) {
    out += std::string(static_cast<std::size_t>(depth) * 2 + 2, ' ') + "-> " + r.target + " " +
           r.module_path.value_or("-") + " " + r.symbol + "\n";
  }
  for (const BuildingBlock& child : block.children) render(child, base, depth + 1, out);
}

// Leaves out the crate's own line and starts its children at depth 0. A crate without modules
// therefore renders as an empty string.
std::string render(const BuildingBlock& crate, const fs::path& base) {
  std::string out;
  for (const BuildingBlock& child : crate.children) render(child, base, 0, out);
  return out;
}

// Files directly in src are blocks of the crate even when lib.rs declares them, so lib has no
// children here. A file with submodules becomes a parent whose own lines move to a child "mod": a
// counts 2 of its own plus 1 of b, giving 3. A mod.rs file gets that child even without
// submodules, as util shows. Declaring c in a.rs does not pull the top-level c.rs below a, and
// "missing" leaves no block.
TEST(CrateModules, TopLevelFilesAndSubmodulesInBothForms) {
  TempTree tree;
  tree.write("src/lib.rs", "mod net;\nmod a;\nmod missing;\nuse crate::net::wire::Frame;\n");
  tree.write("src/net.rs", "mod wire;\n");
  tree.write("src/net/wire.rs", "pub struct Frame;\n");
  tree.write("src/a.rs", "mod b;\nmod c;\n");
  tree.write("src/a/b/mod.rs", "fn b() {}\n");
  tree.write("src/c.rs", "// top-level, so not below a\nfn c() {}\n");
  tree.write("src/util/mod.rs", "fn u() {}\n");
  tree.write("src/foo.rs", "fn foo() {}\n");
  // Both forms of foo exist. The expected text has only foo.rs, so that form wins and this one is
  // not listed.
  tree.write("src/foo/mod.rs", "fn never() {}\n");
  tree.write("src/notes.txt", "");
  Scan scan;
  BuildingBlock crate = scan.run(tree.root(), tree.root());
  EXPECT_EQ(render(crate, tree.root()),
            "a 3 src/a.rs\n"
            "  mod 2 src/a.rs\n"
            "  b 1 src/a/b/mod.rs\n"
            "    mod 1 src/a/b/mod.rs\n"
            "c 1 src/c.rs\n"
            "foo 1 src/foo.rs\n"
            "lib 4 src/lib.rs\n"
            "  -> app net::wire Frame\n"
            "net 2 src/net.rs\n"
            "  mod 1 src/net.rs\n"
            "  wire 1 src/net/wire.rs\n"
            "util 1 src/util/mod.rs\n"
            "  mod 1 src/util/mod.rs\n");
  // The sum over the top-level blocks only: 3 + 1 + 1 + 4 + 2 + 1. Adding the nested ones too
  // would count their lines twice.
  EXPECT_EQ(crate.lines_of_code, 12u);
}

// Without a src directory the files come from the manifest. Blocks are named after the file, so
// the binary "x" appears as main, and lib.rs, named by two targets, appears once. Here x.rs is no
// top-level file, so it hangs below lib. Its own "mod x;" leads back to x.rs itself, where the
// guard ends the descent with a block that has no line count, rendered as "-".
TEST(CrateModules, ManifestTargetsWithoutASourceDirectoryAndTheCircularGuard) {
  TempTree tree;
  tree.write("Cargo.toml",
            "[package]\nname = \"app\"\n[lib]\npath = \"lib.rs\"\n[[bin]]\nname = \"x\"\npath = \"main.rs\"\n"
            "[[bin]]\npath = \"lib.rs\"\n[[example]]\npath = \"missing.rs\"\n");
  tree.write("lib.rs", "mod x;\n");
  tree.write("x.rs", "mod x;\n");
  tree.write("main.rs", "fn main() {}\n");
  LogCapture warnings("velkor_scanner::rust::module_scanner");
  Scan scan;
  BuildingBlock crate = scan.run(tree.root(), tree.root());
  EXPECT_EQ(render(crate, tree.root()),
            "lib 2 lib.rs\n"
            "  mod 1 lib.rs\n"
            "  x 1 x.rs\n"
            "    mod 1 x.rs\n"
            "    x - x.rs\n"
            "main 1 main.rs\n");
  std::vector<std::string> lines = warnings.lines();
  // A single warning also shows that the missing example and the repeated lib.rs are passed over
  // silently.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("WARN Circular module reference detected at " + (tree.root() / "x.rs").native()))
      << lines[0];
}

// The crate lies below a folder named tests, which must not make all its files test files. Within
// the crate four files count as tests by file or folder name, and "mod tests;" in lib.rs does not
// bring them back. With tests included, tests.rs is preferred to tests/mod.rs, and the empty
// parser_test.rs gives a count of 0, not the "-" of an absent one.
TEST(CrateModules, TestFilesLookBelowTheCrateDirectoryOnly) {
  TempTree tree;
  fs::path crate = tree.mkdir("tests/ws/app");
  tree.write("tests/ws/app/src/lib.rs", "mod tests;\nfn f() {}\n");
  tree.write("tests/ws/app/src/tests.rs", "fn t() {}\n");
  tree.write("tests/ws/app/src/test_util.rs", "");
  tree.write("tests/ws/app/src/parser_test.rs", "");
  tree.write("tests/ws/app/src/tests/mod.rs", "");
  Scan scan;
  EXPECT_EQ(render(scan.run(tree.root(), crate), crate), "lib 2 src/lib.rs\n");
  scan.options.include_tests = true;
  std::string with_tests = render(scan.run(tree.root(), crate), crate);
  EXPECT_NE(with_tests.find("tests 1 src/tests.rs"), std::string::npos) << with_tests;
  EXPECT_NE(with_tests.find("parser_test 0 src/parser_test.rs"), std::string::npos) << with_tests;
}

// The links have ordinary names inside the crate, so only resolving them shows that they lead out
// of ws. Had the file been read, a key or linked block would appear in the text. The declarations
// still count as the 2 lines of lib.rs. The second crate reaches the same file through its [lib]
// path and ends up with no blocks at all.
TEST(CrateModules, FilesOutsideTheWorkspaceRootAreNotRead) {
  TempTree tree;
  tree.write("secret/key.rs", "use crate::leak::Secret;\n");
  tree.write("ws/app/src/lib.rs", "mod key;\nmod linked;\n");
  fs::create_symlink(tree.path("secret/key.rs"), tree.path("ws/app/src/key.rs"));
  fs::create_symlink(tree.path("secret/key.rs"), tree.path("ws/app/src/linked.rs"));
  tree.write("ws/far/Cargo.toml", "[package]\nname = \"far\"\n[lib]\npath = \"../../secret/key.rs\"\n");
  Scan scan;
  EXPECT_EQ(render(scan.run(tree.path("ws"), tree.path("ws/app")), tree.path("ws/app")), "lib 2 src/lib.rs\n");
  EXPECT_EQ(render(scan.run(tree.path("ws"), tree.path("ws/far")), tree.path("ws/far")), "");
}

// A file too large, or not UTF-8, is left out and named in a warning with
// the reason, at the top level as below it.
TEST(CrateModules, FilesThatCannotBeReadAreNamedInWarnings) {
  TempTree tree;
  tree.write("src/lib.rs", "fn f() {}\n");
  // One byte more than 32 MiB, the smallest size that is refused. The file is extended without
  // writing its content from the test.
  fs::resize_file(tree.write("src/big.rs"), (std::uintmax_t{32} << 20) + 1);
  tree.write("src/bad.rs", "fn \xff() {}\n");
  tree.write("src/net/mod.rs", "mod wire;\n");
  tree.write("src/net/wire.rs", "\xfe\n");
  LogCapture warnings("velkor_scanner::rust::module_scanner");
  Scan scan;
  EXPECT_EQ(render(scan.run(tree.root(), tree.root()), tree.root()),
            "lib 1 src/lib.rs\n"
            "net 1 src/net/mod.rs\n"
            "  mod 1 src/net/mod.rs\n");
  std::vector<std::string> lines = warnings.lines();  // written from the pool
  std::sort(lines.begin(), lines.end());
  // The submodule wire.rs is named twice, once with the reason it could not be read and once as a
  // failed submodule. A top-level file has only the first kind. Its parent net stays in the result
  // with its own line.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "WARN Failed to scan submodule at " + tree.path("src/net/wire.rs").string(),
                       "WARN Skipped Rust file " + tree.path("src/bad.rs").string() +
                           ": stream did not contain valid UTF-8",
                       "WARN Skipped Rust file " + tree.path("src/big.rs").string() + ": larger than 32 MiB",
                       "WARN Skipped Rust file " + tree.path("src/net/wire.rs").string() +
                           ": stream did not contain valid UTF-8",
                   }));
}

// A [lib] or [[bin]] path out of the workspace, written with "..", written
// absolute or reached through a link, is not opened at all.
TEST(CrateModules, TargetPathsOutOfTheRootAreNotOpened) {
  TempTree tree;
  const fs::path secret = tree.write("secret/key.rs", "use crate::leak::Secret;\n");
  tree.write("ws/far/Cargo.toml", "[package]\nname = \"far\"\n[lib]\npath = \"../../secret/key.rs\"\n"
                                  "[[bin]]\npath = \"" + secret.string() + "\"\n[[bin]]\npath = \"linked.rs\"\n"
                                  "[[bin]]\npath = \"dangling.rs\"\n");
  fs::create_symlink(secret, tree.path("ws/far/linked.rs"));
  fs::create_symlink(tree.path("ws/far/none.rs"), tree.path("ws/far/dangling.rs"));  // leads nowhere: no word
  // Non-blocking, because the test expects no event: a blocking read would wait forever in exactly
  // the case that should pass.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch follows the file itself rather than its name, so an open through linked.rs would be
  // noticed too. It is added after the file is written, so the test's own write leaves no event.
  ASSERT_GE(::inotify_add_watch(watch, secret.c_str(), IN_OPEN), 0);
  LogCapture warnings("velkor_scanner::rust::module_scanner");
  Scan scan;
  EXPECT_EQ(render(scan.run(tree.path("ws"), tree.path("ws/far")), tree.path("ws/far")), "");
  // The kernel fills the buffer with inotify_event records, hence the alignment.
  alignas(inotify_event) char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the file outside the root was opened";
  ::close(watch);
  // Each warning repeats the path as the manifest spells it, in target order, even where only the
  // link's destination lies outside.
  EXPECT_EQ(warnings.lines(), (std::vector<std::string>{
                                  "WARN Skipping target path outside the workspace root: ../../secret/key.rs",
                                  "WARN Skipping target path outside the workspace root: " + secret.string(),
                                  "WARN Skipping target path outside the workspace root: linked.rs",
                              }));
}

// A mod.rs takes the name of its folder. With no folder in the path the name falls back to "mod",
// which is how a bare mod.rs becomes app::mod::mod: that name, then the "mod" part that
// util/mod.rs gets as well. In the last check only two lines hold code, yet 4 is expected, so the
// result is not a strict count of code lines and a change to the counting has to keep that.
TEST(ModuleFileNames, NamesPathsAndLineCounts) {
  EXPECT_EQ(module_name_from_path("src/net/wire.rs"), "wire");
  EXPECT_EQ(module_name_from_path("util/mod.rs"), "util");
  EXPECT_EQ(module_name_from_path("mod.rs"), "mod");
  EXPECT_EQ(module_name_from_path("lib.rs"), "lib");
  EXPECT_EQ(module_path_of_file("app", "lib.rs"), "app::lib");
  EXPECT_EQ(module_path_of_file("app", "net/wire.rs"), "app::net::wire");
  EXPECT_EQ(module_path_of_file("app", "util/mod.rs"), "app::util::mod");
  EXPECT_EQ(module_path_of_file("app", "mod.rs"), "app::mod::mod");
  EXPECT_EQ(count_rust_lines("\n\n  \n// a\n  // b\n/* open\n * inside\n */\nfn f() {}\nlet x = 1;"), 4u);
}

}  // namespace
}  // namespace velkor::scanner::rust
