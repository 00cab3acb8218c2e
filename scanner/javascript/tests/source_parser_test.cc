/*
 * Checks how import statements in JavaScript and TypeScript text become dependency references. The
 * fixture supplies a file context for src/main.ts in the package app, and parse() runs the parser
 * on a string with a chosen dialect and line offset. Most results pass through describe(), which
 * puts target, module path, symbol and line into one string, so a whole reference list can be
 * compared at once.
 */
#include "scanner/javascript/source_parser.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::scanner::javascript {
namespace {

// target | module path | symbol @ line: one line per reference, easy to read
// in a failure.
std::vector<std::string> describe(const std::vector<DependencyReference>& references) {
  std::vector<std::string> lines;
  for (const DependencyReference& r : references) {
    // A dash stands for a missing module path, which marks a reference to a package outside the
    // workspace in these tests.
    std::string text = r.target + " | " + r.module_path.value_or("-") + " | " + r.symbol;
    if (r.location) text += " @" + std::to_string(r.location->line);
    lines.push_back(text);
  }
  return lines;
}

class ParseJavaScriptSourceTest : public ::testing::Test {
 protected:
  // The directory does not exist, so the expected module paths follow from the specifier and
  // module_path alone: ./m seen from app::src::main becomes src::m. The context points at the
  // member packages_, so that member has to stay alive as long as the context is used.
  ParseJavaScriptSourceTest() {
    packages_ = {{"app", "/nonexistent/app"}};
    context_.module_path = "app::src::main";
    context_.package_name = "app";
    context_.workspace_packages = &packages_;
    context_.file_path = "src/main.ts";
    context_.package_dir = "/nonexistent/app";
  }

  std::vector<DependencyReference> parse(std::string_view text, SourceDialect dialect = SourceDialect::kTypeScript,
                                         std::uint64_t offset = 0) {
    return parse_javascript_source(text, dialect, offset, context_);
  }

  WorkspacePackages packages_;
  FileParseContext context_;
};

TEST_F(ParseJavaScriptSourceTest, StaticImportForms) {
  const std::string common =
      "import D, { a as x, b } from './m'\n"
      "import * as ns from './n'\n"
      "import E, * as all from './o'\n"
      "import './styles.css'\n";
  const std::vector<std::string> common_want = {
      "app | src::m | default @1", "app | src::m | a @1", "app | src::m | b @1",
      "app | src::n | n @2",       "app | src::o | o @3", "app | src::styles.css | styles.css @4",
  };
  EXPECT_EQ(describe(parse(common, SourceDialect::kJavaScript)), common_want);

  // TypeScript only: a type import counts, `import x = require()` does not.
  const std::string typescript = common +
                                 "import type { T } from \"./types\"\n"
                                 "import x = require('y')\n";
  std::vector<std::string> typescript_want = common_want;
  typescript_want.push_back("app | src::types | T @5");
  for (SourceDialect dialect : {SourceDialect::kTypeScript, SourceDialect::kTsx}) {
    std::vector<DependencyReference> refs = parse(typescript, dialect);
    EXPECT_EQ(describe(refs), typescript_want) << static_cast<int>(dialect);
    // Guards the index 2 used below. The first three references come from one statement and share
    // its location.
    ASSERT_GE(refs.size(), 3u);
    EXPECT_EQ(refs[0].location, refs[2].location);
    EXPECT_EQ(refs[0].location->file, "src/main.ts");
    EXPECT_EQ(refs[0].location->line_text, "import D, { a as x, b } from './m'");
  }
}

TEST_F(ParseJavaScriptSourceTest, StatementTextIsItsWholeLinesAndLineOffsetCounts) {
  const char* text =
      "// header\n"
      "\r\n"
      "import {\r\n"
      "  a,\r\n"
      "  b,\r\n"
      "} from './m'; const z = 1\n";
  std::vector<DependencyReference> refs = parse(text);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].location->line, 3u);
  // The statement text runs from the start of its first line to the end of its last, so the const
  // after the import is included. The carriage returns are removed.
  EXPECT_EQ(refs[0].location->line_text, "import {\n  a,\n  b,\n} from './m'; const z = 1");

  // The offset is added to the line within the text: 3 + 9 = 12.
  std::vector<DependencyReference> lifted = parse(text, SourceDialect::kTypeScript, 9);
  ASSERT_EQ(lifted.size(), 2u);
  EXPECT_EQ(lifted[0].location->line, 12u);
}

