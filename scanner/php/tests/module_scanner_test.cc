// Module trees of PHP packages from their PSR-4 directories, built in
// throw-away trees.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/php/module_scanner.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/testing/tree_text.h"
#include "scanner/testing/log_capture.h"

namespace velkor::scanner::php {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::render_tree;
using testing::TempTree;

// The log target that the warning and debug tests below capture; a line logged under another name
// would not reach their expectations.
constexpr const char* kLogTarget = "velkor_scanner::php::module_scanner";

// The block as discovery hands it over: named, with an empty path, no line count and no children.
BuildingBlock blog_package() { return BuildingBlock("blog", "", BuildingBlockKind::Package, Language::Php); }

// Scans the package with `psr4` (prefix to directory below the root) and
// renders the package.
std::string scan(const TempTree& tree, const std::vector<std::pair<std::string, std::string>>& psr4,
                 const ScanOptions& options = {}) {
  Psr4Map map;
  // An empty dir gives the root with a trailing slash, and "lib/core/" keeps its slash, so tests
  // can pass directories just as composer.json spells them. A prefix listed twice keeps its last
  // directory.
  for (const auto& [prefix, dir] : psr4) map[prefix] = tree.root() / dir;
  BuildingBlock package = blog_package();
  Status<std::string> status = scan_php_package(map, tree.root(), options, package);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return a string.
  EXPECT_TRUE(status.ok()) << status.error();
  return render_tree({package}, testing::SymbolText::kNamed);
}

// The package total is the sum over the files kept: Zero 0, Legacy 3, User 4, Inner 1, Mailer 3
// and index.blade 1 make 12. Files and directories share one name order, so the file Legacy stands
// between the directories Blank and Models.
TEST(ScanPhpPackage, FilesDirectoriesAndWhatIsLeftOut) {
  TempTree tree;
  tree.write("src/Models/User.php", "<?php\nnamespace App\\Models;\n\nuse App\\Services\\Mailer;\nclass User {}\n");
  tree.write("src/Services/Mailer.php", "<?php\nnamespace App\\Services;\nclass Mailer {}\n");
  tree.write("src/views/index.blade.php", "<div>{{ $x }}</div>\n");  // only the last extension goes
  // The extension matches in upper case too, and the module is named Legacy without it.
  tree.write("src/Legacy.PHP", "<?php\nuse App\\Models\\User;\necho 1;\n");  // no namespace: no references
  tree.write("src/Notes.txt", "x\n");
  tree.write("src/README.md", "x\n");
  tree.write("src/composer.json", "{}\n");
  tree.write("src/.php-cs-fixer.php", "<?php\nreturn [];\n");  // a hidden name
  // This directory and the next two each hold a PHP file, so only the directory's name can be the
  // reason for leaving them out.
  tree.write("src/vendor/Dep.php", "<?php\n");
  tree.write("src/build/Gen.php", "<?php\n");
  tree.write("src/.git/hook.php", "<?php\n");
  tree.write("src/Empty/readme.txt", "x\n");  // no PHP inside: no module
  tree.mkdir("src/Empty/Nothing");
  tree.write("src/Blank/Zero.php", "\n  \n");  // a file of 0 lines still makes its directory a module
  tree.mkdir("src/Named.php");                 // a directory named like a PHP file is a directory
  tree.write("src/Named.php/Inner.php", "<?php\n");

  EXPECT_EQ(scan(tree, {{"App", "src"}}),
            "package blog path= lines=12\n"
            "  module src path=src lines=12\n"
            "    module Blank path=src/Blank lines=0\n"
            "      module Zero path=src/Blank/Zero.php lines=0\n"
            "    module Legacy path=src/Legacy.PHP lines=3\n"
            "    module Models path=src/Models lines=4\n"
            "      module User path=src/Models/User.php lines=4\n"
            "        -> blog src::Services::Mailer @src/Models/User.php:4 | use App\\Services\\Mailer;\n"
            "    module Named.php path=src/Named.php lines=1\n"
            "      module Inner path=src/Named.php/Inner.php lines=1\n"
            "    module Services path=src/Services lines=3\n"
            "      module Mailer path=src/Services/Mailer.php lines=3\n"
            "    module views path=src/views lines=1\n"
            "      module index.blade path=src/views/index.blade.php lines=1\n");
}

TEST(ScanPhpPackage, EmptyAndMissingPsr4Directories) {
  // A mapped directory that does not exist is no failure: scan() expects an ok status. In the
  // rendering "lines=-" stands for no count at all, which differs from "lines=0".
  TempTree tree;
  tree.mkdir("src");
  tree.write("lib", "not a directory\n");
  // An empty PSR-4 directory is still a module (without a count); a missing
  // one, or a file, gives none. With nothing counted the package has no count.
  EXPECT_EQ(scan(tree, {{"App", "src"}, {"Gone", "missing"}, {"Lib", "lib"}}),
            "package blog path= lines=-\n"
            "  module src path=src lines=-\n");
}

// Neither a, a/b nor lib is mapped itself; they appear as groups that join the mapped directories
// below them. Counts add up on the way: d is D 2 plus Sub 2, b is c 1 plus d 4, and the package is
// a 5 plus lib 5, so 10.
TEST(ScanPhpPackage, Psr4DirectoriesSharingAFirstComponentMeetInAGroup) {
  TempTree tree;
  tree.write("lib/core/Cache.php", "<?php\n1;\n");
  tree.write("lib/ext/Redis.php", "<?php\n1;\n2;\n");
  tree.write("a/b/c/C.php", "<?php\n");
  tree.write("a/b/d/D.php", "<?php\n1;\n");
  tree.write("a/b/d/Sub/E.php", "<?php\n1;\n");
  // The mappings are listed out of order and one has a trailing slash; the tree comes out sorted
  // by name and without the slash.
  EXPECT_EQ(scan(tree, {{"Ext", "lib/ext"}, {"Core", "lib/core/"}, {"C", "a/b/c"}, {"D", "a/b/d"}}),
            "package blog path= lines=10\n"
            "  module a path=a lines=5\n"
            "    module b path=a/b lines=5\n"
            "      module c path=a/b/c lines=1\n"
            "        module C path=a/b/c/C.php lines=1\n"
            "      module d path=a/b/d lines=4\n"
            "        module D path=a/b/d/D.php lines=2\n"
            "        module Sub path=a/b/d/Sub lines=2\n"
            "          module E path=a/b/d/Sub/E.php lines=2\n"
            "  module lib path=lib lines=5\n"
            "    module core path=lib/core lines=2\n"
            "      module Cache path=lib/core/Cache.php lines=2\n"
            "    module ext path=lib/ext lines=3\n"
            "      module Redis path=lib/ext/Redis.php lines=3\n");
}

// App and Dup each bring Kernel 2 and Domain 1, and the mapping of src/Domain brings 1 more: 3 + 3
// + 1 = 7. Repeated directories therefore count their lines again.
TEST(ScanPhpPackage, GroupsWithTheFirstComponentItselfMapped) {
  TempTree tree;
  tree.write("src/Kernel.php", "<?php\n1;\n");
  tree.write("src/Domain/Order.php", "<?php\n");
  // One directory mapped twice lists its modules twice; a group keeps a
  // count even when it is 0, and a deeper mapping of a directory already
  // listed is added beside it, not merged.
  EXPECT_EQ(scan(tree, {{"App", "src"}, {"Dup", "src/"}, {"Domain", "src/Domain"}}),
            "package blog path= lines=7\n"
            "  module src path=src lines=7\n"
            "    module Domain path=src/Domain lines=1\n"
            "      module Order path=src/Domain/Order.php lines=1\n"
            "    module Domain path=src/Domain lines=1\n"
            "      module Order path=src/Domain/Order.php lines=1\n"
            "    module Domain path=src/Domain lines=1\n"
            "      module Order path=src/Domain/Order.php lines=1\n"
            "    module Kernel path=src/Kernel.php lines=2\n"
            "    module Kernel path=src/Kernel.php lines=2\n");
}

TEST(ScanPhpPackage, PrefixMappedToTheRootResolvesNamesButMakesNoModule) {
  TempTree tree;
  // Lies below the root mapping only. No module is made from that mapping, so this file is missing
  // from the tree and from the count.
  tree.write("Models/User.php", "<?php\nnamespace App\\Models;\nuse App\\Http\\Kernel;\nuse App\\Models;\n");
  tree.write("src/X.php", "<?php\n");
  EXPECT_EQ(scan(tree, {{"App", ""}, {"App\\Models", "./"}, {"X", "src"}}),
            "package blog path= lines=1\n"
            "  module src path=src lines=1\n"
            "    module X path=src/X.php lines=1\n");

  // The same names from a file that is scanned.
  tree.write("src/Y.php", "<?php\nnamespace X;\nuse App\\Http\\Kernel;\nuse App\\Models;\n");
  // The full tree is not compared here, only the two references the new file adds.
  std::string scanned = scan(tree, {{"App", ""}, {"App\\Models", "./"}, {"X", "src"}});
  // App is the root itself, so what remains of the name after the prefix is the whole module path.
  EXPECT_NE(scanned.find("-> blog Http::Kernel @src/Y.php:3"), std::string::npos) << scanned;
  // Both prefixes fit App\Models. Through App it would resolve to Models; the longer prefix leaves
  // nothing over, which is written as "." for the root.
  EXPECT_NE(scanned.find("-> blog . @src/Y.php:4"), std::string::npos) << scanned;
}

// composer.json may point anywhere; only directories inside the workspace
// become modules or resolve names.
TEST(ScanPhpPackage, Psr4DirectoriesOutsideTheRootAreLeftOut) {
  TempTree tree;
  tree.write("outside/Shared/Str.php", "<?php\n");
  // Three imports, one for each way a mapping can leave the workspace: through "..", by an
  // absolute path, and through a link.
  tree.write("ws/src/A.php", "<?php\nnamespace App;\nuse Shared\\Str;\nuse Abs\\Str;\nuse Linked\\Str;\n");
  fs::create_directory_symlink(tree.root() / "outside", tree.root() / "ws/linked");
  // The Shared directory begins with the text of the root and still lies outside, so comparing the
  // unresolved text alone would let it in.
  Psr4Map map = {{"App", tree.root() / "ws/src"},
                 {"Shared", tree.root() / "ws/../outside"},
                 {"Abs", tree.root() / "outside"},
                 {"Linked", tree.root() / "ws/linked"}};
  BuildingBlock package = blog_package();
  // The workspace is ws, not the top of the temporary tree, so that outside can be a real sibling
  // of it. That is why scan(), which passes the top, is not used.
  ASSERT_TRUE(scan_php_package(map, tree.root() / "ws", ScanOptions{}, package).ok());
  // The link stays inside the root as written, so its prefix still resolves
  // names; it is not followed to make a module.
  EXPECT_EQ(render_tree({package}, testing::SymbolText::kNamed),
            "package blog path= lines=5\n"
            "  module src path=src lines=5\n"
            "    module A path=src/A.php lines=5\n"
            "      -> blog linked::Str @src/A.php:5 | use Linked\\Str;\n");
}

// The four lines counted are A, Alias, C and B, one each. Up and Self would recurse without end if
// they were followed, and Out and Secret.php lead to files outside ws.
TEST(ScanPhpPackage, LinksNeitherLoopNorLeaveTheWorkspace) {
  TempTree tree;
  tree.write("elsewhere/Secret.php", "<?php\n");
  tree.write("ws/src/A.php", "<?php\n");
  tree.write("ws/src/Sub/B.php", "<?php\n");
  // No prefix maps shared, so C.php can be reached only through the link below and is listed under
  // the link's path, src/Shared/C.php.
  tree.write("ws/shared/C.php", "<?php\n");
  fs::create_directory_symlink("..", tree.root() / "ws/src/Sub/Up");        // back to src
  fs::create_directory_symlink(".", tree.root() / "ws/src/Self");           // to itself
  fs::create_directory_symlink("../shared", tree.root() / "ws/src/Shared");  // inside the workspace: followed
  fs::create_directory_symlink(tree.root() / "elsewhere", tree.root() / "ws/src/Out");
  fs::create_symlink(tree.root() / "elsewhere/Secret.php", tree.root() / "ws/src/Secret.php");
  // A link to a file inside the workspace makes a module of its own, so the line of A.php is
  // counted under both names.
  fs::create_symlink(tree.root() / "ws/src/A.php", tree.root() / "ws/src/Alias.php");

  Psr4Map map = {{"App", tree.root() / "ws/src"}};
  BuildingBlock package = blog_package();
  ASSERT_TRUE(scan_php_package(map, tree.root() / "ws", ScanOptions{}, package).ok());
  EXPECT_EQ(render_tree({package}, testing::SymbolText::kNamed),
            "package blog path= lines=4\n"
            "  module src path=src lines=4\n"
            "    module A path=src/A.php lines=1\n"
            "    module Alias path=src/Alias.php lines=1\n"
            "    module Shared path=src/Shared lines=1\n"
            "      module C path=src/Shared/C.php lines=1\n"
            "    module Sub path=src/Sub lines=1\n"
            "      module B path=src/Sub/B.php lines=1\n");
}

// Ignore paths are matched below the workspace root only: the root's own
// location (here below a directory named "legacy") never counts.
TEST(ScanPhpPackage, IgnorePathsAreTakenRelativeToTheRoot) {
  TempTree tree;
  // If names above the root were matched as well, the legacy in this path could rule out the whole
  // workspace.
  fs::path root = tree.root() / "legacy" / "ws";
  tree.write("legacy/ws/src/Keep.php", "<?php\n");
  tree.write("legacy/ws/src/legacy/Old.php", "<?php\n");
  // Only Gen is ignored; its parent Api stays a module because Real.php is still in it.
  tree.write("legacy/ws/src/Api/Gen/Client.php", "<?php\n");
  tree.write("legacy/ws/src/Api/Real.php", "<?php\n");
  ScanOptions options;
  // The first entry starts at the root, the second matches in the middle of src/Api/Gen, so an
  // entry need not begin at the top of the workspace.
  options.ignore_paths = std::vector<std::string>{"src/legacy", "Api/Gen"};
  Psr4Map map = {{"App", root / "src"}};
  BuildingBlock package = blog_package();
  ASSERT_TRUE(scan_php_package(map, root, options, package).ok());
  EXPECT_EQ(render_tree({package}, testing::SymbolText::kNamed),
            "package blog path= lines=2\n"
            "  module src path=src lines=2\n"
            "    module Api path=src/Api lines=1\n"
            "      module Real path=src/Api/Real.php lines=1\n"
            "    module Keep path=src/Keep.php lines=1\n");
}

TEST(ScanPhpPackage, FileThatIsNotUtf8IsSkippedWithAWarning) {
  TempTree tree;
  tree.write("src/Good.php", "<?php\n");
  // In UTF-8 the byte e9 opens a three-byte sequence, but a newline follows it, so the text is
  // malformed.
  tree.write("src/Latin1.php", "<?php\n// caf\xe9\n");
  // Has to exist before the scan, or the warning would be logged with nothing capturing it.
  LogCapture capture(kLogTarget);
  // One unreadable text costs only its own module: the scan still succeeds and the total leaves
  // that file out.
  EXPECT_EQ(scan(tree, {{"App", "src"}}),
            "package blog path= lines=1\n"
            "  module src path=src lines=1\n"
            "    module Good path=src/Good.php lines=1\n");
  std::vector<std::string> warnings;
  // The same target also carries DEBUG lines about modules made, so only warnings are picked out
  // for the comparison.
  for (const std::string& line : capture.lines()) {
    if (line.starts_with("WARN ")) warnings.push_back(line);
  }
  EXPECT_EQ(warnings, std::vector<std::string>{"WARN Skipped PHP file " + (tree.root() / "src/Latin1.php").string() +
                                               ": stream did not contain valid UTF-8"});
}

TEST(ScanPhpPackage, DebugEventsNameTheModulesMade) {
  TempTree tree;
  tree.write("src/Models/User.php", "<?php\n");
  tree.write("src/Top.php", "<?php\n");
  LogCapture capture(kLogTarget);
  // Only the log matters here, so the rendered tree is dropped. The trailing slash must not lose
  // the directory's name: Top is still reported in "src".
  scan(tree, {{"App", "src/"}});
  std::vector<std::string> lines = capture.lines();
  // Sorted so that the test does not depend on the order in which the modules are made.
  std::sort(lines.begin(), lines.end());
  // The mapped directory src gets no "directory module" event of its own; only Models, found below
  // it, does.
  EXPECT_EQ(lines, (std::vector<std::string>{"DEBUG Created PHP directory module: Models",
                                             "DEBUG Created PHP file module: Top in directory: Some(\"src\")",
                                             "DEBUG Created PHP file module: User in directory: Some(\"Models\")"}));
}

TEST(ScanPhpPackage, PackageStaysUnchangedWhenAPsr4DirectoryCannotBeListed) {
  // The super-user can list a directory whatever its mode, so the failure this test needs would
  // not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  TempTree tree;
  tree.write("src/A.php", "<?php\n");
  tree.write("lib/B.php", "<?php\n");
  fs::permissions(tree.root() / "lib", fs::perms::none);
  // src can be scanned, so there is a good result that could leak into the package if it were
  // filled before lib fails.
  Psr4Map map = {{"App", tree.root() / "src"}, {"Lib", tree.root() / "lib"}};
  BuildingBlock package = blog_package();
  Status<std::string> status = scan_php_package(map, tree.root(), ScanOptions{}, package);
  // Restored before the first ASSERT, which would leave the test early on failure; the temporary
  // tree needs the access back to be deleted.
  fs::permissions(tree.root() / "lib", fs::perms::owner_all);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), (tree.root() / "lib").string() + ": Permission denied");
  // Compares the whole block, so a child or a line count left behind by the failed scan would
  // show.
  EXPECT_EQ(package, blog_package());
}

