// The Dart fixture under tests/fixtures, scanned whole.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "scanner/testing/log_capture.h"
#include "scanner/testing/tree_text.h"
#include "scanner/dart/package_finder.h"
#include "scanner/dart/registration.h"

namespace velkor::scanner::dart {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;

// Scans the fixture twice, as each pass listens to another log target: first the module scanner's,
// then the package finder's.
TEST(DartFixtures, TwoPackagesWithEveryDirectiveKind) {
  // app and core import each other; import, export, part and deferred
  // directives count; main.g.dart is generated; a relative import that
  // leaves app is skipped; the nameless pubspec is no package.
  const fs::path root = fs::path(VELKOR_FIXTURES) / "dart_workspace";
  ScanOptions options;
  options.include_tests = true;
  // Held in an optional so that emplace can end one capture and start the next; the old capture is
  // destroyed before the new one is built.
  std::optional<LogCapture> warnings;
  warnings.emplace("velkor_scanner::dart::module_scanner");
  ScanResult scanned = dart_package_finder().find_packages(root, options);
  // The import climbs from app/lib/src three levels, one above app. The list is compared whole, so
  // any other warning from the module scanner would fail the test as well.
  EXPECT_EQ(warnings->lines(),
            std::vector<std::string>{
                "WARN Relative import escapes package root, skipping: ../../../outside.dart in app/lib/src/screen.dart"});
  warnings.emplace("velkor_scanner::dart::package_finder");
  // This run is only for its warnings and its tree is dropped; the tree compared below is still
  // the one from the first scan.
  ASSERT_TRUE(dart_package_finder().find_packages(root, options).ok());
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  // The counts add up from the files: src has 1 + 2 + 5 + 1 = 9 lines and lib 11 + 9 = 20. Here
  // flutter is listed although the workspace has no such package, because read_dart_package turns
  // each declared dependency into a reference. The file part_one is a module like the others,
  // unlike the generated part.
  EXPECT_EQ(testing::render_tree(*scanned),
            "package app path=app lines=20\n"
            "  -> core - core\n"
            "  -> flutter - flutter\n"
            "  module lib path=app/lib lines=20\n"
            "    other main path=app/lib/main.dart lines=11\n"
            "      -> core lib::core core @app/lib/main.dart:4 | import 'package:core/core.dart';\n"
            "      -> app lib::src::screen screen @app/lib/main.dart:5 | import 'src/screen.dart';\n"
            "      -> app lib::src::heavy heavy @app/lib/main.dart:6 | import 'src/heavy.dart' deferred as heavy;\n"
            "      -> app lib::src::widgets widgets @app/lib/main.dart:7 | export 'src/widgets.dart' show Button;\n"
            "      -> app lib::src::part_one part_one @app/lib/main.dart:10 | part 'src/part_one.dart';\n"
            "    module src path=app/lib/src lines=9\n"
            "      other heavy path=app/lib/src/heavy.dart lines=1\n"
            "      other part_one path=app/lib/src/part_one.dart lines=2\n"
            "      other screen path=app/lib/src/screen.dart lines=5\n"
            "        -> core lib::src::model model @app/lib/src/screen.dart:1 | import 'package:core/src/model.dart';\n"
            "      other widgets path=app/lib/src/widgets.dart lines=1\n"
            "package core path=core lines=4\n"
            "  -> app - app\n"
            "  module lib path=core/lib lines=4\n"
            "    other core path=core/lib/core.dart lines=3\n"
            "      -> core lib::src::model model @core/lib/core.dart:1 | export 'src/model.dart';\n"
            "      -> app lib::src::screen screen @core/lib/core.dart:2 | import 'package:app/src/screen.dart';\n"
            "    module src path=core/lib/src lines=1\n"
            "      other model path=core/lib/src/model.dart lines=1\n");
  // This warning names the folder with the root in front, while the module scanner's warning above
  // gives a path relative to the workspace.
  EXPECT_EQ(warnings->lines(),
            std::vector<std::string>{"WARN Failed to read Dart package at " + (root / "nameless").string() +
                                     ": pubspec.yaml has no `name` field: " +
                                     (root / "nameless" / "pubspec.yaml").string()});
}

}  // namespace
}  // namespace velkor::scanner::dart
