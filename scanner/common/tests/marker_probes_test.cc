/*
 * Runs three marker searches over small trees and checks at which depth each one finds its file:
 * in the directory itself, one level down, or one and two levels down. A case names a probe, the
 * files to create and the expected answer, and the loop at the end builds a new tree for each. The
 * larger cases hide the marker among twenty sibling folders.
 */
#include "scanner/common/marker_probes.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/common/dir_walk.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

using velkor::scanner::testing::TempTree;

// Each probe sees exactly its own depths: a marker one level too shallow or
// too deep is no marker, and one among many siblings (tested on the pool) is
// still found.
TEST(MarkerProbes, EachProbeLooksAtItsOwnLevels) {
  using Probe = std::function<bool(const std::filesystem::path&)>;
  const Probe any_of_three = [](const std::filesystem::path& dir) {
    return dir_has_file_with_any_extension(dir, {"one", "onex", "three"});
  };
  const Probe three_below = [](const std::filesystem::path& dir) {
    // Listings remember what they have read, so each call makes its own. They must live until the
    // probe returns, because dir() hands out a reference into them.
    DirListings listings;
    return subdirectory_has_extension(listings.dir(dir), "three");
  };
  const Probe marker_below = [](const std::filesystem::path& dir) {
    DirListings listings;
    return subdirectory_or_below_has_entry(listings.dir(dir), "marker.yaml");
  };
  struct Case {
    const char* what;
    // Points at one of the probes above, which outlive the table.
    const Probe* probe;
    std::vector<std::string> files;
    bool want;
  };
  std::vector<std::string> many_siblings;
  for (int i = 0; i < 20; ++i) many_siblings.push_back("s" + std::to_string(i) + "/notes.txt");
  auto among_siblings = [&](std::string marker) {
    // Works on a copy, so a marker added for one case does not reach the others.
    std::vector<std::string> files = many_siblings;
    files.push_back(std::move(marker));
    return files;
  };
  const std::vector<Case> cases = {
      {"the first extension", &any_of_three, {"a.one"}, true},
      {"the second extension", &any_of_three, {"a.onex"}, true},
      {"the last extension", &any_of_three, {"a.three"}, true},
      {"another extension after the dot", &any_of_three, {"a.one.bak", "a.three.user"}, false},
      {"one level down is not the directory", &any_of_three, {"src/a.three"}, false},
      {"a missing directory", &any_of_three, {}, false},
      {"a file one level down", &three_below, {"src/a.three"}, true},
      {"a file in the directory itself", &three_below, {"a.three"}, false},
      {"a file two levels down", &three_below, {"src/app/a.three"}, false},
      {"a file among many siblings", &three_below, among_siblings("s7/a.three"), true},
      {"many siblings without one", &three_below, many_siblings, false},
      {"a marker one level down", &marker_below, {"app/marker.yaml"}, true},
      {"a marker two levels down", &marker_below, {"packages/app/marker.yaml"}, true},
      {"a marker in the directory itself", &marker_below, {"marker.yaml"}, false},
      {"a marker three levels down", &marker_below, {"a/b/c/marker.yaml"}, false},
      {"a marker below one of many siblings", &marker_below, among_siblings("s19/app/marker.yaml"), true},
  };
  for (const Case& c : cases) {
    // A new tree for each case keeps the files of one from being found in the next.
    TempTree tree;
    tree.mkdir("ws");
    for (const std::string& file : c.files) tree.write("ws/" + file);
    // An empty file list stands for a directory that does not exist, so a case for an existing but
    // empty directory cannot be written this way.
    const std::filesystem::path dir = c.files.empty() ? tree.path("missing") : tree.path("ws");
    EXPECT_EQ(c.want, (*c.probe)(dir)) << c.what;
  }
}

}  // namespace
}  // namespace velkor::scanner
