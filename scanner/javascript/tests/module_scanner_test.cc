/*
 * Checks the JavaScript module scanner against small file trees built on disk. The first tests
 * call the line counter and the name and directory predicates directly. The later ones hand
 * package blocks and a workspace root to scan_javascript_packages, or a PackageScanContext to
 * scan_directory_module, and compare the returned blocks field by field or as the indented text of
 * render_tree. In that text a dash for lines means no count, which differs from 0. WarningSink
 * hooks into the global log, so it has to exist before the scan whose warnings a test reads.
 */
#include "scanner/javascript/module_scanner.h"

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/log.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/testing/tree_text.h"

namespace velkor::scanner::javascript {
namespace {

namespace fs = std::filesystem;
using testing::render_tree;
using testing::TempTree;

// Records the warnings of one test.
class WarningSink : public log::Sink {
 public:
  // Installation is global and the destructor sets the sink to null instead of restoring an
  // earlier one, so two of these must not overlap. The log holds a plain pointer to this object,
  // which is why the destructor has to clear it.
  WarningSink() { log::set_sink(this); }
  ~WarningSink() override { log::set_sink(nullptr); }
  // The comparison lets through kWarn and the levels ordered below it, whatever the target is.
  bool enabled(log::Level level, std::string_view) const override { return level <= log::Level::kWarn; }
  void write(log::Level, std::string_view target, std::string_view message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::string(target) + ": " + std::string(message));
  }
  // Returns a copy made under the lock, so the caller can compare the lines while write() may
  // still append.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The path is relative to the workspace root. An empty path makes the workspace root itself the
// package directory, as in the tests that pass package_block("p", "").
BuildingBlock package_block(const std::string& name, const std::string& path) {
  return BuildingBlock(name, path, BuildingBlockKind::Package, Language::JavaScript);
}

TEST(CountCodeLines, SkipsBlankAndCommentLines) {
  // import a from 'a' / (empty) / // c / /* x / * y / */ / const b = 1 // c
  EXPECT_EQ(count_code_lines("import a from 'a'\n\n// c\n/* x\n * y\n */\nconst b = 1 // c\n"), 2u);
  // CRLF endings and Unicode spaces are covered here. The line holding just a tab is blank, while
  // the one with b between an ideographic and a no-break space counts, so a, b and c give 3. The
  // last line counts although no newline ends it.
  EXPECT_EQ(count_code_lines("a\r\n\t\r\n\u3000b\u00a0\nc"), 3u);
  EXPECT_EQ(count_code_lines(""), 0u);
  EXPECT_EQ(count_code_lines("<template>\n  <p/>\n</template>\n"), 3u);  // markup counts
}

// The last extension decides, and its case matters: types.d.ts passes as .ts, a.TS fails, and a
// bare ts without a dot has no extension at all.
TEST(IsJsSourceFile, ExactExtensions) {
  struct Case {
    const char* name;
    bool want;
  };
  const Case cases[] = {
      {"a.js", true},   {"a.ts", true},    {"a.jsx", true},   {"a.tsx", true},     {"a.mjs", true},
      {"a.vue", true},  {"a.svelte", true}, {"types.d.ts", true}, {"a.cjs", false},  {"a.mts", false},
      {"a.cts", false}, {"a.TS", false},   {"a.json", false}, {"ts", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_js_source_file(c.name), c.want) << c.name;
}

TEST(IsConfigFile, ConfigSuffixWithAScriptExtension) {
  struct Case {
    const char* name;
    bool want;
  };
  const Case cases[] = {
      {"vite.config.ts", true}, {"tailwind.config.cjs", true}, {".config.js", true},  {"jest.config.js", true},
      {"config.ts", false},     {"vite.config.mts", false},    {"vite.config", false}, {"a.config.ts.bak", false},
      {"a.config.\xff.ts", false},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(is_config_file(c.name), c.want) << c.name;
}

TEST(KeepJsDirEntry, WholeComponentsBelowThePackageOnly) {
  TempTree tree;
  fs::path package = tree.mkdir("Builds/dist-tools/pkg");  // names above the package do not count
  tree.write("Builds/dist-tools/pkg/vite.config.ts", "");
  tree.mkdir("Builds/dist-tools/pkg/dir.config.ts");  // a directory, not a configuration file
  struct Case {
    const char* below;
    bool want;
  };
  const Case cases[] = {
      {"distance.ts", true},      {"rebuild.ts", true},      {"builder", true},    {"dist-utils", true},
      {"src/.github", true},      {"config.ts", true},       {"dir.config.ts", true},
      {"dist", false},            {"Dist", false},           {"src/BUILD", false}, {"node_modules", false},
      {"coverage", false},        {".next", false},          {".nuxt", false},     {".git", false},
      {"vite.config.ts", false},
  };
  // Of the listed names just vite.config.ts and dir.config.ts exist on disk, so the other answers
  // come from the path text alone. Dist and src/BUILD show that excluded directory names match in
  // any case and below the first level, while distance.ts and dist-utils show that a shared prefix
  // is not enough.
  for (const Case& c : cases) EXPECT_EQ(keep_js_dir_entry(package / c.below, package), c.want) << c.below;
}

TEST(IsNestedPackageDir, OwnManifestButNotThePackageItself) {
  TempTree tree;
  tree.write("package.json", "{}");
  tree.write("tools/package.json", "{}");
  tree.mkdir("src");
  EXPECT_FALSE(is_nested_package_dir(tree.root(), tree.root()));
  // The trailing dot spells the package directory differently. A plain comparison of path text
  // would take the package for a package nested in itself, because it does have a manifest.
  EXPECT_FALSE(is_nested_package_dir(tree.root() / ".", tree.root()));
  EXPECT_TRUE(is_nested_package_dir(tree.root() / "tools", tree.root()));
  EXPECT_FALSE(is_nested_package_dir(tree.root() / "src", tree.root()));
}

TEST(ScanJavaScriptPackages, EmptyDirectoriesAndZeroLineFiles) {
  TempTree tree;
  tree.mkdir("src/empty");
  tree.write("src/assets/logo.svg", "<svg/>");
  // Just the last extension is cut from a module name, so this file becomes the module only.d. Its
  // single line is a comment, which gives the count 0.
  tree.write("src/types/only.d.ts", "// declarations come later\n");
  tree.write("src/index.ts", "/* nothing yet */\n");
  Result<std::vector<BuildingBlock>> scanned =
      scan_javascript_packages({package_block("p", "")}, tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  // Nothing counts a line, so the package has no count while its directory
  // carries 0; empty and asset-only directories give no module.
  EXPECT_EQ(render_tree(*scanned),
            "package p path= lines=-\n"
            "  module index path=src/index.ts lines=0\n"
            "  dir types path=src/types lines=0\n"
            "    module only.d path=src/types/only.d.ts lines=0\n");
}

// A missing directory is no error, unlike one that exists and cannot be listed. The whole block is
// compared, so the reference added below must come back unchanged and no line count may appear.
TEST(ScanJavaScriptPackages, MissingPackageDirectoryGivesAnEmptyPackage) {
  TempTree tree;
  BuildingBlock package = package_block("ghost", "packages/ghost");
  package.references.push_back(DependencyReference::plain("zod", "zod"));
  Result<std::vector<BuildingBlock>> scanned = scan_javascript_packages({package}, tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok());
  EXPECT_EQ(scanned->at(0), package);
}

TEST(ScanJavaScriptPackages, UnreadableFileIsSkippedWithAWarning) {
  TempTree tree;
  tree.write("src/good.ts", "import a from './a'\n");
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so reading this file as text fails. The quote
  // in its name is there to test how the warning escapes paths.
  fs::path bad = tree.write("src/bad\"name.ts", "const s = '\xff\xfe'\n");
  // Created after the files are written and before the scan, so it collects what the scan logs.
  WarningSink sink;
  Result<std::vector<BuildingBlock>> scanned =
      scan_javascript_packages({package_block("p", "")}, tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok());
  ASSERT_EQ(scanned->at(0).children.size(), 1u);
  EXPECT_EQ(scanned->at(0).children[0].name, "good");
  // The sink joins target and message with a colon and a space, hence the module path up front.
  // The file path appears in quotes with its inner quote escaped by a backslash. ElementsAre with
  // one entry also demands that good.ts caused no warning.
  std::string want = "velkor_scanner::javascript::module_scanner: Failed to scan module at \"";
  want.append((tree.root() / "src").string());
  want.append("/bad\\\"name.ts\": stream did not contain valid UTF-8");
  EXPECT_THAT(sink.lines(), ::testing::ElementsAre(want));
}

// One package that cannot be listed fails the whole call, even though the package before it is
// readable. Compare the undecodable file above, which costs just its own module.
TEST(ScanJavaScriptPackages, UnlistablePackageDirectoryFailsTheScan) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempTree tree;
  fs::path dir = tree.mkdir("locked");
  fs::permissions(dir, fs::perms::none);
  Result<std::vector<BuildingBlock>> scanned =
      scan_javascript_packages({package_block("ok", ""), package_block("locked", "locked")}, tree.root(), {});
  // Access comes back before the assertions, because a failing ASSERT_FALSE returns from the test
  // at once and would leave the directory locked.
  fs::permissions(dir, fs::perms::owner_all);
  ASSERT_FALSE(scanned.ok());
  EXPECT_THAT(scanned.error(), ::testing::HasSubstr("locked"));
}

TEST(ScanJavaScriptPackages, FilteredOutPackageIsExternal) {
  TempTree tree;
  tree.write("web/src/main.ts", "import { f } from 'shared'\nimport { g } from 'lib/util'\n");
  tree.write("lib/util.ts", "export const g = 1\n");
  // "shared" is not among the scanned packages, "lib" is.
  Result<std::vector<BuildingBlock>> scanned = scan_javascript_packages(
      {package_block("web", "web"), package_block("lib", "lib")}, tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok());
  // The src directory adds no level of its own, so the first child of web is already the module
  // main.
  const std::vector<DependencyReference>& refs = scanned->at(0).children.at(0).references;
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].target, "shared");
  // An import that matches no scanned package keeps its specifier as target and has no module
  // path. For lib/util the first part names a scanned package, so the rest becomes the module path
  // util.
  EXPECT_EQ(refs[0].module_path, std::nullopt);
  EXPECT_EQ(refs[1].target, "lib");
  EXPECT_EQ(refs[1].module_path, "util");
}

// Just src/legacy is excluded through the options. The vendor and .cache directories disappear
// without being listed there, which leaves one module and a package total of 1.
TEST(ScanJavaScriptPackages, IgnorePathsAndSkippedDirectories) {
  TempTree tree;
  tree.write("src/keep/a.ts", "export {}\n");
  tree.write("src/legacy/old.ts", "export {}\n");
  tree.write("src/vendor/lib.js", "export {}\n");
  tree.write("src/.cache/x.js", "export {}\n");
  ScanOptions options;
  options.ignore_paths = std::vector<std::string>{"src/legacy"};
  Result<std::vector<BuildingBlock>> scanned =
      scan_javascript_packages({package_block("p", "")}, tree.root(), options);
  ASSERT_TRUE(scanned.ok());
  EXPECT_EQ(render_tree(*scanned),
            "package p path= lines=1\n"
            "  dir keep path=src/keep lines=1\n"
            "    module a path=src/keep/a.ts lines=1\n");
}

// Ignore paths are workspace paths: the folders above the workspace root
// never match them, and a path inside a package matches from the root on.
TEST(ScanJavaScriptPackages, IgnorePathsCountOnlyBelowTheWorkspaceRoot) {
  TempTree tree;
  tree.write("work/ws/packages/web/src/a.ts", "export {}\n");
  tree.write("work/ws/packages/web/src/gen/g.ts", "export {}\n");
  // The root lies two levels inside the temporary tree, so the ignore path work names a folder
  // above it and ws/packages straddles it.
  const std::filesystem::path root = tree.root() / "work" / "ws";
  struct Case {
    std::vector<std::string> ignore;
    const char* want;
  };
  // The first two ignore paths must change nothing, so both modules stay and the package has 2
  // lines. The last two name the same gen directory, once from the workspace root and once as an
  // absolute path. Both remove it with its module, and the total falls to 1.
  const Case cases[] = {
      {{"work"},
       "package web path=packages/web lines=2\n"
       "  module a path=packages/web/src/a.ts lines=1\n"
       "  dir gen path=packages/web/src/gen lines=1\n"
       "    module g path=packages/web/src/gen/g.ts lines=1\n"},
      {{"ws/packages"},
       "package web path=packages/web lines=2\n"
       "  module a path=packages/web/src/a.ts lines=1\n"
       "  dir gen path=packages/web/src/gen lines=1\n"
       "    module g path=packages/web/src/gen/g.ts lines=1\n"},
      {{"packages/web/src/gen"},
       "package web path=packages/web lines=1\n"
       "  module a path=packages/web/src/a.ts lines=1\n"},
      {{(root / "packages/web/src/gen").string()},
       "package web path=packages/web lines=1\n"
       "  module a path=packages/web/src/a.ts lines=1\n"},
  };
  for (const Case& c : cases) {
    ScanOptions options;
    options.ignore_paths = c.ignore;
    Result<std::vector<BuildingBlock>> scanned =
        scan_javascript_packages({package_block("web", "packages/web")}, root, options);
    ASSERT_TRUE(scanned.ok()) << c.ignore[0];
    EXPECT_EQ(render_tree(*scanned), c.want) << c.ignore[0];
  }
}

// Entries are sorted by bytes within their directory, with modules and directories mixed: Zeta,
// alpha, components, index. The children of the top src take the place src had among its siblings,
// so lib still comes before Zeta although Z sorts before l. The module src.ts keeps its name,
// since flattening concerns the directory. Five lines below pkg/src and one below pkg/lib make 6.
TEST(ScanJavaScriptPackages, SrcFlatteningAndNameOrder) {
  TempTree tree;
  tree.write("pkg/src/index.ts", "import { B } from './components/Button'\n");
  tree.write("pkg/src/components/Button.tsx", "export const B = () => <b/>\n");
  tree.write("pkg/src/components/src.ts", "export {}\n");
  tree.write("pkg/src/Zeta.ts", "export {}\n");
  tree.write("pkg/src/alpha.ts", "export {}\n");
  tree.write("pkg/lib/src/deep.ts", "export {}\n");  // only the top src is flattened
  Result<std::vector<BuildingBlock>> scanned =
      scan_javascript_packages({package_block("pkg", "pkg")}, tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok());
  EXPECT_EQ(render_tree(*scanned),
            "package pkg path=pkg lines=6\n"
            "  dir lib path=pkg/lib lines=1\n"
            "    dir src path=pkg/lib/src lines=1\n"
            "      module deep path=pkg/lib/src/deep.ts lines=1\n"
            "  module Zeta path=pkg/src/Zeta.ts lines=1\n"
            "  module alpha path=pkg/src/alpha.ts lines=1\n"
            "  dir components path=pkg/src/components lines=2\n"
            "    module Button path=pkg/src/components/Button.tsx lines=1\n"
            "    module src path=pkg/src/components/src.ts lines=1\n"
            "  module index path=pkg/src/index.ts lines=1\n"
            "    -> pkg components::Button B @pkg/src/index.ts:1 | import { B } from './components/Button'\n");
}

TEST(ScanDirectoryModule, NamesAndPathsOfTheTopBlock) {
  TempTree tree;
  tree.write("pkg/a/b/x.ts", "export {}\n");
  ScanOptions options;
  WorkspacePackages packages;
  files::WorkspaceRoot root(tree.root());
  // The context takes the addresses of options, packages and root, so these locals must outlive
  // the scans that use it.
  PackageScanContext context{tree.root() / "pkg", "pkg", &options, &packages, &root, {}};
  Result<BuildingBlock> top = scan_directory_module(tree.root() / "pkg", context);
  ASSERT_TRUE(top.ok());
  // The package directory has no path below itself to be named after, so its block gets the fixed
  // name root. Deeper directories join their components with a double colon.
  EXPECT_EQ(top->name, "root");
  EXPECT_EQ(top->kind, BuildingBlockKind::Directory);
  Result<BuildingBlock> inner = scan_directory_module(tree.root() / "pkg/a/b", context);
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ(inner->name, "a::b");
  // This path starts at the package directory. The trees from scan_javascript_packages show paths
  // from the workspace root instead, such as pkg/lib.
  EXPECT_EQ(inner->path, "a/b");
  EXPECT_EQ(inner->lines_of_code, 1u);
  // A directory that does not exist gives a successful, empty block with no line count, which
  // matches how a missing package is treated.
  Result<BuildingBlock> missing = scan_directory_module(tree.root() / "pkg/none", context);
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->children.empty());
  EXPECT_EQ(missing->lines_of_code, std::nullopt);
}

TEST(ScanDirectoryModule, DeepTreesNeedNoDeepStack) {
  // 400 nested directories: the scan keeps its own work lists, so depth
  // costs no call stack.
  TempTree tree;
  std::string path = "pkg";
  for (int i = 0; i < 400; ++i) path += "/d";
  tree.write(path + "/leaf.ts", "export const x = 1\n");
  Result<std::vector<BuildingBlock>> scanned =
      scan_javascript_packages({package_block("pkg", "pkg")}, tree.root(), ScanOptions{});
  ASSERT_TRUE(scanned.ok());
  EXPECT_EQ(scanned->at(0).lines_of_code, 1u);
  const BuildingBlock* block = &scanned->at(0);
  int depth = 0;
  // Each directory here holds exactly one entry, so following the first child visits the whole
  // tree. The 400 directories and the leaf module make 401 steps, and the walk is a loop so that
  // the test does not recurse either.
  while (!block->children.empty()) {
    block = &block->children[0];
    ++depth;
  }
  EXPECT_EQ(depth, 401);
  EXPECT_EQ(block->name, "leaf");
}

}  // namespace
}  // namespace velkor::scanner::javascript