TEST(ScanPhpEntry, FileDirectoryAndAnythingElse) {
  TempTree tree;
  tree.write("src/A.php", "<?php\n1;\n");
  tree.write("src/Sub/B.php", "<?php\n");
  tree.mkdir("src/Empty");
  tree.write("src/c.txt", "x\n");
  // The context keeps only a pointer to the options, so they have to outlive it.
  static const ScanOptions kOptions;
  PhpScanContext context;
  context.package_name = "blog";
  context.options = &kOptions;
  context.root = tree.root();
  fs::path dir = tree.root() / "src";

  std::optional<ModuleValue> file = scan_php_entry(dir / "A.php", context, dir);
  // ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->lines, 2u);
  // The path is relative to the context's root, not to the directory passed as third argument,
  // which would give "A.php".
  EXPECT_EQ(file->block.path, "src/A.php");

  std::optional<ModuleValue> sub = scan_php_entry(dir / "Sub", context, dir);
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->block.name, "Sub");
  EXPECT_EQ(sub->lines, 1u);
  ASSERT_EQ(sub->block.children.size(), 1u);

  // An empty directory found during the walk gives nothing, while an empty one that is mapped
  // directly still becomes a module.
  EXPECT_FALSE(scan_php_entry(dir / "Empty", context, dir).has_value());
  EXPECT_FALSE(scan_php_entry(dir / "c.txt", context, dir).has_value());
  // A missing entry gives the same empty value as one without PHP; the caller gets no error to
  // tell them apart.
  EXPECT_FALSE(scan_php_entry(dir / "missing.php", context, dir).has_value());
}

