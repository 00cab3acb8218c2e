// Go imports read from a file's head: the same map as the whole read
// wherever the head is taken, and the whole read wherever it is not plain.

#include <gtest/gtest.h>

#include <string>

#include "scanner/go/go_head.h"
#include "scanner/go/go_imports.h"

namespace velkor::scanner::go {
namespace {

TEST(ReadGoHeadImports, GivesWhatTheWholeReadGivesOrLeavesTheFileToIt) {
  struct Case {
    std::string text;
    bool head;  // whether the head alone is read
  };
  const std::string body = "func F() int {\n\tx := \"not/a/path\"\n\treturn len(x)\n}\n";
  const Case cases[] = {
      {"package a\n\nimport \"fmt\"\nimport (\n\tdb \"example.com/m/db\"\n\t_ \"embed\" // files\n\t. \"example.com/l\"\n"
       "\t\"fmt\"\n)\n\n" + body, true},
      {"// Copyright\n//go:build linux\n\npackage a // import \"example.com/m/a\"\n\nimport \"os\"\n" + body, true},
      {"package a\r\n\r\nimport \"os\"\r\n\r\ntype T struct{}\r\n", true},
      {"package a\n\nimport \"os\"\n", true},            // no declaration: the head is the whole text
      {"package a\n\nimport \"os\"\n\nfunc F() {\n", true},  // a body that does not parse changes nothing
      {"package a\nimport \"os\"\nvar x = 1; const y = 2\n", true},
      // Not plain: the whole text is read.
      {"package a\nimport \"os\"\n" + body + "import \"late\"\n", false},
      {"package a\nimport \"os\"\nfunc F() string { return `\nimport \"raw\"\n` }\n", false},
      {"package a\n/*\n#include <stdio.h>\n*/\nimport \"C\"\n" + body, false},
      {"package a\nimport ( \"os\"; \"fmt\" )\n" + body, false},
      {"package a\nimport (\n\t\"os\"\n) // std\n" + body, false},
      {"package a\nimport\t\"os\"\n" + body, false},
      {"package a\nimport \"a//b\"\n" + body, false},
      {"package a\nimport \"a\\\"b\"\n" + body, false},
      {"package a\nimport (\n\t\"os\"\n" + body, false},  // a block left open
      {"import \"os\"\npackage a\n" + body, false},
      {"package a\nimport \"" + std::string(2000, 'x') + "\"\n" + body, false},
  };
  for (const Case& c : cases) {
    std::optional<ImportMap> head = read_go_head_imports(c.text);
    EXPECT_EQ(head.has_value(), c.head) << c.text;
    if (head) {
      EXPECT_EQ(*head, read_go_imports(c.text)) << c.text;
    }
  }
}

}  // namespace
}  // namespace velkor::scanner::go
