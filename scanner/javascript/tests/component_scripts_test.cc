/*
 * Checks how scripts are cut out of Vue and Svelte components and how the imports inside them
 * become references. The first tests work on the raw text: the TypeScript marker in an opening
 * tag, then the blocks with their content, first line and language flag. The fixture tests run the
 * whole path, from component text through script blocks to references, and compare one string per
 * reference. What ties the two together is the block's start line: it lifts each import's line to
 * the component's own numbering.
 */
#include "scanner/javascript/component_scripts.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::scanner::javascript {
namespace {

// The match is literal: lower case, no blanks around the equals sign, and a closing quote right
// after the value. That quote is why "tsx" fails although it begins with "ts".
TEST(HasTypescriptMarker, OnlyTheFourQuotedForms) {
  struct Case {
    const char* tag;
    bool want;
  };
  const Case cases[] = {
      {"<script lang='ts'>", true},         {"<script lang=\"ts\">", true},
      {"<script setup lang='typescript'>", true}, {"<script lang=\"typescript\" context=\"module\">", true},
      {"<script lang=ts>", false},          {"<script lang = \"ts\">", false},
      {"<script lang=\"TS\">", false},      {"<script lang=\"tsx\">", false},
      {"<script>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_typescript_marker(c.tag), c.want) << c.tag;
}

TEST(ExtractVueScripts, BlocksInDocumentOrderWithTheirFirstLine) {
  const char* text =
      "<template>\n"                       // 1
      "  <div>{{ a }}</div>\n"             // 2
      "</template>\n"                      // 3
      "<script setup lang=\"ts\">\n"       // 4
      "import A from './A.vue'\n"          // 5
      "</script>\n"                        // 6
      "<script>export default {}</script>\n"  // 7
      "<SCRIPT>ignored</SCRIPT>\n"         // 8
      "<scripts>odd</script>\n";           // 9
  std::vector<ScriptBlock> blocks = extract_vue_scripts(text);
  // An assertion that stops the test, since the lines below index the blocks and would read past
  // the end of a shorter list.
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], (ScriptBlock{"\nimport A from './A.vue'\n", 4, true}));
  EXPECT_EQ(blocks[1], (ScriptBlock{"export default {}", 7, false}));
  // "<scripts" opens an element too; upper case does not.
  EXPECT_EQ(blocks[2], (ScriptBlock{"odd", 9, false}));
}

// A missing closing tag or a missing ">" yields no block for that element, but blocks completed
// before it are kept. An element with nothing between its tags still counts as a block, with empty
// content.
TEST(ExtractVueScripts, UnfinishedElementsEndTheSearch) {
  EXPECT_TRUE(extract_vue_scripts("<script>import a from 'a'\n").empty());
  EXPECT_TRUE(extract_vue_scripts("<script lang=\"ts\"").empty());
  std::vector<ScriptBlock> one = extract_vue_scripts("<script></script>\n<script>import b from 'b'");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].content, "");
  EXPECT_TRUE(extract_vue_scripts("<template><p>no script</p></template>").empty());
}

TEST(ExtractSvelteScripts, ModuleAndInstanceScriptsAlike) {
  const char* text =
      "<script context=\"module\" lang=\"ts\">\n"  // 1
      "  export const prerender = true\n"          // 2
      "</script>\n"                                // 3
      "\n"                                         // 4
      "<script>\n"                                 // 5
      "  import Nav from './Nav.svelte'\n"         // 6
      "</script>\n"                                // 7
      "<h1>{title}</h1>\n"                         // 8
      "<style>h1 { color: red }</style>\n";        // 9
  std::vector<ScriptBlock> blocks = extract_svelte_scripts(text);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(blocks[0].is_typescript);
  EXPECT_EQ(blocks[0].start_line, 2u);
  EXPECT_FALSE(blocks[1].is_typescript);
  // The grammar starts the raw text at its first non-blank character, so the
  // block begins on line 6, where the import stands.
  EXPECT_EQ(blocks[1].start_line, 6u);
  // Only the blanks in front are dropped; the newline after the import stays in the content.
  EXPECT_EQ(blocks[1].content, "import Nav from './Nav.svelte'\n");
  EXPECT_TRUE(extract_svelte_scripts("<h1>no script</h1>").empty());
}

// The context points at the fixture's own package map, so both live equally long. The map stays
// empty, and the package directory does not exist, so no index file can be found and the expected
// module paths end at the imported name.
class ComponentReferencesTest : public ::testing::Test {
 protected:
  ComponentReferencesTest() {
    context_.module_path = "web::src::App";
    context_.package_name = "web";
    context_.workspace_packages = &packages_;
    context_.file_path = "src/App.vue";
    context_.package_dir = "/nonexistent/web";
  }

  std::vector<std::string> describe(const std::vector<DependencyReference>& references) const {
    std::vector<std::string> out;
    for (const DependencyReference& r : references) {
      out.push_back(r.target + " " + r.module_path.value_or("-") + " " + r.symbol + " @" +
                    std::to_string(r.location ? r.location->line : 0) + " " +
                    (r.location ? r.location->line_text : ""));
    }
    return out;
  }

  WorkspacePackages packages_;
  FileParseContext context_;
};

TEST_F(ComponentReferencesTest, VueLinesCountFromTheTopOfTheComponent) {
  const char* text =
      "<template>\n"                                        // 1
      "  <Button />\n"                                      // 2
      "</template>\n"                                       // 3
      "<script lang=\"ts\">\n"                              // 4
      "import type { Props } from './types'\n"              // 5
      "</script>\n"                                         // 6
      "<script setup lang=\"ts\">\n"                        // 7
      "import Button from './Button.vue'\n"                 // 8
      "const Lazy = defineAsyncComponent(() => import('./Lazy.vue'))\n"  // 9
      "</script>\n";
  EXPECT_THAT(describe(collect_vue_references(text, context_)),
              ::testing::ElementsAre("web src::types Props @5 import type { Props } from './types'",
                                     "web src::Button default @8 import Button from './Button.vue'",
                                     "web src::Lazy Lazy @9 const Lazy = defineAsyncComponent(() => "
                                     "import('./Lazy.vue'))"));
}

TEST_F(ComponentReferencesTest, SvelteLinesCountFromTheTopOfTheComponent) {
  const char* text = "<script>import a from './a'</script>\n"  // 1, content on the tag's line
                     "<p>x</p>\n"                               // 2
                     "<p>y</p>\n"                               // 3
                     "<p>z</p>\n"                               // 4
                     "<script lang=\"ts\">\n"                   // 5
                     "  import { b } from '$lib/b'\n"           // 6
                     "</script>\n";
  EXPECT_THAT(describe(collect_svelte_references(text, context_)),
              ::testing::ElementsAre("web src::a default @1 import a from './a'",
                                     "web lib::b b @6 import { b } from '$lib/b'"));
  EXPECT_TRUE(collect_svelte_references("<p>none</p>", context_).empty());
}

}  // namespace
}  // namespace velkor::scanner::javascript
