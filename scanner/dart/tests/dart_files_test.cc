/*
 * Pins the name rules for Dart files: a generated file is told by its suffix, case-sensitively,
 * and a stem is what follows the last slash once the `.dart` endings are gone, which may be
 * nothing.
 */
#include "scanner/dart/dart_files.h"

#include <gtest/gtest.h>

namespace velkor::scanner::dart {
namespace {

TEST(DartFileRules, GeneratedFilesAndStems) {
  EXPECT_TRUE(is_generated_dart_file("widget.g.dart"));
  EXPECT_TRUE(is_generated_dart_file("src/model.freezed.dart"));
  EXPECT_TRUE(is_generated_dart_file("api.pb.dart"));
  EXPECT_FALSE(is_generated_dart_file("widget.dart"));
  EXPECT_FALSE(is_generated_dart_file("widget.G.dart"));

  EXPECT_EQ("widget", dart_file_stem("lib/src/widget.dart"));
  EXPECT_EQ("bar", dart_file_stem("package:foo/bar.dart"));
  EXPECT_EQ("a", dart_file_stem("a.dart.dart"));
  EXPECT_EQ("", dart_file_stem("lib/"));
  EXPECT_EQ("", dart_file_stem(".dart"));
}

}  // namespace
}  // namespace velkor::scanner::dart
