// The whole scan of the php_composer_psr4 fixture, compared with the
// expected.txt beside it. Set VELKOR_UPDATE_EXPECTED=1 to rewrite the
// expected file from the current output (then read the diff).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "scanner/php/package_discovery.h"
#include "scanner/testing/fixtures.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/testing/tree_text.h"
#include "scanner/testing/log_capture.h"

namespace velkor::scanner::php {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::render_tree;
using testing::TempTree;

using testing::fixture;
using testing::read_file;

// A Composer package: PSR-4 prefixes for src/ and two libraries in lib/, an
// array-valued prefix, autoload-dev for tests/ (not scanned), Composer's
// vendor/ beside src/ and a vendor/ inside it (skipped), a Blade view
// without a namespace. Made here because git keeps neither: a file that is
// not UTF-8 (skipped with a warning) and a link back to its own parent. The
// copy lives below a directory named "vendor", which must not matter: only
// names below the workspace root count.
TEST(PhpFixtures, ComposerPackageWithPsr4) {
  TempTree temp;
  fs::path root = temp.root() / "vendor" / "ws";
  fs::create_directories(root.parent_path());
  fs::copy(fixture("php_composer_psr4"), root, fs::copy_options::recursive);
  fs::remove(root / "expected.txt");
  std::ofstream(root / "src/Models/Latin1.php", std::ios::binary) << "<?php\n// caf\xe9\nnamespace App\\Models;\n";
  fs::create_directory_symlink("..", root / "src/Models/loop");

  LogCapture capture("velkor_scanner::php::module_scanner");
  ScanResult scanned = PhpPackageFinder().find_packages(root, ScanOptions{});
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  std::string actual = render_tree(*scanned, testing::SymbolText::kNamed);

  fs::path expected_file = fixture("php_composer_psr4") / "expected.txt";
  const char* update = std::getenv("VELKOR_UPDATE_EXPECTED");
  if (update != nullptr && std::string(update) == "1") std::ofstream(expected_file, std::ios::binary) << actual;
  EXPECT_EQ(actual, read_file(expected_file));

  std::vector<std::string> warnings;
  for (const std::string& line : capture.lines()) {
    if (line.starts_with("WARN ")) warnings.push_back(line);
  }
  EXPECT_EQ(warnings, std::vector<std::string>{"WARN Skipped PHP file " + (root / "src/Models/Latin1.php").string() +
                                               ": stream did not contain valid UTF-8"});
}

}  // namespace
}  // namespace velkor::scanner::php
