// Go workspace discovery and module trees, on small trees built per test.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/common/tests/temp_tree.h"
#include "scanner/common/tests/tree_render.h"
#include "scanner/go/module_scanner.h"
#include "scanner/go/package_finder.h"

namespace velkor::scanner::go {
namespace {

using velkor::testing::TempTree;

std::string render(const std::vector<BuildingBlock>& blocks) { return velkor::testing::render_blocks(blocks); }

ScanOptions core_options() {
  ScanOptions options;
  options.include_tests = true;
  return options;
}

std::vector<std::string> names(const std::vector<BuildingBlock>& blocks) {
  std::vector<std::string> out;
  for (const BuildingBlock& block : blocks) out.push_back(block.name + "@" + block.path);
  return out;
}

TEST(DiscoverGoPackages, GoWorkEntriesInFileOrder) {
  TempTree tree;
  tree.file("go.work",
            "go 1.22\nuse ./a\nuse ( // modules\n\t./b\n\t./c // ledger\n\t./missing\n\t./nomod\n\t/abs/x\n)\n");
  tree.file("go.mod", "module example.com/root\n");
  tree.file("a/go.mod", "module example.com/acme/a\nrequire (\n\texample.org/x/log v1\n\tother.org/log v2 // indirect\n)\n");
  tree.file("b/go.mod", "module example.com/lib/v2\n");
  tree.file("c/go.mod", "module c\n");
  tree.dir("nomod");
  Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.root());
  ASSERT_TRUE(packages.ok()) << packages.error();
  EXPECT_EQ(names(*packages), (std::vector<std::string>{"a@a", "v2@b", "c@c"}));
  EXPECT_EQ((*packages)[0].references, (std::vector<DependencyReference>{DependencyReference::plain("log", "log")}));
}

TEST(DiscoverGoPackages, RootModuleThenOneLevelDown) {
  {
    TempTree tree;
    tree.file("go.mod", "go 1.22\n");
    Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.root());
    ASSERT_FALSE(packages.ok());
    EXPECT_EQ(packages.error(), "Could not extract module path from " + (tree.root() / "go.mod").string());
  }
  TempTree tree;
  tree.file("svc/go.mod", "module example.com/svc\n");
  tree.file("bad/go.mod", "go 1.22\n");
  tree.file("vendor/go.mod", "module example.com/vendored\n");
  tree.file(".hidden/go.mod", "module example.com/hidden\n");
  tree.file("deep/er/go.mod", "module example.com/deeper\n");
  Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.root());
  ASSERT_TRUE(packages.ok()) << packages.error();
  EXPECT_EQ(names(*packages), (std::vector<std::string>{"svc@svc"}));

  TempTree empty;
  Result<std::vector<BuildingBlock>> none = discover_go_packages(empty.root());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No Go workspace (go.work) or module (go.mod) found in: " + empty.root().string());
}

TEST(DiscoverGoPackages, GoWorkWithoutUseIsAnEmptyWorkspace) {
  TempTree tree;
  tree.file("go.work", "go 1.22\n");
  Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.root());
  ASSERT_TRUE(packages.ok());
  EXPECT_TRUE(packages->empty());
}

TEST(DiscoverGoPackages, AGoWorkModuleBesideTheRootIsRead) {
  TempTree tree;
  tree.file("ws/go.work", "use ../shared\n");
  tree.file("shared/go.mod", "module example.com/shared\n");
  tree.file("shared/util/u.go", "package util\n");
  Result<std::vector<BuildingBlock>> packages = discover_go_packages(tree.path("ws"));
  ASSERT_TRUE(packages.ok()) << packages.error();
  EXPECT_EQ(names(*packages), (std::vector<std::string>{"shared@../shared"}));
  ScanResult scanned = find_go_packages(tree.path("ws"), core_options());
  ASSERT_TRUE(scanned.ok());
  EXPECT_EQ(render(*scanned),
            "shared path=../shared kind=1 lines=1\n"
            "  util path=../shared/util kind=2 lines=1\n"
            "    u path=../shared/util/u.go kind=5 lines=1\n");
}

