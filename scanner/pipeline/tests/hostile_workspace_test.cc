// Workspaces built to trick or stall a scan: manifests and sources that are
// links to devices, to standard input or to FIFOs, link diamonds, links out
// of the root, and manifests nested without end. Each is scanned through the
// real finders and must answer at once, name the file it refused, and never
// read outside the workspace.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "model/block_lookup.h"
#include "scanner/pipeline/language_detection.h"
#include "scanner/pipeline/scan_entry.h"
#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

using testing::LogCapture;
using testing::TempTree;
namespace fs = std::filesystem;

// Takes the full route of detection followed by the built-in finders, since no finder table is
// passed. A test that expects a failure must therefore tell a refusal by a finder from detection
// finding no language at all, which is also a failed result.
ScanResult scan(const fs::path& root) {
  ScanOptions options;
  options.include_tests = true;
  return scan_detected_workspace(root, options);
}

// Every module path below the blocks, one line each.
std::vector<std::string> module_paths(const std::vector<BuildingBlock>& blocks) {
  std::vector<std::string> out;
  // An explicit stack of pointers into the caller's blocks, which stay valid because the tree is
  // const and outlives the walk.
  std::vector<const BuildingBlock*> stack;
  for (const BuildingBlock& block : blocks) stack.push_back(&block);
  while (!stack.empty()) {
    const BuildingBlock* block = stack.back();
    stack.pop_back();
    if (block->kind == BuildingBlockKind::Module) out.push_back(block->path);
    for (const BuildingBlock& child : block->children) stack.push_back(&child);
  }
  // The stack yields the last child first, so sorting gives the tests a fixed order. Duplicates
  // are kept and end up side by side, which the link diamond test relies on.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(HostileWorkspace, ManifestsThatAreNotRegularFilesAreRefusedByName) {
  struct Case {
    const char* manifest;
    const char* target;  // a link target, or nullptr for a FIFO
  };
  // Reading /dev/zero never ends, while /dev/stdin and a FIFO without a writer can block, so a
  // scan that opened one of these as a manifest would hang instead of failing.
  const Case cases[] = {
      {"package.json", "/dev/zero"},
      {"package.json", "/dev/stdin"},
      {"package.json", nullptr},
      {"composer.json", "/dev/zero"},
      {"composer.json", nullptr},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case, because the manifest names repeat and a link or FIFO cannot be
    // created over an existing entry.
    TempTree tree;
    fs::path manifest = tree.path(c.manifest);
    if (c.target) {
      fs::create_symlink(c.target, manifest);
    } else {
      ASSERT_EQ(0, ::mkfifo(manifest.c_str(), 0600));
    }
    ScanResult result = scan(tree.root());
    ASSERT_FALSE(result.ok()) << c.manifest << " -> " << (c.target ? c.target : "FIFO");
    // The full manifest path matters here: the text for an unsupported workspace names only the
    // root, so it could not pass for this refusal.
    EXPECT_NE(std::string::npos, result.error().find(manifest.string() + ": not a regular file")) << result.error();
  }
}

TEST(HostileWorkspace, PnpmManifestThatIsAFifoOrNestedWithoutEndFailsFast) {
  TempTree fifo;
  // This manifest is well formed, which leaves the pnpm file as the one cause of failure.
  fifo.write("package.json", "{\"name\": \"root\"}");
  ASSERT_EQ(0, ::mkfifo(fifo.path("pnpm-workspace.yaml").c_str(), 0600));
  ScanResult refused = scan(fifo.root());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(std::string::npos, refused.error().find("pnpm-workspace.yaml: not a regular file")) << refused.error();

  TempTree deep;
  deep.write("package.json", "{\"name\": \"root\"}");
  // Each bracket opens another nested list. "packages: " fills columns 1 to 10, so the expected
  // column 138 is the 128th bracket: parsing stops there and does not recurse through all 40000.
  deep.write("pnpm-workspace.yaml", "packages: " + std::string(40000, '['));
  ScanResult nested = scan(deep.root());
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ("Failed to parse pnpm-workspace.yaml: recursion limit exceeded at line 1 column 138", nested.error());
}

TEST(HostileWorkspace, SourcesThatAreNotRegularFilesAreSkippedWithAWarning) {
  TempTree tree;
  tree.write("package.json", "{\"name\": \"app\"}");
  tree.write("src/main.ts", "import { b } from './b';\n");
  tree.write("src/b.ts", "export const b = 1;\n");
  fs::create_symlink("/dev/zero", tree.path("src/zero.ts"));
  fs::create_symlink("/dev/stdin", tree.path("src/stdin.ts"));
  ASSERT_EQ(0, ::mkfifo(tree.path("src/fifo.ts").c_str(), 0600));
  // Must exist before the scan starts, or the warnings would be missed.
  LogCapture log("velkor_scanner::module_tree");
  ScanResult result = scan(tree.root());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ((std::vector<std::string>{"src/b.ts", "src/main.ts"}), module_paths(result.value()));
  std::vector<std::string> lines = log.lines();
  // Sorted so that the comparison does not depend on the order in which the files were met.
  // Comparing the whole list also fails on a second warning for the same file.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ((std::vector<std::string>{"WARN Skipped " + tree.path("src/fifo.ts").string() + ": not a regular file",
                                      "WARN Skipped " + tree.path("src/stdin.ts").string() + ": not a regular file",
                                      "WARN Skipped " + tree.path("src/zero.ts").string() + ": not a regular file"}),
            lines);
}

