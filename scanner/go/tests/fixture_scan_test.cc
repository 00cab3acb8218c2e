// The Go fixtures under tests/fixtures, scanned whole.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "scanner/testing/log_capture.h"
#include "scanner/testing/tree_text.h"
#include "scanner/go/package_finder.h"

namespace velkor::scanner::go {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;

// Test files count in these scans, so a *_test.go added to a fixture would change the expected
// trees and line totals.
ScanOptions core_options() {
  ScanOptions options;
  options.include_tests = true;
  return options;
}

TEST(GoFixtures, GoWorkModulesThatImportEachOther) {
  // api and ledger import each other; api-client shares api's prefix
  // without lying below it; the absolute `use` entry is not read.
  LogCapture warnings("velkor_scanner::go::package_finder");
  ScanResult scanned = find_go_packages(fs::path(VELKOR_FIXTURES) / "go_work_modules", core_options());
  // Stops the test on a failed scan, before the tree below dereferences the result.
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  // Packages keep the order of go.work's `use` entries. The log reference names no workspace
  // package, so it comes from api's go.mod. The import example.com/acme/api-client/x must resolve
  // to api-client with x below it; a bare prefix match would give it to api. Line counts add up:
  // 10 + 3 = 13 for api. The group of a module's own files comes before its subdirectories, hence
  // ledger before client.
  EXPECT_EQ(testing::render_tree(*scanned),
            "package api path=api lines=13\n"
            "  -> log - log\n"
            "  -> ledger - ledger\n"
            "  -> api-client - api-client\n"
            "  module api path=api lines=10\n"
            "    other main path=api/main.go lines=10\n"
            "      -> api-client x x @api/main.go:6 | \"example.com/acme/api-client/x\"\n"
            "      -> api handlers handlers @api/main.go:7 | \"example.com/acme/api/handlers\"\n"
            "      -> ledger client client @api/main.go:8 | \"example.com/acme/ledger/client\"\n"
            "  module handlers path=api/handlers lines=3\n"
            "    other handlers path=api/handlers/handlers.go lines=3\n"
            "      -> ledger - ledger @api/handlers/handlers.go:3 | import \"example.com/acme/ledger\"\n"
            "package api-client path=api-client lines=2\n"
            "  module x path=api-client/x lines=2\n"
            "    other x path=api-client/x/x.go lines=2\n"
            "package ledger path=ledger lines=7\n"
            "  -> api - api\n"
            "  module ledger path=ledger lines=2\n"
            "    other ledger path=ledger/ledger.go lines=2\n"
            "  module client path=ledger/client lines=5\n"
            "    other client path=ledger/client/client.go lines=5\n"
            "      -> api handlers handlers @ledger/client/client.go:4 | \"example.com/acme/api/handlers\"\n");
  // The whole list is compared, so a further finder warning, such as one for a missing directory,
  // fails the test too.
  EXPECT_EQ(warnings.lines(), std::vector<std::string>{"WARN go.work entry is an absolute path, skipping: /opt/elsewhere/module"});
}

TEST(GoFixtures, DotlessModuleWithABrokenFile) {
  // `module myapp` keeps its own imports; the broken file's imports come
  // from the line-based reader; vendor is never scanned.
  LogCapture warnings("velkor_scanner::go::module_scanner");
  ScanResult scanned = find_go_packages(fs::path(VELKOR_FIXTURES) / "go_single_module", core_options());
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  // The module sits at the root, so its relative path is empty. Its imports have no dot in their
  // first element, like standard library paths, and are kept only because they match the module
  // path; what follows it is joined with `::`, so myapp/internal/db gives internal::db. Totals
  // include nested directories: internal is 3 + 2 = 5, the package 9 + 7 + 5 = 21.
  EXPECT_EQ(testing::render_tree(*scanned),
            "package myapp path= lines=21\n"
            "  -> uuid - uuid\n"
            "  module myapp path= lines=9\n"
            "    other main path=main.go lines=9\n"
            "      -> myapp internal::db db @main.go:7 | \"myapp/internal/db\"\n"
            "  module broken path=broken lines=7\n"
            "    other broken path=broken/broken.go lines=7\n"
            "      -> myapp internal::db db @broken/broken.go:6 | \"myapp/internal/db\"\n"
            "  dir internal path=internal lines=5\n"
            "    module db path=internal/db lines=3\n"
            "      other db path=internal/db/db.go lines=3\n"
            "        -> myapp internal::model model @internal/db/db.go:3 | import \"myapp/internal/model\"\n"
            "    module model path=internal/model lines=2\n"
            "      other model path=internal/model/model.go lines=2\n");
  // One broken file gives one warning and does not end the scan: its block, line count and import
  // are still expected above.
  EXPECT_EQ(warnings.lines(), std::vector<std::string>{"WARN tree-sitter failed to parse Go file — using fallback"});
}

}  // namespace
}  // namespace velkor::scanner::go
