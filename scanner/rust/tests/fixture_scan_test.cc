// The whole scan of the rust_workspace fixture, compared with the
// expected.txt beside it. Set VELKOR_UPDATE_EXPECTED=1 to rewrite the
// expected file from the current output (then read the diff).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "scanner/rust/package_finder.h"

namespace velkor::scanner::rust {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) { return fs::path(VELKOR_FIXTURES) / name; }

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One line per block and per reference:
//   crate my-core path=crates/my-core lines=40
//     -> my-core store::mod symbol=Db @crates/my-core/src/lib.rs:9 | ...
void render(const BuildingBlock& block, int depth, std::string& out) {
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += indent + (block.kind == BuildingBlockKind::Package ? "crate " : "module ") + block.name +
         " path=" + block.path + " lines=" +
         (block.lines_of_code ? std::to_string(*block.lines_of_code) : std::string("-")) + "\n";
  for (const DependencyReference& r : block.references) {
    out += indent + "  -> " + r.target + " " + r.module_path.value_or("-") + " symbol=" + r.symbol;
    if (r.location) {
      std::string text = r.location->line_text;
      for (char& c : text) {
        if (c == '\n') c = '|';
      }
      out += " @" + r.location->file + ":" + std::to_string(r.location->line) + " | " + text;
    }
    out += "\n";
  }
  for (const BuildingBlock& child : block.children) render(child, depth + 1, out);
}

std::string scan_text(const fs::path& root, const ScanOptions& options) {
  ScanResult scanned = rust_package_finder().find_packages(root, options);
  if (!scanned.ok()) return "error: " + scanned.error();
  std::string out;
  for (const BuildingBlock& crate : *scanned) render(crate, 0, out);
  return out;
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
