#include "scanner/common/marker_probes.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

using velkor::scanner::testing::TempTree;

// Each probe sees exactly its own depths: a marker one level too shallow or
// too deep is no marker, and one among many siblings (tested on the pool) is
// still found.
TEST(MarkerProbes, EachProbeLooksAtItsOwnLevels) {
  using Probe = std::function<bool(const std::filesystem::path&)>;
  const Probe solution_or_project = [](const std::filesystem::path& dir) {
    return dir_has_file_with_any_extension(dir, {"sln", "slnx", "csproj"});
  };
  const Probe project_below = [](const std::filesystem::path& dir) {
    return subdirectory_has_extension(dir, "csproj");
  };
  const Probe pubspec_below = [](const std::filesystem::path& dir) {
    return subdirectory_or_below_has_entry(dir, "pubspec.yaml");
  };
  struct Case {
    const char* what;
    const Probe* probe;
    std::vector<std::string> files;
    bool want;
  };
  std::vector<std::string> many_siblings;
  for (int i = 0; i < 20; ++i) many_siblings.push_back("s" + std::to_string(i) + "/notes.txt");
  auto among_siblings = [&](std::string marker) {
    std::vector<std::string> files = many_siblings;
    files.push_back(std::move(marker));
    return files;
  };
  const std::vector<Case> cases = {
      {"the first extension", &solution_or_project, {"App.sln"}, true},
      {"the second extension", &solution_or_project, {"App.slnx"}, true},
      {"the last extension", &solution_or_project, {"App.csproj"}, true},
      {"another extension after the dot", &solution_or_project, {"App.sln.bak", "App.csproj.user"}, false},
      {"one level down is not the directory", &solution_or_project, {"src/App.csproj"}, false},
      {"a missing directory", &solution_or_project, {}, false},
      {"a project one level down", &project_below, {"src/App.csproj"}, true},
      {"a project in the directory itself", &project_below, {"App.csproj"}, false},
      {"a project two levels down", &project_below, {"src/app/App.csproj"}, false},
      {"a project among many siblings", &project_below, among_siblings("s7/App.csproj"), true},
      {"many siblings without one", &project_below, many_siblings, false},
      {"a pubspec one level down", &pubspec_below, {"app/pubspec.yaml"}, true},
      {"a pubspec two levels down", &pubspec_below, {"packages/app/pubspec.yaml"}, true},
      {"a pubspec in the directory itself", &pubspec_below, {"pubspec.yaml"}, false},
      {"a pubspec three levels down", &pubspec_below, {"a/b/c/pubspec.yaml"}, false},
      {"a pubspec below one of many siblings", &pubspec_below, among_siblings("s19/app/pubspec.yaml"), true},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.mkdir("ws");
    for (const std::string& file : c.files) tree.write("ws/" + file);
    const std::filesystem::path dir = c.files.empty() ? tree.path("missing") : tree.path("ws");
    EXPECT_EQ(c.want, (*c.probe)(dir)) << c.what;
  }
}

}  // namespace
}  // namespace velkor::scanner
