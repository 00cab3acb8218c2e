/*
 * Checks the Mermaid flowchart text that is drawn for a chosen list of blocks, mostly by comparing
 * the whole output. A Tree supplies the scanned blocks, and Diagram holds them together with the
 * configuration, cycles and rule violations that render passes on. The remaining tests cover what
 * surrounds the drawing: escaping labels, opening names to a depth and finding a block by its
 * path.
 */
#include "core/visualization/mermaid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/visualization/block_paths.h"
#include "core/visualization/tests/graph_trees.h"

namespace velkor::visualization {
namespace {

using testing::group;
using testing::Tree;
using ::testing::ElementsAre;

// Begins the expected diagrams; the tests append the nodes, arrows and closing fence themselves.
constexpr const char* kOpening = "```mermaid\nflowchart LR\n";

// Fills in just the two ends of a violation and leaves its other fields at their defaults.
validation::RuleViolation violation(std::string from_package, std::string from_module, std::string to_package,
                                    std::string to_module) {
  validation::RuleViolation v;
  v.from.package = std::move(from_package);
  v.from.module = std::move(from_module);
  v.to.package = std::move(to_package);
  v.to.module = std::move(to_module);
  return v;
}

// Tests initialise this by position, so the order of the fields matters: roots, configuration,
// cycles, violations.
struct Diagram {
  std::vector<BuildingBlock> roots;
  std::optional<ConfigFile> config;
  // The deep edges of these cycles decide which arrows are drawn in orange.
  std::vector<cycles::CircularDependency> snarvels;
  std::vector<validation::RuleViolation> violations;

  Result<std::string> render(const std::vector<std::string>& blocks) const {
    // The context points into this Diagram, for the roots and the configuration, so it must not
    // outlive it. Without a configuration the pointer is null.
    const DiagramLayerContext context{&roots, config ? &*config : nullptr, std::nullopt};
    return render_mermaid_diagram(roots, blocks, context, snarvels, violations);
  }
};

TEST(RenderMermaidDiagram, OwnersArrowsAndColours) {
  Tree t;
  t.block("app::db::x").block("app::ui").block("web::main").block("lib::z");
  t.ref("app::db::x", "web", "main", "a");   // lands on app::db, not app
  t.ref("app::ui", "app", "db::x", "b");      // inside app: app::ui belongs to app
  t.ref("app::ui", "app", "ui", "c");         // inside one block: no arrow
  t.ref("web::main", "app", "db::x", "d");    // circular and rule-breaking: red only
  t.ref("lib::z", "web", "main", "e");        // circular only: orange
  Diagram d{t.packages(), std::nullopt, {}, {violation("web", "main", "app", "db")}};
  cycles::CircularDependency loop;
  // The first deep edge ends at app::db::x and the violation at app::db, yet both belong to the
  // arrow from web to app::db. That arrow must be red alone, while the edge from lib to web is
  // just circular.
  loop.deep_edges = {{"web::main", "app::db::x", {}, {}}, {"lib::z", "web::main", {}, {}}};
  d.snarvels = {loop};

  // The position in this list gives the node number: web is n0, app n1, app::db n2 and lib n3.
  // Arrows are counted from 0 in the order written, so linkStyle 0 styles n0 --> n2 and linkStyle
  // 3 styles n3 --> n0.
  auto text = d.render({"web", "app", "app::db", "lib"});
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, std::string(kOpening) +
                       "  n0[\"web\"]\n"
                       "  n1[\"app\"]\n"
                       "  n2[\"app::db\"]\n"
                       "  n3[\"lib\"]\n"
                       "  n0 --> n2\n"
                       "  n1 --> n2\n"
                       "  n2 --> n0\n"
                       "  n3 --> n0\n"
                       "  linkStyle 3 stroke:#f57c00,stroke-width:2px\n"
                       "  linkStyle 0 stroke:#d32f2f,stroke-width:2px\n"
                       "```\n"
                       "\n"
                       "Orange: part of a circular dependency. Red: breaks a dependency rule.\n");
}

TEST(RenderMermaidDiagram, PlainDiagramEndsWithTheFence) {
  Tree t;
  t.block("my-app::core").block("b::x");
  t.ref("b::x", "my-app", "core", "a");
  Diagram d{t.packages(), std::nullopt, {}, {}};
  // my_app::core names the scanned my-app::core.
  auto text = d.render({"my_app::core", "b"});
  ASSERT_TRUE(text.ok()) << text.error();
  // The label repeats the spelling that was asked for, not the scanned one. With no colours and no
  // frames, no explanation follows the fence.
  EXPECT_EQ(*text, std::string(kOpening) + "  n0[\"my_app::core\"]\n  n1[\"b\"]\n  n1 --> n0\n```\n");
}

TEST(RenderMermaidDiagram, LayerFramesInFirstSeenOrderWithEscapedNames) {
  Tree t;
  t.block("web").block("core").block("admin").block("free");
  ConfigFile config;
  // The quotes in the first name would end the label early, so they must come out as #quot;.
  config.layers = {{"say \"hi\"", std::nullopt, {{"web"}, {"admin"}}}, {"domain", std::nullopt, {{"core"}}}};
  Diagram d{t.packages(), config, {}, {}};
  // Frames are numbered by the first block that needs them: core comes first, so domain is L0
  // although it is configured second. Nodes keep their number from this list, which puts n3 in the
  // same frame as n1, and the block without a layer follows after the frames.
  auto text = d.render({"core", "web", "free", "admin"});
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, std::string(kOpening) +
                       "  subgraph L0[\"domain\"]\n"
                       "    n0[\"core\"]\n"
                       "  end\n"
                       "  subgraph L1[\"say #quot;hi#quot;\"]\n"
                       "    n1[\"web\"]\n"
                       "    n3[\"admin\"]\n"
                       "  end\n"
                       "  n2[\"free\"]\n"
                       "```\n"
                       "\n"
                       "Boxes: layers.\n");
}