TEST_F(ParseJavaScriptSourceTest, DynamicImportsAndWhatGivesNothing) {
  const char* text =
      "export { a } from './re'\n"
      "export * from './star'\n"
      "const r = require('./req')\n"
      "const t = import(`./tpl/${x}`)\n"
      "const v = import(name)\n"
      "async function f() {\n"
      "  const m = await import('./lazy')\n"
      "}\n";
  // Re-exports, require calls and imports whose argument is a variable or a template with a
  // substitution give nothing. Only the literal dynamic import inside the function remains, with
  // the last path part as its symbol.
  EXPECT_THAT(describe(parse(text)), ::testing::ElementsAre("app | src::lazy | lazy @7"));
  std::vector<DependencyReference> refs = parse(text);
  EXPECT_EQ(refs[0].location->line_text, "  const m = await import('./lazy')");
}

TEST_F(ParseJavaScriptSourceTest, GlobImportsTakeTheBaseDirectory) {
  const char* text =
      "const pages = import.meta.glob('./pages/*.vue', { eager: true })\n"
      "const mods = import.meta.glob('../modules/**/*.ts')\n"
      "const here = import.meta.glob('./*.ts')\n"
      "const up = import.meta.glob('../*.ts')\n"
      "const flat = import.meta.glob('*.ts')\n"
      "const rooted = import.meta.glob('/*.ts')\n"
      "const other = foo.meta.glob('./x/*.ts')\n"
      "const computed = import.meta.glob(pattern)\n";
  EXPECT_THAT(describe(parse(text)),
              ::testing::ElementsAre("app | src::pages | pages @1", "app | modules | modules @2"));
}

TEST_F(ParseJavaScriptSourceTest, OrderIsStaticThenDynamicThenGlob) {
  const char* text =
      "const g = import.meta.glob('./g/*.ts')\n"
      "const d = import('./d')\n"
      "import s from './s'\n";
  // References are grouped by kind, so the line numbers run 3, 2, 1 here. Callers cannot rely on
  // source order.
  EXPECT_THAT(describe(parse(text)),
              ::testing::ElementsAre("app | src::s | default @3", "app | src::d | d @2", "app | src::g | g @1"));
}

TEST_F(ParseJavaScriptSourceTest, TsxKeepsImportsAfterJsx) {
  const char* text =
      "import React from 'react'\n"
      "const A = () => <div className=\"a\"><B /></div>\n"
      "import { C } from './c'\n"
      "const L = lazy(() => import('./page'))\n";
  EXPECT_THAT(describe(parse(text, SourceDialect::kTsx)),
              ::testing::ElementsAre("react | - | default @1", "app | src::c | C @3", "app | src::page | page @4"));
}

TEST_F(ParseJavaScriptSourceTest, BrokenSourceStillGivesTheImportsItCanRead) {
  const char* text = "import a from './a'\nconst = = ;\nimport b from './b'\n";
  // A syntax error costs just the damaged statement: the imports before and after it survive with
  // their correct lines.
  EXPECT_THAT(describe(parse(text, SourceDialect::kJavaScript)),
              ::testing::ElementsAre("app | src::a | default @1", "app | src::b | default @3"));
  EXPECT_TRUE(parse("", SourceDialect::kJavaScript).empty());
}

}  // namespace
}  // namespace velkor::scanner::javascript
