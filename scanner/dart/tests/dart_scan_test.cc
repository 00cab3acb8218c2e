// Dart package discovery and module trees, on small trees built per test.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/testing/tree_text.h"
#include "scanner/dart/module_scanner.h"
#include "scanner/dart/package_finder.h"

namespace velkor::scanner::dart {
namespace {

using testing::TempTree;

std::string render(const std::vector<BuildingBlock>& blocks) { return testing::render_tree(blocks); }

// Turns tests on and leaves the other options at their defaults, so a test that needs more sets it
// on the returned copy.
ScanOptions core_options() {
  ScanOptions options;
  options.include_tests = true;
  return options;
}

// Three trees cover the three outcomes of discovery: some usable packages, no pubspec at all, and
// pubspecs that all fail.
TEST(DiscoverDartPackages, EveryPubspecInWalkOrderBadOnesSkipped) {
  TempTree tree;
  // The dependency values take three shapes, a scalar, a mapping and null, since only the keys
  // count. They are written out of order to show the sorting: path, flutter, args comes back as
  // args, flutter, path.
  tree.write("pubspec.yaml", "name: root_app\ndependencies:\n  path: ^1.0.0\n  flutter:\n    sdk: flutter\n  args:\n");
  tree.write("apps/a/pubspec.yaml", "name: a\n");
  // Three ways to be unusable: no name, a name that is present but empty, and YAML that does not
  // parse. None of them may stop the packages around it from being found.
  tree.write("apps/noname/pubspec.yaml", "description: no name here\n");
  tree.write("apps/empty/pubspec.yaml", "name: ''\n");
  tree.write("apps/broken/pubspec.yaml", "name: [\n");
  // Valid pubspecs that must still not appear: one in a skipped folder, one in a hidden folder,
  // and one whose file name differs in case from "pubspec.yaml".
  tree.write("build/x/pubspec.yaml", "name: built\n");
  tree.write(".dart_tool/y/pubspec.yaml", "name: tool\n");
  tree.write("apps/Pubspec.yaml", "name: capital\n");
  Result<std::vector<BuildingBlock>> packages = discover_dart_packages(tree.root());
  ASSERT_TRUE(packages.ok()) << packages.error();
  ASSERT_EQ(packages->size(), 2u);
  // The nested package comes first because "apps" sorts before "pubspec.yaml" in the root folder.
  // The root package has an empty path, as paths are relative to the workspace.
  EXPECT_EQ((*packages)[0].name, "a");
  EXPECT_EQ((*packages)[0].path, "apps/a");
  EXPECT_EQ((*packages)[1].name, "root_app");
  EXPECT_EQ((*packages)[1].path, "");
  EXPECT_EQ((*packages)[1].references,
            (std::vector<DependencyReference>{DependencyReference::plain("args", "args"),
                                              DependencyReference::plain("flutter", "flutter"),
                                              DependencyReference::plain("path", "path")}));

  // Read directly, the error has no "Failed to read Dart package at" prefix;
  // discover_dart_packages adds that around it.
  Result<BuildingBlock> nameless = read_dart_package(tree.path("apps/noname"), tree.root());
  ASSERT_FALSE(nameless.ok());
  EXPECT_EQ(nameless.error(), "pubspec.yaml has no `name` field: " + tree.path("apps/noname/pubspec.yaml").string());

  TempTree empty;
  empty.write("lib/a.dart", "");
  Result<std::vector<BuildingBlock>> none = discover_dart_packages(empty.root());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No Dart package (pubspec.yaml) found in: " + empty.root().string());

  // Only pubspecs that fail: the answer names the first and why it failed.
  TempTree broken;
  // The root's parse failure is the one reported, because "pubspec.yaml" sorts before "tool" in
  // the walk.
  broken.write("pubspec.yaml", "name: [unclosed\n");
  broken.write("tool/pubspec.yaml", "version: 1.0.0\n");
  Result<std::vector<BuildingBlock>> failed = discover_dart_packages(broken.root());
  ASSERT_FALSE(failed.ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // leaves the rest of the YAML library's message, with its position details, open.
  EXPECT_EQ(failed.error().rfind("Failed to read Dart package at " + broken.root().string() + ": Failed to parse " +
                                     broken.path("pubspec.yaml").string() + ": did not find expected",
                                 0),
            0u)
      << failed.error();
}

// The folders are listed side by side; the packages and the warnings still
// come in walk order (names sorted, a folder before the entries after it),
// and links are never followed.
TEST(DiscoverDartPackages, ManyFoldersKeepWalkOrderAndWarnings) {
  TempTree tree;
  std::vector<std::string> want;
  std::vector<std::string> want_warnings;
  // Every third folder (2, 5, 8, 11) gets a nameless deep pubspec. That makes 4 warnings and 20
  // packages: 8 deep ones and the 12 directly in the p folders.
  for (int i = 0; i < 12; ++i) {
    const std::string dir = "p" + std::to_string(i) + "/lib/deep/er";
    if (i % 3 == 2) {
      tree.write(dir + "/pubspec.yaml", "version: 1\n");
      want_warnings.push_back("WARN Failed to read Dart package at " + tree.path(dir).string() +
                              ": pubspec.yaml has no `name` field: " + tree.path(dir + "/pubspec.yaml").string());
    } else {
      tree.write(dir + "/pubspec.yaml", "name: n" + std::to_string(i) + "\n");
      want.push_back("n" + std::to_string(i) + "@" + dir);
    }
    tree.write("p" + std::to_string(i) + "/pubspec.yaml", "name: p" + std::to_string(i) + "\n");
    want.push_back("p" + std::to_string(i) + "@p" + std::to_string(i));
    // A pubspec in a skipped folder beside each good one; a single "skipped" in the result would
    // show that the walk went in.
    tree.write("p" + std::to_string(i) + "/node_modules/x/pubspec.yaml", "name: skipped\n");
  }
  // Walk order is the order of the pubspecs' paths: "p1/lib/.../pubspec.yaml"
  // before "p1/pubspec.yaml", and both before "p10/...".
  auto pubspec_of = [](const std::string& entry) { return entry.substr(entry.find('@') + 1) + "/pubspec.yaml"; };
  // Sorting the "name@path" entries as they stand would order them by name, so the pubspec path is
  // the key. Plain byte order equals walk order here because '/' sorts below the digits, which
  // puts "p1/pubspec.yaml" before "p10/lib/deep/er/pubspec.yaml".
  std::sort(want.begin(), want.end(),
            [&](const std::string& a, const std::string& b) { return pubspec_of(a) < pubspec_of(b); });
  // The warnings share their text up to the folder, so sorting the whole lines sorts by path: p11,
  // p2, p5, p8.
  std::sort(want_warnings.begin(), want_warnings.end());
  // The first link leads from p0/lib back up to the workspace root, a cycle if followed; the
  // second would show the packages of p1 again under zz.
  tree.link("p0/lib/up", "../..");
  tree.link("zz", "p1");
  // The capture has to exist before discovery runs, since the warnings are logged during that
  // call.
  testing::LogCapture warnings("velkor_scanner::dart::package_finder");
  Result<std::vector<BuildingBlock>> packages = discover_dart_packages(tree.root());
  ASSERT_TRUE(packages.ok()) << packages.error();
  std::vector<std::string> got;
  for (const BuildingBlock& package : *packages) got.push_back(package.name + "@" + package.path);
  EXPECT_EQ(got, want);
  EXPECT_EQ(warnings.lines(), want_warnings);
}

// One workspace of four packages is scanned twice, first plainly with the whole tree compared,
// then with tests included and a package filter.
TEST(DartModuleTree, GroupFoldersGeneratedTestsAndCrossReferences) {
  TempTree tree;
  tree.write("app/pubspec.yaml", "name: app\ndependencies:\n  core:\n    path: ../core\n");
  // A file outside lib, directly in the package folder: the expected tree puts it in a module
  // named after that folder, with the package's own path. It counts 2 lines, not 3, as the blank
  // one is left out.
  tree.write("app/main.dart", "import 'package:app/src/a.dart';\n\nvoid main() {}\n");
  // One directive for each outcome: a declared package, a package that app's pubspec does not
  // declare, a sibling file, and a generated part. The first three give references with their line
  // numbers; the generated part gives none.
  tree.write("app/lib/src/a.dart",
            "import 'package:core/core.dart';\nimport 'package:util/u.dart';\nexport 'b.dart';\npart 'a.g.dart';\n");
  // From app/lib/src three steps up reach the workspace root, outside app, so b.dart ends up
  // without references.
  tree.write("app/lib/src/b.dart", "import '../../../escape.dart';\n");
  // A generated file is neither a module nor counted: lib shows 5 lines, 4 from a.dart and 1 from
  // b.dart.
  tree.write("app/lib/src/a.g.dart", "part of 'a.dart';\n");
  tree.write("app/lib/src/a_test.dart", "void t() {}\n");
  tree.write("app/test/widget_test.dart", "void t() {}\n");
  // A package inside app is listed on its own, and its files do not show up in app's tree. It
  // comes before app because "example" sorts before "pubspec.yaml".
  tree.write("app/example/pubspec.yaml", "name: example\n");
  tree.write("app/example/lib/e.dart", "");
  // A folder without Dart files leaves no module in the tree.
  tree.write("app/assets/logo.txt", "");
  tree.write("core/pubspec.yaml", "name: core\n");
  // Closes a cycle between app and core. The pubspec of core declares no dependencies, so its
  // package reference to app can come only from this import.
  tree.write("core/lib/core.dart", "import 'package:app/src/b.dart';\n");
  tree.write("util/pubspec.yaml", "name: util\n");
  tree.write("util/lib/u.dart", "");

  ScanOptions options;  // no tests, as a plain scan
  DartPackageFinder finder;
  ScanResult scanned = finder.find_packages(tree.root(), options);
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  // Line counts add up from the files: app has 7, made of 2 in main.dart and 5 below lib. A "-" in
  // a reference stands for a missing module path, as in the package-level "-> util - util", which
  // app's pubspec does not declare.
  EXPECT_EQ(render(*scanned),
            "package example path=app/example lines=0\n"
            "  module lib path=app/example/lib lines=0\n"
            "    other e path=app/example/lib/e.dart lines=0\n"
            "package app path=app lines=7\n"
            "  -> core - core\n"
            "  -> util - util\n"
            "  module app path=app lines=2\n"
            "    other main path=app/main.dart lines=2\n"
            "      -> app lib::src::a a @app/main.dart:1 | import 'package:app/src/a.dart';\n"
            "  module lib path=app/lib lines=5\n"
            "    module src path=app/lib/src lines=5\n"
            "      other a path=app/lib/src/a.dart lines=4\n"
            "        -> core lib::core core @app/lib/src/a.dart:1 | import 'package:core/core.dart';\n"
            "        -> util lib::u u @app/lib/src/a.dart:2 | import 'package:util/u.dart';\n"
            "        -> app lib::src::b b @app/lib/src/a.dart:3 | export 'b.dart';\n"
            "      other b path=app/lib/src/b.dart lines=1\n"
            "package core path=core lines=1\n"
            "  -> app - app\n"
            "  module lib path=core/lib lines=1\n"
            "    other core path=core/lib/core.dart lines=1\n"
            "      -> app lib::src::b b @core/lib/core.dart:1 | import 'package:app/src/b.dart';\n"
            "package util path=util lines=0\n"
            "  module lib path=util/lib lines=0\n"
            "    other u path=util/lib/u.dart lines=0\n");

  ScanOptions with_tests = core_options();
  // find_packages applies this filter to the discovered packages before it scans their modules.
  with_tests.package_filter = std::vector<std::string>{"app"};
  ScanResult tests = finder.find_packages(tree.root(), with_tests);
  ASSERT_TRUE(tests.ok());
  const std::string text = render(*tests);
  // The plain scan above shows neither of these files; with tests included, both the `_test.dart`
  // file beside the sources and the one under test/ appear.
  EXPECT_NE(text.find("a_test path=app/lib/src/a_test.dart"), std::string::npos) << text;
  EXPECT_NE(text.find("widget_test path=app/test/widget_test.dart"), std::string::npos) << text;
  EXPECT_EQ(text.find("-> core core lib::core"), std::string::npos) << "core is filtered out: " << text;
}

// An import of a package outside the workspace is a reference only when
// external references are asked for: to that package, with the module's
// name and no module path.
TEST(DartModuleTree, OutsideImportsOnlyWhenAsked) {
  TempTree tree;
  tree.write("pubspec.yaml", "name: app\n");
  tree.write("lib/main.dart", "import 'dart:io';\nimport 'package:http/http.dart';\n");
  struct Case {
    bool include_external;
    std::string tree;
  };
  // The two trees differ in the last line alone: asking for external references changes neither
  // the modules nor their line counts.
  const Case cases[] = {
      {false,
       "package app path= lines=2\n"
       "  module lib path=lib lines=2\n"
       "    other main path=lib/main.dart lines=2\n"},
      {true,
       "package app path= lines=2\n"
       "  module lib path=lib lines=2\n"
       "    other main path=lib/main.dart lines=2\n"
       "      -> http - http @lib/main.dart:2 | import 'package:http/http.dart';\n"},
  };
  for (const Case& c : cases) {
    ScanOptions options = core_options();
    options.include_external = c.include_external;
    ScanResult scanned = DartPackageFinder().find_packages(tree.root(), options);
    ASSERT_TRUE(scanned.ok()) << scanned.error();
    EXPECT_EQ(render(*scanned), c.tree) << c.include_external;
  }
}

// A folder that cannot be listed costs only what lies below it, with a
// warning naming it.
TEST(DartModuleTree, UnreadableFolderIsSkippedWithAWarning) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  TempTree tree;
  tree.write("pubspec.yaml", "name: app\n");
  tree.write("lib/a/a.dart", "void a() {}\n");
  tree.write("lib/b/b.dart", "void b() {}\n");
  std::filesystem::permissions(tree.path("lib/b"), std::filesystem::perms::none);
  // Listens to the module scanner's log target, because it is the module scan that reports the
  // folder it cannot list.
  testing::LogCapture log("velkor_scanner::dart::module_scanner");
  ScanResult scanned = DartPackageFinder().find_packages(tree.root(), core_options());
  // Access is restored before the first ASSERT, which leaves the test at once on failure and would
  // otherwise leave the folder locked.
  std::filesystem::permissions(tree.path("lib/b"), std::filesystem::perms::owner_all);
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  // The unreadable folder is missing altogether rather than shown as an empty module, and lib
  // counts only the one line of a.dart.
  EXPECT_EQ(render(*scanned),
            "package app path= lines=1\n"
            "  module lib path=lib lines=1\n"
            "    module a path=lib/a lines=1\n"
            "      other a path=lib/a/a.dart lines=1\n");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARN Cannot read directory " + tree.path("lib/b").string() +
                                                   ": Permission denied"}));
}

}  // namespace
}  // namespace velkor::scanner::dart