TEST(RenderMermaidDiagram, ArrowsInPairOrder) {
  Tree t;
  for (const char* name : {"p0", "p1", "p2", "p3", "p4", "p5"}) t.block(std::string(name) + "::m");
  // The reference from p1 is added first, but arrows are sorted by source and target number. The
  // two references from p0 to p5 share one arrow.
  t.ref("p1::m", "p0", "m", "a").ref("p0::m", "p5", "m", "b").ref("p0::m", "p5", "m", "c");
  Diagram d{t.packages(), std::nullopt, {}, {}};
  auto text = d.render({"p0", "p1", "p2", "p3", "p4", "p5"});
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_THAT(*text, ::testing::HasSubstr("  n0 --> n5\n  n1 --> n0\n```"));
}

TEST(RenderMermaidDiagram, Errors) {
  Tree t;
  std::vector<std::string> fifteen;
  for (int i = 0; i < 16; ++i) {
    t.block("p" + std::to_string(i));
    fifteen.push_back("p" + std::to_string(i));
  }
  Diagram d{t.packages(), std::nullopt, {}, {}};
  // The copy has to be taken before the last name is removed. It keeps 16 names, while the
  // original drops to 15, the largest number that is still drawn.
  std::vector<std::string> sixteen = fifteen;
  fifteen.pop_back();
  EXPECT_TRUE(d.render(fifteen).ok());
  auto too_many = d.render(sixteen);
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error(),
            "16 blocks, but more than 15 make an unreadable diagram. Pass fewer blocks or a lower depth, or use "
            "`scan --html` for the interactive graph.");
  // Names the unknown blocks in the order given and leaves out p1, which exists.
  auto unmatched = d.render({"a", "p1", "b"});
  ASSERT_FALSE(unmatched.ok());
  EXPECT_EQ(unmatched.error(), "No scanned block named a, b. Use `pkg::module` names as `architecture` lists them.");
}

// A control character becomes its decimal code point between # and a semicolon: the tab is #9; and
// the bytes C2 85, which encode U+0085, become #133;.
TEST(EscapeMermaidLabel, QuotesAndLineBreaks) {
  EXPECT_EQ(escape_mermaid_label("say \"hi\""), "say #quot;hi#quot;");
  // A hostile package name cannot close the label and write statements.
  EXPECT_EQ(escape_mermaid_label("x\"]\r\n  click n0 \"https://example.invalid\"\n```"),
            "x#quot;]#13;#10;  click n0 #quot;https://example.invalid#quot;#10;```");
  EXPECT_EQ(escape_mermaid_label("plain::path"), "plain::path");
  // Every other control character and the Unicode line and paragraph
  // separators become entities too; other characters and stray bytes stay.
  EXPECT_EQ(escape_mermaid_label("a\tb\x1b\x7f\xC2\x85\xE2\x80\xA8\xE2\x80\xA9 caf\xC3\xA9 \xFF"),
            "a#9;b#27;#127;#133;#8232;#8233; caf\xC3\xA9 \xFF");
}

TEST(SelectDiagramBlocks, OpensNamesToTheDepthAndDropsRepeats) {
  Tree t;
  t.block("app::a::b").block("app::a::c").block("app::d").block("web");
  const std::vector<BuildingBlock> roots = {group(t, "ws")};
  // Depth counts the levels below the package, so app opens into a::b and a::c. The module d ends
  // one level earlier and stands for itself, and naming it again adds nothing. The unknown ghost
  // is passed through, which lets the rendering report it.
  EXPECT_THAT(select_diagram_blocks(roots, {"app", "ghost", "app::d", "web"}, 2),
              ElementsAre("app::a::b", "app::a::c", "app::d", "ghost", "web"));
  EXPECT_THAT(select_diagram_blocks(roots, {"app"}, 0), ElementsAre("app"));
  // Children come before their parent, and the group ws does not appear in the paths.
  EXPECT_THAT(collect_all_block_paths(roots), ElementsAre("app::a::b", "app::a::c", "app::a", "app::d", "app", "web"));
}

TEST(FindBlockByModulePath, FollowsTheSegmentsAlike) {
  Tree t;
  t.block("my-app::net-io::client").block("my-app::other");
  // The blocks found below are pointers into this object, so it has to live as long as they are
  // used.
  const BuildingBlock package = t.packages()[0];
  auto found = find_block_by_module_path(package, "my-app", "my_app::net_io");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, "my-app::net-io");  // the blocks' own spelling
  EXPECT_EQ(found->block->name, "net-io");
  EXPECT_EQ(find_block_by_module_path(package, "my-app", "my-app")->block, &package);
  // The path has one segment more than the tree. The lookup must fail rather than settle for the
  // deepest block it reached.
  EXPECT_FALSE(find_block_by_module_path(package, "my-app", "my-app::net-io::client::deeper"));
  EXPECT_FALSE(find_block_by_module_path(package, "my-app", "other-app"));

  std::vector<std::string> paths;
  collect_block_paths_to_depth(package, "my-app", 1, paths);
  // Appends to the same list without clearing it. The module other has no children, so it is
  // reported at depth 1 and again at depth 5.
  collect_block_paths_to_depth(package, "my-app", 5, paths);
  EXPECT_THAT(paths, ElementsAre("my-app::net-io", "my-app::other", "my-app::net-io::client", "my-app::other"));
}

}  // namespace
}  // namespace velkor::visualization
