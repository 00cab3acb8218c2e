// The Dart fixture under tests/fixtures, scanned whole.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "scanner/common/tests/tree_render.h"
#include "scanner/dart/package_finder.h"

namespace velkor::scanner::dart {
namespace {

namespace fs = std::filesystem;
using velkor::testing::render_blocks;
using velkor::testing::WarningCapture;

TEST(DartFixtures, TwoPackagesWithEveryDirectiveKind) {
  // app and core import each other; import, export, part and deferred
  // directives count; main.g.dart is generated; a relative import that
  // leaves app is skipped; the nameless pubspec is no package.
  const fs::path root = fs::path(VELKOR_FIXTURES) / "dart_workspace";
  WarningCapture warnings("velkor_scanner::dart");
  ScanOptions options;
  options.include_tests = true;
  ScanResult scanned = dart_package_finder().find_packages(root, options);
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_EQ(render_blocks(*scanned),
            "app path=app kind=1 lines=20\n"
            "  -> core core -\n"
            "  -> flutter flutter -\n"
            "  lib path=app/lib kind=2 lines=20\n"
            "    main path=app/lib/main.dart kind=5 lines=11\n"
            "      -> core core lib::core @app/lib/main.dart:4\n"
            "      -> app screen lib::src::screen @app/lib/main.dart:5\n"
            "      -> app heavy lib::src::heavy @app/lib/main.dart:6\n"
            "      -> app widgets lib::src::widgets @app/lib/main.dart:7\n"
            "      -> app part_one lib::src::part_one @app/lib/main.dart:10\n"
            "    src path=app/lib/src kind=2 lines=9\n"
            "      heavy path=app/lib/src/heavy.dart kind=5 lines=1\n"
            "      part_one path=app/lib/src/part_one.dart kind=5 lines=2\n"
            "      screen path=app/lib/src/screen.dart kind=5 lines=5\n"
            "        -> core model lib::src::model @app/lib/src/screen.dart:1\n"
            "      widgets path=app/lib/src/widgets.dart kind=5 lines=1\n"
            "core path=core kind=1 lines=4\n"
            "  -> app app -\n"
            "  lib path=core/lib kind=2 lines=4\n"
            "    core path=core/lib/core.dart kind=5 lines=3\n"
            "      -> core model lib::src::model @core/lib/core.dart:1\n"
            "      -> app screen lib::src::screen @core/lib/core.dart:2\n"
            "    src path=core/lib/src kind=2 lines=1\n"
            "      model path=core/lib/src/model.dart kind=5 lines=1\n");
  EXPECT_EQ(warnings.lines(),
            (std::vector<std::string>{
                "Failed to read Dart package at " + (root / "nameless").string() +
                    ": pubspec.yaml has no `name` field: " + (root / "nameless" / "pubspec.yaml").string(),
                "Relative import escapes package root, skipping: ../../../outside.dart in app/lib/src/screen.dart",
            }));
}

}  // namespace
}  // namespace velkor::scanner::dart
