// Go workspace discovery and module trees, on small trees built per test.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/testing/tree_text.h"
#include "scanner/go/module_scanner.h"
#include "scanner/go/package_finder.h"
#include "scanner/go/registration.h"

namespace velkor::scanner::go {
namespace {

using testing::TempTree;

std::string render(const std::vector<BuildingBlock>& blocks) { return testing::render_tree(blocks); }

ScanOptions core_options() {
  ScanOptions options;
  options.include_tests = true;
  return options;
}

// Joins name and path because the two can differ: a module ending in /v2 in folder b shows as
// "v2@b".
std::vector<std::string> names(const std::vector<BuildingBlock>& blocks) {
  std::vector<std::string> out;
  for (const BuildingBlock& block : blocks) out.push_back(block.name + "@" + block.path);
  return out;
}

// Of the seven entries, the first three give packages. The missing folder, the one without a
// go.mod, the absolute path and the drive path are passed over without failing the discovery. The
// root's own go.mod gives no package either, since go.work decides and does not list it.
TEST(DiscoverGoPackages, GoWorkEntriesInFileOrder) {
  TempTree tree;
  tree.write("go.work",
            "go 1.22\nuse ./a\nuse ( // modules\n\t./b\n\t./c // ledger\n\t./missing\n\t./nomod\n\t/abs/x\n\tC:\\x\n)\n");
  tree.write("go.mod", "module example.com/root\n");
  tree.write("a/go.mod", "module example.com/acme/a\nrequire (\n\texample.org/x/log v1\n\tother.org/log v2 // indirect\n)\n");
  tree.write("b/go.mod", "module example.com/lib/v2\n");
  tree.write("c/go.mod", "module c\n");
  tree.mkdir("nomod");
  Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.root());
  ASSERT_TRUE(packages.ok()) << packages.error();
  // The name is the last segment of the module path, even when that is a version such as v2, while
  // the path is the folder named in go.work.
  EXPECT_EQ(names(*packages), (std::vector<std::string>{"a@a", "v2@b", "c@c"}));
  // Two requires end in log and share one name, so they make a single reference. The indirect one
  // is not told apart.
  EXPECT_EQ((*packages)[0].references, (std::vector<DependencyReference>{DependencyReference::plain("log", "log")}));
}

// The entries are looked up side by side; what is kept and what is warned
// about still follows the file: the first entry of a folder wins, and each
// skipped entry is warned about in its place.
TEST(DiscoverGoPackages, GoWorkWarningsAndRepeatsInFileOrder) {
  TempTree tree;
  std::string go_work = "go 1.22\nuse (\n";
  std::vector<std::string> want_names;
  std::vector<std::string> want_warnings;
  // Four kinds of folder take turns, ten of each. The first kind is written twice, so go.work has
  // fifty entries, enough to show an order that depends on which lookup ends first.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "m" + std::to_string(i);
    switch (i % 4) {
      case 0:
        tree.write(name + "/go.mod", "module example.com/" + name + "\n");
        // The second spelling goes through the parent folder and back, so it differs as text but
        // resolves to the same directory. It must add neither a package nor a warning.
        go_work += "\t./" + name + "\n\t" + name + "/../" + name + "\n";  // the second names the same folder
        want_names.push_back(name + "@" + name);
        break;
      case 1:
        // No folder is created for this entry, so the lookup finds nothing at that path.
        go_work += "\t./" + name + "\n";
        want_warnings.push_back("WARN go.work references directory that does not exist: " +
                                (tree.root() / name).string());
        break;
      case 2:
        // A go.mod without a module line costs only this entry and a warning, while the same file
        // at the root fails the whole discovery, as the next test shows.
        tree.write(name + "/go.mod", "go 1.22\n");
        go_work += "\t" + name + "\n";
        want_warnings.push_back("WARN Failed to read Go module at " + (tree.root() / name).string() +
                                ": Could not extract module path from " + (tree.root() / name / "go.mod").string());
        break;
      default:
        go_work += "\t/abs/" + name + "\n";
        want_warnings.push_back("WARN go.work entry is an absolute path, skipping: /abs/" + name);
    }
  }
  tree.write("go.work", go_work + ")\n");
  // Set up before the discovery runs, since it has to be listening to this log target when the
  // warnings are written.
  testing::LogCapture warnings("velkor_scanner::go::package_finder");
  Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.root());
  ASSERT_TRUE(packages.ok()) << packages.error();
  EXPECT_EQ(names(*packages), want_names);
  // Compares the whole list, so a missing, extra or misplaced warning fails the test.
  EXPECT_EQ(warnings.lines(), want_warnings);
}

