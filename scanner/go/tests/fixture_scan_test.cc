// The Go fixtures under tests/fixtures, scanned whole.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "scanner/common/tests/tree_render.h"
#include "scanner/go/package_finder.h"

namespace velkor::scanner::go {
namespace {

namespace fs = std::filesystem;
using velkor::testing::render_blocks;
using velkor::testing::WarningCapture;

ScanOptions core_options() {
  ScanOptions options;
  options.include_tests = true;
  return options;
}

TEST(GoFixtures, GoWorkModulesThatImportEachOther) {
  // api and ledger import each other; api-client shares api's prefix
  // without lying below it; the absolute `use` entry is not read.
  WarningCapture warnings("velkor_scanner::go");
  ScanResult scanned = find_go_packages(fs::path(VELKOR_FIXTURES) / "go_work_modules", core_options());
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_EQ(render_blocks(*scanned),
            "api path=api kind=1 lines=13\n"
            "  -> log log -\n"
            "  -> ledger ledger -\n"
            "  -> api-client api-client -\n"
            "  api path=api kind=2 lines=10\n"
            "    main path=api/main.go kind=5 lines=10\n"
            "      -> api-client x x @api/main.go:6\n"
            "      -> api handlers handlers @api/main.go:7\n"
            "      -> ledger client client @api/main.go:8\n"
            "  handlers path=api/handlers kind=2 lines=3\n"
            "    handlers path=api/handlers/handlers.go kind=5 lines=3\n"
            "      -> ledger ledger - @api/handlers/handlers.go:3\n"
            "api-client path=api-client kind=1 lines=2\n"
            "  x path=api-client/x kind=2 lines=2\n"
            "    x path=api-client/x/x.go kind=5 lines=2\n"
            "ledger path=ledger kind=1 lines=7\n"
            "  -> api api -\n"
            "  ledger path=ledger kind=2 lines=2\n"
            "    ledger path=ledger/ledger.go kind=5 lines=2\n"
            "  client path=ledger/client kind=2 lines=5\n"
            "    client path=ledger/client/client.go kind=5 lines=5\n"
            "      -> api handlers handlers @ledger/client/client.go:4\n");
  EXPECT_EQ(warnings.lines(), std::vector<std::string>{"go.work entry is an absolute path, skipping: /opt/elsewhere/module"});
}

TEST(GoFixtures, DotlessModuleWithABrokenFile) {
  // `module myapp` keeps its own imports; the broken file's imports come
  // from the line-based reader; vendor is never scanned.
  WarningCapture warnings("velkor_scanner::go");
  ScanResult scanned = find_go_packages(fs::path(VELKOR_FIXTURES) / "go_single_module", core_options());
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  EXPECT_EQ(render_blocks(*scanned),
            "myapp path= kind=1 lines=21\n"
            "  -> uuid uuid -\n"
            "  myapp path= kind=2 lines=9\n"
            "    main path=main.go kind=5 lines=9\n"
            "      -> myapp db internal::db @main.go:7\n"
            "  broken path=broken kind=2 lines=7\n"
            "    broken path=broken/broken.go kind=5 lines=7\n"
            "      -> myapp db internal::db @broken/broken.go:6\n"
            "  internal path=internal kind=3 lines=5\n"
            "    db path=internal/db kind=2 lines=3\n"
            "      db path=internal/db/db.go kind=5 lines=3\n"
            "        -> myapp model internal::model @internal/db/db.go:3\n"
            "    model path=internal/model kind=2 lines=2\n"
            "      model path=internal/model/model.go kind=5 lines=2\n");
  EXPECT_EQ(warnings.lines(), std::vector<std::string>{"tree-sitter failed to parse Go file — using fallback"});
}

}  // namespace
}  // namespace velkor::scanner::go
