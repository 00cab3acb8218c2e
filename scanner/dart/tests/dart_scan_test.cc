// Dart package discovery and module trees, on small trees built per test.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/common/tests/temp_tree.h"
#include "scanner/common/tests/tree_render.h"
#include "scanner/dart/module_scanner.h"
#include "scanner/dart/package_finder.h"

namespace velkor::scanner::dart {
namespace {

using velkor::testing::TempTree;

std::string render(const std::vector<BuildingBlock>& blocks) { return velkor::testing::render_blocks(blocks); }

ScanOptions core_options() {
  ScanOptions options;
  options.include_tests = true;
  return options;
}

TEST(DiscoverDartPackages, EveryPubspecInWalkOrderBadOnesSkipped) {
  TempTree tree;
  tree.file("pubspec.yaml", "name: root_app\ndependencies:\n  path: ^1.0.0\n  flutter:\n    sdk: flutter\n  args:\n");
  tree.file("apps/a/pubspec.yaml", "name: a\n");
  tree.file("apps/noname/pubspec.yaml", "description: no name here\n");
  tree.file("apps/empty/pubspec.yaml", "name: ''\n");
  tree.file("apps/broken/pubspec.yaml", "name: [\n");
  tree.file("build/x/pubspec.yaml", "name: built\n");
  tree.file(".dart_tool/y/pubspec.yaml", "name: tool\n");
  tree.file("apps/Pubspec.yaml", "name: capital\n");
  Result<std::vector<BuildingBlock>> packages = discover_dart_packages(tree.root());
  ASSERT_TRUE(packages.ok()) << packages.error();
  ASSERT_EQ(packages->size(), 2u);
  EXPECT_EQ((*packages)[0].name, "a");
  EXPECT_EQ((*packages)[0].path, "apps/a");
  EXPECT_EQ((*packages)[1].name, "root_app");
  EXPECT_EQ((*packages)[1].path, "");
  EXPECT_EQ((*packages)[1].references,
            (std::vector<DependencyReference>{DependencyReference::plain("args", "args"),
                                              DependencyReference::plain("flutter", "flutter"),
                                              DependencyReference::plain("path", "path")}));

  Result<BuildingBlock> nameless = read_dart_package(tree.path("apps/noname"), tree.root());
  ASSERT_FALSE(nameless.ok());
  EXPECT_EQ(nameless.error(), "pubspec.yaml has no `name` field: " + tree.path("apps/noname/pubspec.yaml").string());

  TempTree empty;
  empty.file("lib/a.dart", "");
  Result<std::vector<BuildingBlock>> none = discover_dart_packages(empty.root());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No Dart package (pubspec.yaml) found in: " + empty.root().string());
}

TEST(DartModuleTree, GroupFoldersGeneratedTestsAndCrossReferences) {
  TempTree tree;
  tree.file("app/pubspec.yaml", "name: app\ndependencies:\n  core:\n    path: ../core\n");
  tree.file("app/main.dart", "import 'package:app/src/a.dart';\n\nvoid main() {}\n");
  tree.file("app/lib/src/a.dart",
            "import 'package:core/core.dart';\nimport 'package:util/u.dart';\nexport 'b.dart';\npart 'a.g.dart';\n");
  tree.file("app/lib/src/b.dart", "import '../../../escape.dart';\n");
  tree.file("app/lib/src/a.g.dart", "part of 'a.dart';\n");
  tree.file("app/lib/src/a_test.dart", "void t() {}\n");
  tree.file("app/test/widget_test.dart", "void t() {}\n");
  tree.file("app/example/pubspec.yaml", "name: example\n");
  tree.file("app/example/lib/e.dart", "");
  tree.file("app/assets/logo.txt", "");
  tree.file("core/pubspec.yaml", "name: core\n");
  tree.file("core/lib/core.dart", "import 'package:app/src/b.dart';\n");
  tree.file("util/pubspec.yaml", "name: util\n");
  tree.file("util/lib/u.dart", "");

  ScanOptions options;  // no tests, as a plain scan
  DartPackageFinder finder;
  ScanResult scanned = finder.find_packages(tree.root(), options);
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_EQ(render(*scanned),
            "example path=app/example kind=1 lines=0\n"
            "  lib path=app/example/lib kind=2 lines=0\n"
            "    e path=app/example/lib/e.dart kind=5 lines=0\n"
            "app path=app kind=1 lines=7\n"
            "  -> core core -\n"
            "  -> util util -\n"
            "  app path=app kind=2 lines=2\n"
            "    main path=app/main.dart kind=5 lines=2\n"
            "      -> app a lib::src::a @app/main.dart:1\n"
            "  lib path=app/lib kind=2 lines=5\n"
            "    src path=app/lib/src kind=2 lines=5\n"
            "      a path=app/lib/src/a.dart kind=5 lines=4\n"
            "        -> core core lib::core @app/lib/src/a.dart:1\n"
            "        -> util u lib::u @app/lib/src/a.dart:2\n"
            "        -> app b lib::src::b @app/lib/src/a.dart:3\n"
            "      b path=app/lib/src/b.dart kind=5 lines=1\n"
            "core path=core kind=1 lines=1\n"
            "  -> app app -\n"
            "  lib path=core/lib kind=2 lines=1\n"
            "    core path=core/lib/core.dart kind=5 lines=1\n"
            "      -> app b lib::src::b @core/lib/core.dart:1\n"
            "util path=util kind=1 lines=0\n"
            "  lib path=util/lib kind=2 lines=0\n"
            "    u path=util/lib/u.dart kind=5 lines=0\n");

  ScanOptions with_tests = core_options();
  with_tests.package_filter = std::vector<std::string>{"app"};
  ScanResult tests = finder.find_packages(tree.root(), with_tests);
  ASSERT_TRUE(tests.ok());
  const std::string text = render(*tests);
  EXPECT_NE(text.find("a_test path=app/lib/src/a_test.dart"), std::string::npos) << text;
  EXPECT_NE(text.find("widget_test path=app/test/widget_test.dart"), std::string::npos) << text;
  EXPECT_EQ(text.find("-> core core lib::core"), std::string::npos) << "core is filtered out: " << text;
}

}  // namespace
}  // namespace velkor::scanner::dart