// Builds a module whose path is derived from its name; a count of nullopt means nothing was
// counted. The name is copied, not moved, since the same call also reads it for the path.
BuildingBlock module(std::string name, std::optional<std::uint64_t> lines, std::vector<BuildingBlock> children = {}) {
  BuildingBlock block(name, "p/" + name, BuildingBlockKind::Module, Language::Php);
  block.lines_of_code = lines;
  block.children = std::move(children);
  return block;
}

// Blocks of the same name are joined at each level and the rest are added. An absent count takes
// the other side's value, so a becomes 3, while b becomes 2 + 3 = 5. A parent's count is not
// worked out again from its children, which is why a shows 3 above a b of 5.
TEST(MergeBlockByName, MergesLevelByLevelAndAddsCounts) {
  std::vector<BuildingBlock> list;
  list.push_back(module("a", std::nullopt, {module("b", 2, {module("c", 2)})}));
  merge_block_by_name(list, module("x", 1));
  merge_block_by_name(list, module("a", 3, {module("b", 3, {module("d", 3)}), module("e", std::nullopt)}));
  EXPECT_EQ(render_tree(list, testing::SymbolText::kNamed),
            "module a path=p/a lines=3\n"
            "  module b path=p/b lines=5\n"
            "    module c path=p/c lines=2\n"
            "    module d path=p/d lines=3\n"
            "  module e path=p/e lines=-\n"
            "module x path=p/x lines=1\n");
}

}  // namespace
}  // namespace velkor::scanner::php
