// The whole scan of the rust_workspace fixture, compared with the
// expected.txt beside it. Set VELKOR_UPDATE_EXPECTED=1 to rewrite the
// expected file from the current output (then read the diff).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "scanner/rust/package_finder.h"
#include "scanner/rust/registration.h"
#include "scanner/testing/fixtures.h"
#include "scanner/testing/tree_text.h"

namespace velkor::scanner::rust {
namespace {

namespace fs = std::filesystem;
using testing::fixture;
using testing::read_file;
using testing::render_tree;
using testing::SymbolText;

std::string scan_text(const fs::path& root, const ScanOptions& options) {
  ScanResult scanned = rust_package_finder().find_packages(root, options);
  if (!scanned.ok()) return "error: " + scanned.error();
  return render_tree(*scanned, SymbolText::kNamed);
}

// Three crates: my-core (nested modules in the name.rs and mod.rs forms, an
// inline module, re-exports, a prelude, an outside re-export, a test file,
// an example that copies its package name), my-api (a library name of its
// own) and cli (a binary target without a source directory, a submodule
// that does not parse). my-core and my-api use each other. Members that
// leave the workspace are skipped. The fixture lies below a folder named
// "tests": with tests left out, only the crates' own test files go.
TEST(RustFixtures, CargoWorkspace) {
  ScanOptions options;
  std::string actual = scan_text(fixture("rust_workspace"), options);
  fs::path expected_file = fixture("rust_workspace") / "expected.txt";
  const char* update = std::getenv("VELKOR_UPDATE_EXPECTED");
  if (update != nullptr && std::string(update) == "1") std::ofstream(expected_file, std::ios::binary) << actual;
  EXPECT_EQ(actual, read_file(expected_file));
}

TEST(RustFixtures, TestFilesJoinWithIncludeTests) {
  ScanOptions options;
  options.include_tests = true;
  std::string actual = scan_text(fixture("rust_workspace"), options);
  EXPECT_NE(actual.find("module tests path=crates/my-core/src/tests.rs"), std::string::npos) << actual;
}

}  // namespace
}  // namespace velkor::scanner::rust