TEST(GoModuleTree, GroupDirectoriesFilesAndCrossReferences) {
  TempTree tree;
  tree.file("go.work", "use (\n\t./payments\n\t./ledger\n)\n");
  tree.file("payments/go.mod", "module example.com/acme/payments\n");
  tree.file("payments/main.go",
            "package main\n\nimport (\n\t\"fmt\"\n\t\"example.com/acme/payments/internal/db\"\n"
            "\t\"example.com/acme/ledger/client\"\n)\n\nfunc main() { fmt.Println(db.X, client.Y) }\n");
  tree.file("payments/handler_test.go", "package main\n");
  tree.file("payments/internal/db/db.go", "package db\n\n\nvar X = 1\n");
  tree.file("payments/internal/README.md", "not go\n");
  tree.file("payments/vendor/v/v.go", "package v\n");
  tree.file("payments/empty/notes.txt", "");
  tree.file("payments/MAIN.GO", "package main\n");
  tree.file("ledger/go.mod", "module example.com/acme/ledger\n");
  tree.file("ledger/client/client.go", "package client\n\nimport \"example.com/acme/payments/internal/db\"\n");
  ScanResult scanned = find_go_packages(tree.root(), core_options());
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_EQ(render(*scanned),
            "payments path=payments kind=1 lines=10\n"
            "  -> ledger ledger -\n"
            "  payments path=payments kind=2 lines=8\n"
            "    handler_test path=payments/handler_test.go kind=5 lines=1\n"
            "    main path=payments/main.go kind=5 lines=7\n"
            "      -> ledger client client @payments/main.go:6\n"
            "      -> payments db internal::db @payments/main.go:5\n"
            "  internal path=payments/internal kind=3 lines=2\n"
            "    db path=payments/internal/db kind=2 lines=2\n"
            "      db path=payments/internal/db/db.go kind=5 lines=2\n"
            "ledger path=ledger kind=1 lines=2\n"
            "  -> payments payments -\n"
            "  client path=ledger/client kind=2 lines=2\n"
            "    client path=ledger/client/client.go kind=5 lines=2\n"
            "      -> payments db internal::db @ledger/client/client.go:3\n");

  // Without test files, and with ledger filtered out: no cross reference.
  ScanOptions options;
  options.package_filter = std::vector<std::string>{"payments"};
  options.ignore_paths = std::vector<std::string>{"payments/internal"};
  ScanResult filtered = find_go_packages(tree.root(), options);
  ASSERT_TRUE(filtered.ok());
  EXPECT_EQ(render(*filtered),
            "payments path=payments kind=1 lines=7\n"
            "  payments path=payments kind=2 lines=7\n"
            "    main path=payments/main.go kind=5 lines=7\n"
            "      -> payments db internal::db @payments/main.go:5\n");
}

TEST(GoModuleTree, LinksAreFollowedOnceAndNeverOutOfTheRoot) {
  TempTree outside;
  outside.file("secret/s.go", "package s\n");
  TempTree tree;
  tree.file("go.mod", "module myapp\n");
  tree.file("pkg/a.go", "package pkg\nimport \"myapp/internal/db\"\n");
  tree.file("internal/db/db.go", "package db\n");
  tree.link("pkg/up", "..");
  tree.link("pkg_again", "pkg");  // pkg, first in name order, keeps the directory
  tree.link("out", outside.path("secret").string());
  ScanResult scanned = find_go_packages(tree.root(), core_options());
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_EQ(render(*scanned),
            "myapp path= kind=1 lines=3\n"
            "  internal path=internal kind=3 lines=1\n"
            "    db path=internal/db kind=2 lines=1\n"
            "      db path=internal/db/db.go kind=5 lines=1\n"
            "  pkg path=pkg kind=2 lines=2\n"
            "    a path=pkg/a.go kind=5 lines=2\n"
            "      -> myapp db internal::db @pkg/a.go:2\n");
}

TEST(GoPackageFinder, WorkspaceRootHasGoWork) {
  TempTree tree;
  tree.dir("w");
  tree.file("w2/go.work", "");
  EXPECT_FALSE(go_package_finder().is_workspace_root(tree.path("w")));
  EXPECT_TRUE(go_package_finder().is_workspace_root(tree.path("w2")));
}

}  // namespace
}  // namespace velkor::scanner::go
