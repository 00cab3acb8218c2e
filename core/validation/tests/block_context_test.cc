/*
 * Builds small block trees in memory and checks what build_block_context reports about one node of
 * them: its layer, the layers its rules name, counted neighbours, transitive dependents and
 * whether it sits on a loop. The resulting context is then passed to render_block_context, whose
 * Markdown is compared as a whole, so a change in wording or spacing fails here. Trees are
 * returned by value, which lets a test add an import to its own copy. Edge sorting and the parsing
 * of direction words are checked on their own, without a tree.
 */
#include "core/validation/block_context.h"

#include <gtest/gtest.h>

namespace velkor::validation {
namespace {

// The symbol is fixed, so two references with the same target and module are equal; the tests that
// count repeated imports build on that.
DependencyReference ref(std::string target, std::optional<std::string> module) {
  return DependencyReference(std::move(target), std::move(module), "X");
}

// The name feeds both the block name and its path, so it is copied; moving it into one argument
// could leave the other empty.
BuildingBlock module(std::string name, std::vector<DependencyReference> refs, std::vector<BuildingBlock> children = {}) {
  BuildingBlock b(name, name + ".rs", BuildingBlockKind::Module, Language::Rust);
  b.references = std::move(refs);
  b.children = std::move(children);
  return b;
}

// Package app:
//   ui::widgets -> core::db (two imports), core
//   ui::forms   -> core::db, ui::widgets, package lib
//   api         -> ui::forms
//   cli         -> api
// and an empty package lib.
std::vector<BuildingBlock> workspace() {
  BuildingBlock app("app", "app", BuildingBlockKind::Package, Language::Rust);
  // The cycle test reaches into this tree by index: children[0].children[0] is ui::widgets and
  // children[1].children[0] is core::db. Put new modules at the end, or update those indexes.
  app.children = {
      module("ui", {},
             {module("widgets", {ref("app", "core::db"), ref("app", "core::db"), ref("app", "core")}),
              module("forms", {ref("app", "core::db"), ref("app", "ui::widgets"), ref("lib", std::nullopt)})}),
      module("core", {}, {module("db", {})}),
      module("api", {ref("app", "ui::forms")}),
      module("cli", {ref("app", "api"), ref("serde", std::nullopt)}),
  };
  // With no modules inside, lib is named by a reference without a module path and shows up as
  // plain "lib".
  BuildingBlock lib("lib", "lib", BuildingBlockKind::Package, Language::Rust);
  return {app, lib};
}

// One rule links the two layers, so ui has an entry for what it may depend on and core has one for
// what may depend on it. The modules api and cli belong to no layer.
EffectiveConfig layers_ui_over_core() {
  EffectiveConfig config;
  config.layers = {Layer{"ui", std::nullopt, {{"app", "ui"}}}, Layer{"core", std::nullopt, {{"app", "core"}}}};
  config.rules = {DependencyRule{DependencySelector{"ui", std::nullopt}, DependencySelector{"core", std::nullopt},
                                 std::nullopt}};
  return config;
}

TEST(BuildBlockContext, CountsNeighboursOutsideTheNodeAndItsDependents) {
  // The import forms -> ui::widgets starts and ends inside app::ui, so it must appear in neither
  // direction.
  const BlockContext context = build_block_context(workspace(), layers_ui_over_core(), "app::ui");
  EXPECT_EQ(context.node, "app::ui");
  EXPECT_EQ(context.layer, "ui");
  EXPECT_EQ(context.may_depend_on, (std::vector<PlacementEntry>{{"core", "ui → core"}}));
  EXPECT_TRUE(context.may_be_depended_on_by.empty());
  // Two modules of the node import core::db; widgets' two imports count once.
  EXPECT_EQ(context.outgoing,
            (std::vector<CountedItem>{{"app::core::db", 2}, {"app::core", 1}, {"lib", 1}}));
  // The importing side is the module api; its target ui::forms lies below the node and still
  // counts for it.
  EXPECT_EQ(context.incoming, (std::vector<CountedItem>{{"app::api", 1}}));
  // cli never imports ui itself. It is listed because it imports api, which does.
  EXPECT_EQ(context.blast_radius, (std::vector<std::string>{"app::api", "app::cli"}));
  EXPECT_FALSE(context.in_cycle);

  const BlockContext core = build_block_context(workspace(), layers_ui_over_core(), "app::core");
  // widgets imports two modules of the node (core and core::db).
  EXPECT_EQ(core.incoming, (std::vector<CountedItem>{{"app::ui::widgets", 2}, {"app::ui::forms", 1}}));
  // This list is in name order, unlike the counted ones: ui::forms comes before ui::widgets
  // although widgets has the higher count. cli is three steps away, through api, ui::forms and
  // core::db.
  EXPECT_EQ(core.blast_radius,
            (std::vector<std::string>{"app::api", "app::cli", "app::ui::forms", "app::ui::widgets"}));
  // The same rule seen from its target: the entry names the other layer, the rule text stays the
  // same.
  EXPECT_EQ(core.may_be_depended_on_by, (std::vector<PlacementEntry>{{"ui", "ui → core"}}));
}

TEST(BuildBlockContext, InCycleWhenTheNodeReachesBackOrAnAncestor) {
  std::vector<BuildingBlock> roots = workspace();
  // The empty config shows that loop detection needs neither layers nor rules.
  EXPECT_FALSE(build_block_context(roots, {}, "app::api").in_cycle);

  // core::db -> api closes api -> ui::forms -> core::db -> api.
  roots[0].children[1].children[0].references.push_back(ref("app", "api"));
  EXPECT_TRUE(build_block_context(roots, {}, "app::api").in_cycle);
  // The loop passes through ui::forms, so a parent counts as part of it through its child.
  EXPECT_TRUE(build_block_context(roots, {}, "app::ui").in_cycle);
  // cli leads into the loop, but nothing on the loop leads back to cli.
  EXPECT_FALSE(build_block_context(roots, {}, "app::cli").in_cycle);

  // widgets importing its own parent: a loop through an ancestor.
  roots = workspace();
  // The fresh tree no longer holds the core::db -> api import, so the next results depend on this
  // one edge alone.
  roots[0].children[0].children[0].references.push_back(ref("app", "ui"));
  EXPECT_TRUE(build_block_context(roots, {}, "app::ui::widgets").in_cycle);
  // Seen from app::ui the same import stays within the node, and an internal import is not a loop.
  EXPECT_FALSE(build_block_context(roots, {}, "app::ui").in_cycle);
}

TEST(RenderBlockContext, EachDirection) {
  const BlockContext context = build_block_context(workspace(), layers_ui_over_core(), "app::ui");
  // The number in a heading counts the rows below it, not the references: Outgoing (3) stands
  // above 2 + 1 + 1 = 4 references. A count of one takes the singular "reference".
  EXPECT_EQ(render_block_context(context, ContextDirection::Both),
            "# Block context: app::ui\n"
            "\n"
            "- Layer: ui\n"
            "- May depend on:\n"
            "  - core (ui → core)\n"
            "- May be depended on by: nothing\n"
            "- Cycle: no cycle involvement\n"
            "\n"
            "## Outgoing (3)\n"
            "\n"
            "- app::core::db (2 references)\n"
            "- app::core (1 reference)\n"
            "- lib (1 reference)\n"
            "\n"
            "## Incoming (1)\n"
            "\n"
            "- app::api (1 reference)\n"
            "\n"
            "## Blast radius (2 transitive dependents)\n"
            "\n"
            "- app::api\n"
            "- app::cli\n");
  // One context serves all three renderings; the direction merely selects sections. Here the line
  // on allowed dependents, the incoming list and the blast radius drop out.
  EXPECT_EQ(render_block_context(context, ContextDirection::Outgoing),
            "# Block context: app::ui\n"
            "\n"
            "- Layer: ui\n"
            "- May depend on:\n"
            "  - core (ui → core)\n"
            "- Cycle: no cycle involvement\n"
            "\n"
            "## Outgoing (3)\n"
            "\n"
            "- app::core::db (2 references)\n"
            "- app::core (1 reference)\n"
            "- lib (1 reference)\n");
  // Blast radius belongs to the incoming side, so it stays while the outgoing list goes.
  EXPECT_EQ(render_block_context(context, ContextDirection::Incoming),
            "# Block context: app::ui\n"
            "\n"
            "- Layer: ui\n"
            "- May be depended on by: nothing\n"
            "- Cycle: no cycle involvement\n"
            "\n"
            "## Incoming (1)\n"
            "\n"
            "- app::api (1 reference)\n"
            "\n"
            "## Blast radius (2 transitive dependents)\n"
            "\n"
            "- app::api\n"
            "- app::cli\n");
}

TEST(RenderBlockContext, NodeWithoutEdgesLayerOrRules) {
  std::vector<BuildingBlock> roots = workspace();
  // Appended last so that back() finds it below and the positions of the other modules do not
  // shift.
  roots[0].children.push_back(module("lonely", {}));
  std::vector<BuildingBlock> cycle_roots = roots;
  cycle_roots[0].children.back().references.push_back(ref("app", "lonely"));  // a self-import is no loop
  for (const auto& r : {roots, cycle_roots}) {
    // Both trees must give the same text, so a self-import adds no outgoing or incoming row and no
    // dependent. An empty blast radius gets a sentence of its own; empty neighbour lists show just
    // their heading.
    EXPECT_EQ(render_block_context(build_block_context(r, {}, "app::lonely"), ContextDirection::Both),
              "# Block context: app::lonely\n"
              "\n"
              "- Layer: none (not in any declared layer)\n"
              "- May depend on: nothing\n"
              "- May be depended on by: nothing\n"
              "- Cycle: no cycle involvement\n"
              "\n"
              "## Outgoing (0)\n"
              "\n"
              "## Incoming (0)\n"
              "\n"
              "## Blast radius (0 transitive dependents)\n"
              "\n"
              "Nothing depends on this block.\n");
  }
}

TEST(SortEdgeCounts, LargerCountFirstThenBytes) {
  // An unordered map has no order to preserve, so ties need a fixed rule. Names compare by byte:
  // "Z" sorts before "a", and ":" before "_", which puts pkg::a ahead of pkg_a.
  std::unordered_map<std::string, std::uint64_t> counts = {
      {"alpha", 1}, {"Zeta", 1}, {"pkg::a", 1}, {"pkg", 1}, {"pkg_a", 1}, {"zz", 3}};
  EXPECT_EQ(sort_edge_counts(std::move(counts)),
            (std::vector<CountedItem>{{"zz", 3}, {"Zeta", 1}, {"alpha", 1}, {"pkg", 1}, {"pkg::a", 1}, {"pkg_a", 1}}));
}

TEST(ParseContextDirection, OnlyTheThreeLowerCaseWords) {
  EXPECT_EQ(parse_context_direction("both").value(), ContextDirection::Both);
  EXPECT_EQ(parse_context_direction("incoming").value(), ContextDirection::Incoming);
  EXPECT_EQ(parse_context_direction("outgoing").value(), ContextDirection::Outgoing);
  for (const char* text : {"Both", "BOTH", "in", "", " both"}) {
    const Result<ContextDirection> parsed = parse_context_direction(text);
    // Stops the test here if a word is accepted by mistake, since the next check reads the error
    // of a failed result.
    ASSERT_FALSE(parsed.ok()) << text;
    // The input is quoted unchanged, so the empty string yields a pair of backquotes with nothing
    // between them and " both" keeps its leading space.
    EXPECT_EQ(parsed.error(),
              std::string("unknown direction `") + text + "` (expected incoming, outgoing or both)");
  }
}

}  // namespace
}  // namespace velkor::validation