// Sixteen levels, each two links to the next: 65,536 routes to the deepest
// folder. Every folder is walked once, every module listed once.
TEST(HostileWorkspace, LinkDiamondsAreWalkedOnce) {
  TempTree tree;
  // Two manifests in one root make this a mixed scan, so the TypeScript and PHP walks are both put
  // to the test.
  tree.write("package.json", "{\"name\": \"app\"}");
  tree.write("composer.json", "{\"name\": \"acme/app\", \"autoload\": {\"psr-4\": {\"App\\\\\": \"lib/\"}}}");
  for (int level = 0; level <= 16; ++level) {
    const std::string dir = "d" + std::to_string(level);
    tree.write("src/" + dir + "/m" + std::to_string(level) + ".ts", "export const x = 1;\n");
    tree.write("lib/" + dir + "/M" + std::to_string(level) + ".php", "<?php\nnamespace App;\nclass M {}\n");
    if (level < 16) {
      // Relative to the folder that holds the link: src/d0/a points to src/d1. The target is only
      // written in the next round, so the link dangles until then; level 16 gets no links and ends
      // the chain.
      const std::string next = "../d" + std::to_string(level + 1);
      for (const char* root : {"src/", "lib/"}) {
        tree.link(root + dir + "/a", next);
        tree.link(root + dir + "/b", next);
      }
    }
  }
  ScanResult result = scan(tree.root());
  ASSERT_TRUE(result.ok()) << result.error();
  std::vector<std::string> paths = module_paths(result.value());
  std::vector<std::string> ts;
  std::vector<std::string> php;
  for (const std::string& path : paths) {
    if (path.ends_with(".ts")) ts.push_back(path);
    if (path.ends_with(".php")) php.push_back(path);
  }
  // Levels 0 to 16 give 17 files per language. A module listed again under a link's path, such as
  // src/d0/a/m1.ts, would raise the count. A mixed scan succeeds even if one language fails, so
  // both counts are needed.
  EXPECT_EQ(17u, ts.size());
  EXPECT_EQ(17u, php.size());
  // Catches a repeated path that a missing one would hide from the counts.
  EXPECT_TRUE(std::adjacent_find(paths.begin(), paths.end()) == paths.end());
}

TEST(HostileWorkspace, LinksOutOfTheRootAreNeitherDetectedNorScanned) {
  TempTree tree;
  // A complete PHP project beside the scanned root, so following a link to it would add PHP to the
  // detected languages.
  tree.write("other/composer.json", "{\"name\": \"x/other\", \"autoload\": {\"psr-4\": {\"O\\\\\": \"src/\"}}}");
  tree.write("other/src/Secret.php", "<?php\nnamespace O;\n");
  tree.write("other/src/leak.ts", "export const leak = 1;\n");
  tree.write("ws/package.json", "{\"name\": \"app\"}");
  tree.write("ws/src/main.ts", "export const main = 1;\n");
  tree.link("ws/vendor_link", "../other");
  tree.link("ws/src/linked", "../../other/src");
  tree.link("ws/slash", "/");
  // The one link to a single file; the three above lead to directories. Only this one is expected
  // to leave a warning in the captured log.
  fs::create_symlink(tree.path("other/src/leak.ts"), tree.path("ws/src/leak.ts"));

  DetectionResult detected = detect_workspace_languages(tree.path("ws"));
  ASSERT_TRUE(detected.ok());
  EXPECT_EQ((std::vector<Language>{Language::JavaScript}), detected.value());

  LogCapture log("velkor_scanner::module_tree");
  ScanResult result = scan(tree.path("ws"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ((std::vector<std::string>{"src/main.ts"}), module_paths(result.value()));
  EXPECT_EQ((std::vector<std::string>{"WARN Skipped " + tree.path("ws/src/leak.ts").string() +
                                      ": a link that leads outside the workspace"}),
            log.lines());
  // Nested workspaces below a root without a marker are searched inside it
  // only: the PHP project behind the link is not one of them.
  EXPECT_TRUE(find_nested_workspaces(tree.path("ws"), tree.path("ws"), Language::Php, std::nullopt).empty());
}

}  // namespace
}  // namespace velkor::scanner