TEST(DiscoverGoPackages, RootModuleThenOneLevelDown) {
  {
    TempTree tree;
    tree.write("go.mod", "go 1.22\n");
    Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.root());
    // With no go.work, the root's go.mod is the one module there is, so failing to read its path
    // is an error and not a skipped entry.
    ASSERT_FALSE(packages.ok());
    EXPECT_EQ(packages.error(), "Could not extract module path from " + (tree.root() / "go.mod").string());
  }
  // Without go.work and go.mod at the root, its direct subdirectories are tried. Only svc is left:
  // bad has no module path, vendor and the hidden folder are passed over, and deep/er lies two
  // levels down.
  TempTree tree;
  tree.write("svc/go.mod", "module example.com/svc\n");
  tree.write("bad/go.mod", "go 1.22\n");
  tree.write("vendor/go.mod", "module example.com/vendored\n");
  tree.write(".hidden/go.mod", "module example.com/hidden\n");
  tree.write("deep/er/go.mod", "module example.com/deeper\n");
  // A link to a module of the workspace is that module; one out of it is no
  // module of the workspace.
  std::filesystem::create_directory_symlink("svc", tree.path("zz-alias"));
  TempTree outside;
  outside.write("go.mod", "module example.com/outside\n");
  std::filesystem::create_directory_symlink(outside.root(), tree.path("out"));
  Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.root());
  ASSERT_TRUE(packages.ok()) << packages.error();
  EXPECT_EQ(names(*packages), (std::vector<std::string>{"svc@svc"}));

  TempTree empty;
  Result<std::vector<BuildingBlock>> none = discover_go_packages(empty.root());
  // Finding neither file at the root nor a module one level down is an error, unlike a go.work
  // that lists nothing.
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No Go workspace (go.work) or module (go.mod) found in: " + empty.root().string());
}

// The presence of go.work settles that this is a workspace, so an empty list of modules is a valid
// answer and not the "nothing found" error.
TEST(DiscoverGoPackages, GoWorkWithoutUseIsAnEmptyWorkspace) {
  TempTree tree;
  tree.write("go.work", "go 1.22\n");
  Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.root());
  ASSERT_TRUE(packages.ok());
  EXPECT_TRUE(packages->empty());
}

// A use entry may point outside the directory that holds go.work. The module's paths stay relative
// to that directory, so "../shared" runs through the module and file paths below it as well.
TEST(DiscoverGoPackages, AGoWorkModuleBesideTheRootIsRead) {
  TempTree tree;
  tree.write("ws/go.work", "use ../shared\n");
  tree.write("shared/go.mod", "module example.com/shared\n");
  tree.write("shared/util/u.go", "package util\n");
  Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.path("ws"));
  ASSERT_TRUE(packages.ok()) << packages.error();
  EXPECT_EQ(names(*packages), (std::vector<std::string>{"shared@../shared"}));
  ScanResult scanned = find_go_packages(tree.path("ws"), core_options());
  ASSERT_TRUE(scanned.ok());
  EXPECT_EQ(render(*scanned),
            "package shared path=../shared lines=1\n"
            "  module util path=../shared/util lines=1\n"
            "    other u path=../shared/util/u.go lines=1\n");
}

TEST(GoModuleTree, GroupDirectoriesFilesAndCrossReferences) {
  TempTree tree;
  tree.write("go.work", "use (\n\t./payments\n\t./ledger\n)\n");
  tree.write("payments/go.mod", "module example.com/acme/payments\n");
  tree.write("payments/main.go",
            "package main\n\nimport (\n\t\"fmt\"\n\t\"example.com/acme/payments/internal/db\"\n"
            "\t\"example.com/acme/ledger/client\"\n)\n\nfunc main() { fmt.Println(db.X, client.Y) }\n");
  tree.write("payments/handler_test.go", "package main\n");
  tree.write("payments/internal/db/db.go", "package db\n\n\nvar X = 1\n");
  tree.write("payments/internal/README.md", "not go\n");
  tree.write("payments/vendor/v/v.go", "package v\n");
  tree.write("payments/empty/notes.txt", "");
  // The extension is compared with its case, so this file does not appear in the tree below.
  tree.write("payments/MAIN.GO", "package main\n");
  tree.write("ledger/go.mod", "module example.com/acme/ledger\n");
  tree.write("ledger/client/client.go", "package client\n\nimport \"example.com/acme/payments/internal/db\"\n");
  ScanResult scanned = find_go_packages(tree.root(), core_options());
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_EQ(render(*scanned),
            "package payments path=payments lines=10\n"
            "  -> ledger - ledger\n"
            "  module payments path=payments lines=8\n"
            "    other handler_test path=payments/handler_test.go lines=1\n"
            "    other main path=payments/main.go lines=7\n"
            "      -> ledger client client @payments/main.go:6 | \"example.com/acme/ledger/client\"\n"
            "      -> payments internal::db db @payments/main.go:5 | \"example.com/acme/payments/internal/db\"\n"
            "  dir internal path=payments/internal lines=2\n"
            "    module db path=payments/internal/db lines=2\n"
            "      other db path=payments/internal/db/db.go lines=2\n"
            "package ledger path=ledger lines=2\n"
            "  -> payments - payments\n"
            "  module client path=ledger/client lines=2\n"
            "    other client path=ledger/client/client.go lines=2\n"
            "      -> payments internal::db db @ledger/client/client.go:3 | import \"example.com/acme/payments/internal/db\"\n");

  // Without test files, and with ledger filtered out: no cross reference.
  ScanOptions options;
  // With ledger filtered out, its import path belongs to no known module, and external references
  // are off, so both the file's reference and the package's disappear.
  options.package_filter = std::vector<std::string>{"payments"};
  // Takes the directory and its two lines out of the tree. The reference to internal::db stays,
  // because it is worked out from the import path and the module path, not from the modules that
  // were scanned.
  options.ignore_paths = std::vector<std::string>{"payments/internal"};
  ScanResult filtered = find_go_packages(tree.root(), options);
  ASSERT_TRUE(filtered.ok());
  EXPECT_EQ(render(*filtered),
            "package payments path=payments lines=7\n"
            "  module payments path=payments lines=7\n"
            "    other main path=payments/main.go lines=7\n"
            "      -> payments internal::db db @payments/main.go:5 | \"example.com/acme/payments/internal/db\"\n");
}

