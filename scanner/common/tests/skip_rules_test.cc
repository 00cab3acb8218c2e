#include "scanner/common/skip_rules.h"

#include <gtest/gtest.h>

namespace velkor::scanner {
namespace {

TEST(IsSkippedDirName, HiddenAndFixedNames) {
  struct Case { const char* name; bool skipped; };
  const Case cases[] = {
      {".git", true},      {".venv", true},     {".idea", true},    {"...", true},
      {".", false},        {"..", false},       {"", false},        {"Target", true},
      {"VENDOR", true},    {"__PYCACHE__", true}, {"node_modules", true}, {"Build", true},
      {"target2", false},  {"node_modules_old", false}, {"builds", false}, {"src", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.skipped, is_skipped_dir_name(c.name)) << c.name;
}

TEST(IsIgnoredPath, SkippedNamesCountOnlyBelowTheRoot) {
  EXPECT_TRUE(is_ignored_path("/ws/src/build/gen.rs", "/ws", std::nullopt));
  // A workspace stored under a directory with a skipped name scans normally.
  EXPECT_FALSE(is_ignored_path("/build/ws/src/a.rs", "/build/ws", std::nullopt));
  EXPECT_FALSE(is_ignored_path("/tmp/x/.cache/ws/a.rs", "/tmp/x/.cache/ws", std::nullopt));
  // The last component counts too: a file named .env is ignored.
  EXPECT_TRUE(is_ignored_path("/ws/.env", "/ws", std::nullopt));
  // Windows-style texts follow the same rules on every system.
  EXPECT_TRUE(is_ignored_path("C:\\ws\\src\\build\\gen.rs", "C:\\ws", std::nullopt));
  EXPECT_FALSE(is_ignored_path("C:\\build\\ws\\src\\a.rs", "C:\\build\\ws", std::nullopt));
  // An empty root leaves the path whole.
  EXPECT_TRUE(is_ignored_path("pkg/node_modules/x", "", std::nullopt));
}

TEST(IsIgnoredPath, IgnorePathsMatchConsecutiveComponents) {
  const std::optional<std::vector<std::string>> legacy = std::vector<std::string>{"apps/legacy"};
  struct Case { const char* path; std::optional<std::vector<std::string>> ignore; bool ignored; };
  const Case cases[] = {
      {"/ws/apps/legacy/x.ts", legacy, true},
      {"/ws/other/apps/legacy/y.ts", legacy, true},
      {"/ws/apps/legacy2/z.ts", legacy, false},
      {"/ws/apps/legacy/x.ts", std::vector<std::string>{"Apps/Legacy"}, false},
      {"/ws/apps/legacy/x.ts", std::vector<std::string>{"apps\\legacy\\"}, true},
      // The whole path takes part, so the root's own name matches too.
      {"/ws/a.ts", std::vector<std::string>{"ws"}, true},
      {"/ws/gen/a.ts", std::vector<std::string>{"/ws/gen"}, true},
      {"/ws/a.ts", std::vector<std::string>{""}, false},
      {"/ws/a.ts", std::vector<std::string>{"/"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ignored, is_ignored_path(c.path, "/ws", c.ignore)) << c.path << " with " << c.ignore->front();
  }
}

}  // namespace
}  // namespace velkor::scanner
