// go.work `use` entries and go.mod module paths and requires.

#include <gtest/gtest.h>

#include "scanner/go/go_manifests.h"

namespace velkor::scanner::go {
namespace {

using Names = std::vector<std::string>;

TEST(ReadGoWorkUses, DirectivesBlocksAndComments) {
  struct Case {
    const char* text;
    Names want;
  };
  const Case cases[] = {
      {"go 1.22\n\nuse ./a\nuse (\n\t./b\n\t./c // the ledger\n)\n", {"a", "b", "c"}},
      {"use (./a)\n./b\n", {"a"}},                  // one-line block; ./b stands outside any block
      {"use ( ./a\n./b\n)\n", {"a"}},               // go refuses this; the lines after open nothing
      {"use ( // modules\n\t./a\n\t.\n)\n", {"a", ""}},  // a comment does not end the block
      {"use ./a // api\n// use ./x\n", {"a"}},
      {"use \"./q\"\n", {"\"./q\""}},               // quotes stay: no such directory
      {"use ../shared\nuse ./a\nuse ./a\n", {"../shared", "a", "a"}},
      {"go 1.22\ntoolchain go1.22.1\nreplace x => ./y\n", {}},
      {"use (\r\n\t./a\r\n)\r\n", {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_go_work_uses(c.text), c.want) << c.text;
}

TEST(ReadGoMod, ModulePathAndRequireNames) {
  struct Case {
    const char* text;
    const char* module;
    Names requires_;
  };
  const Case cases[] = {
      {"module example.com/acme/payments\n\ngo 1.22\n", "example.com/acme/payments", {}},
      {"module myapp // the app\n", "myapp", {}},
      {"module a\nmodule b\n", "b", {}},
      {"go 1.22\n", "", {}},
      // a comment on the opening line does not end the block
      {"module m\nrequire ( // direct\n\texample.org/tools/testify v1.9.0\n\tgithub.com/x/y/v5 v5.0.0 // indirect\n)\n",
       "m",
       {"testify", "v5"}},
      {"module m\nrequire example.org/a/log v1.0.0\nrequire (\n\tother.org/log v2.0.0 // indirect\n)\n", "m", {"log"}},
      {"module m\nrequire (x v1\nrequire y v1\n", "m", {"y"}},  // not a block opener
      {"module m\nrequire (\n\tz\n)\nexclude q v1\nreplace r => ./r\n", "m", {"z"}},
  };
  for (const Case& c : cases) {
    GoModFile file = read_go_mod(c.text);
    EXPECT_EQ(file.module_path, c.module) << c.text;
    EXPECT_EQ(file.require_names, c.requires_) << c.text;
  }
}

TEST(GoModModulePath, FirstModuleLine) {
  EXPECT_EQ(go_mod_module_path("// module x\nmodule a // c\nmodule b\n"), "a");
  EXPECT_EQ(go_mod_module_path("go 1.22\n"), "");
}

}  // namespace
}  // namespace velkor::scanner::go