TEST(GoModuleTree, LinksAreFollowedOnceAndNeverOutOfTheRoot) {
  TempTree outside;
  outside.write("secret/s.go", "package s\n");
  TempTree tree;
  tree.write("go.mod", "module myapp\n");
  tree.write("pkg/a.go", "package pkg\nimport \"myapp/internal/db\"\n");
  tree.write("internal/db/db.go", "package db\n");
  // Points back at the root, so following it without a record of visited directories would never
  // end.
  tree.link("pkg/up", "..");
  tree.link("pkg_again", "pkg");  // pkg, first in name order, keeps the directory
  tree.link("out", outside.path("secret").string());
  ScanResult scanned = find_go_packages(tree.root(), core_options());
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  // Three lines in all: two in pkg/a.go and one in db.go, so no directory was counted again
  // through a link. The package is the root itself and its path is therefore empty.
  EXPECT_EQ(render(*scanned),
            "package myapp path= lines=3\n"
            "  dir internal path=internal lines=1\n"
            "    module db path=internal/db lines=1\n"
            "      other db path=internal/db/db.go lines=1\n"
            "  module pkg path=pkg lines=2\n"
            "    other a path=pkg/a.go lines=2\n"
            "      -> myapp internal::db db @pkg/a.go:2 | import \"myapp/internal/db\"\n");
}

// An import of a module outside the workspace is a reference only when
// external references are asked for: to the module's host, with the
// import's last segment and no module path.
TEST(GoModuleTree, OutsideImportsOnlyWhenAsked) {
  TempTree tree;
  tree.write("go.mod", "module example.com/app\n");
  tree.write("main.go", "package main\nimport (\n\t\"fmt\"\n\t\"github.com/acme/log/v2\"\n)\n");
  struct Case {
    bool include_external;
    std::string tree;
  };
  const Case cases[] = {
      {false,
       "package app path= lines=5\n"
       "  module app path= lines=5\n"
       "    other main path=main.go lines=5\n"},
      {true,
       "package app path= lines=5\n"
       "  module app path= lines=5\n"
       "    other main path=main.go lines=5\n"
       "      -> github.com - v2 @main.go:4 | \"github.com/acme/log/v2\"\n"},
  };
  for (const Case& c : cases) {
    ScanOptions options = core_options();
    options.include_external = c.include_external;
    ScanResult scanned = find_go_packages(tree.root(), options);
    ASSERT_TRUE(scanned.ok()) << scanned.error();
    // Even when external references are asked for, fmt gives none. The outside import shows on the
    // file only; the package line gets no reference, unlike one between two workspace packages.
    EXPECT_EQ(render(*scanned), c.tree) << c.include_external;
  }
}

// A directory that cannot be listed costs only what lies below it, with a
// warning naming it.
TEST(GoModuleTree, UnreadableDirectoryIsSkippedWithAWarning) {
  // The super-user can list a directory whatever its permissions, so the failure this test needs
  // would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  TempTree tree;
  tree.write("go.mod", "module example.com/app\n");
  tree.write("a/a.go", "package a\n");
  tree.write("b/b.go", "package b\n");
  std::filesystem::permissions(tree.path("b"), std::filesystem::perms::none);
  testing::LogCapture log("velkor_scanner::go::module_scanner");
  ScanResult scanned = find_go_packages(tree.root(), core_options());
  // Restored before the assertions, because a failing ASSERT_TRUE leaves the test at once and the
  // directory would stay closed.
  std::filesystem::permissions(tree.path("b"), std::filesystem::perms::owner_all);
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_EQ(render(*scanned),
            "package app path= lines=1\n"
            "  module a path=a lines=1\n"
            "    other a path=a/a.go lines=1\n");
  // The message ends with the system's text for the error, and the list must hold this one warning
  // and no other.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARN Cannot read directory " + tree.path("b").string() +
                                                   ": Permission denied"}));
}

// An empty go.work is enough: the file's presence is tested, not its content.
TEST(GoPackageFinder, WorkspaceRootHasGoWork) {
  TempTree tree;
  tree.mkdir("w");
  tree.write("w2/go.work", "");
  EXPECT_FALSE(go_package_finder().is_workspace_root(tree.path("w")));
  EXPECT_TRUE(go_package_finder().is_workspace_root(tree.path("w2")));
}

}  // namespace
}  // namespace velkor::scanner::go
