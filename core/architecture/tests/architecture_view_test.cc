/*
 * Tests the architecture view from its parts up to the finished Markdown: selector text, package
 * edges, visibility by depth, module edges and layer lookup come first, then whole views. The
 * trees come from Tree, which creates missing blocks on the way, so a reference may start in a
 * module that was never declared. Whole views are built in two ways: build_architecture_view takes
 * a plain depth, build_view_architecture takes a ViewConfig that can also select, deselect, bound
 * line counts and switch edges off. Full renderings are compared as exact strings, so section
 * order and indentation are part of the contract.
 */
#include "core/architecture/architecture_view.h"

#include <gtest/gtest.h>

#include "core/architecture/tests/arch_trees.h"
#include "core/architecture/view_edges.h"

namespace velkor::architecture {
namespace {

using testing::Tree;

// Each of these two helpers fills one half of a selector and leaves the other unset; a selector
// with both halves, or neither, has to be spelled out.
DependencySelector layer(const char* name) { return DependencySelector{name, std::nullopt}; }
DependencySelector path(ModulePath segments) { return DependencySelector{std::nullopt, std::move(segments)}; }

std::vector<std::string> package_names(const ArchitectureView& view) {
  std::vector<std::string> out;
  for (const PackageSummary& p : view.packages) out.push_back(p.name);
  return out;
}

TEST(RuleSelectorText, LayerThenPathThenStar) {
  DependencyRule rule{layer("ui"), path({"core", "api"}), "screens call services"};
  EXPECT_EQ(rule_selector_text(rule), (RuleView{"ui", "core::api", "screens call services"}));
  // With both halves set the layer wins and the path "web" vanishes from the text; the empty
  // selector on the other side becomes the star.
  DependencyRule both{DependencySelector{"ui", ModulePath{"web"}}, DependencySelector{}, std::nullopt};
  EXPECT_EQ(rule_selector_text(both), (RuleView{"ui", "*", std::nullopt}));
}

TEST(CollectPackageEdges, MatchesNamesInDashFormAndReadsOnlyBlocksBelowPackages) {
  Tree t;
  // block() returns the tree, not the new block, so these are three sibling packages and not a
  // nest.
  t.block("my_lib").block("web").block("api");
  t.ref("web::a", "my-lib", "x")     // '-' written for the package's '_'
      .ref("web::b::deep", "my_lib")  // a second module, same target: one edge
      .ref("web::a", "web", "b")      // own package: no edge
      .ref("web::a", "react")         // outside: no edge
      .ref("api", "web")              // the package block's own reference: ignored
      .ref("api::main", "web");
  // Edges come out sorted, not in the order the references were added: api was added last and
  // stands first. The target is spelled as the package is, "my_lib", even where the reference says
  // "my-lib".
  EXPECT_EQ(collect_package_edges(t.packages()),
            (std::vector<PackageEdge>{{"api", "web"}, {"web", "my_lib"}}));
  EXPECT_TRUE(collect_package_edges({}).empty());
}

TEST(ModuleVisibleAtDepth, DepthExpandedAndDeselectedNodes) {
  struct Case {
    std::uint32_t depth;
    // Expanded and deselected paths start with the package, while `module` is relative to it:
    // {"p", "a"} here and {"a"} there mean the same block.
    std::set<NodePath> expanded;
    std::vector<NodePath> deselected;
    NodePath module;  // below package p
    bool visible;
  };
  // Without expansion a module shows once the depth reaches its number of segments: {"a", "b"} is
  // hidden at 1 and visible at 2. Expanding a node opens one more level and not the whole subtree,
  // so with {"p"} expanded at depth 0, {"a"} shows and {"a", "x"} does not.
  const Case cases[] = {
      {0, {}, {}, {}, true},  // the package itself
      {0, {}, {}, {"a"}, false},
      {1, {}, {}, {"a"}, true},
      {1, {}, {}, {"a", "b"}, false},
      {2, {}, {}, {"a", "b"}, true},
      {1, {{"p", "a"}}, {}, {"a", "b"}, true},           // a expanded opens its children
      {0, {{"p"}}, {}, {"a"}, true},                     // an expanded package opens its modules
      {0, {{"p"}}, {}, {"p", "x"}, true},                // ... and a module named like it one level further
      {0, {{"p"}}, {}, {"a", "x"}, false},
      {4, {}, {{"p", "a"}}, {"a", "b"}, false},          // deselected with its subtree
      {4, {}, {{"p", "ab"}}, {"a", "b"}, true},          // prefixes compare whole segments
      {4, {}, {{}}, {}, false},                          // an empty deselected path hides everything
  };
  for (const Case& c : cases) {
    ViewFilter filter;
    filter.depth = c.depth;
    filter.expanded_nodes = c.expanded;
    filter.deselected_nodes = c.deselected;
    EXPECT_EQ(module_visible_at_depth(filter, "p", c.module), c.visible)
        << "depth " << c.depth << " module " << ::testing::PrintToString(c.module);
  }
}

TEST(BuildPackageModuleView, SegmentOrderAndEdgesLiftedToShownAncestors) {
  Tree t;
  // The last path also creates y and y::deep, neither with a line count, which is why they appear
  // with nullopt below.
  t.block("p::x", 5).block("p::x::a", 2).block("p::x::b").block("p::x-y", 1).block("p::y::deep::er");
  t.ref("p::x::a", "p", "y::deep::er")  // x::a -> y::deep::er lifts to x -> y at depth 1
      .ref("p::x::b", "p", "x::a")       // inside x: nothing at depth 1
      .ref("p::x", "p", "x")             // to itself: nothing
      .ref("p::x-y", "p", "nowhere")     // a module the tree lacks: no shown prefix
      .ref("p::x-y", "q", "x");          // another package: not a module edge
  const std::vector<BuildingBlock> roots = t.packages();
  const ModulePathSet names = module_path_set(roots);

  ViewFilter depth1;
  depth1.depth = 1;
  PackageModuleView view = build_package_module_view(roots[0], depth1, names);
  // x, then its subtree, before x-y although "x-y" < "x::a" as joined text.
  EXPECT_EQ(view.modules, (std::vector<ModuleView>{{5, "x"}, {1, "x-y"}, {std::nullopt, "y"}}));
  // Both ends are cut to shown ancestors before an edge counts: x::b → x::a becomes x → x here and
  // disappears.
  EXPECT_EQ(view.module_edges, (std::vector<ModuleEdge>{{"x", "y"}}));

  ViewFilter depth2 = depth1;
  depth2.depth = 2;
  view = build_package_module_view(roots[0], depth2, names);
  EXPECT_EQ(view.modules, (std::vector<ModuleView>{{5, "x"}, {2, "x::a"}, {std::nullopt, "x::b"}, {1, "x-y"},
                                                   {std::nullopt, "y"}, {std::nullopt, "y::deep"}}));
  // One level deeper, y::deep::er is cut to y::deep, and the reference from x::b to x::a, which
  // collapsed at depth 1, is an edge of its own.
  EXPECT_EQ(view.module_edges, (std::vector<ModuleEdge>{{"x::a", "y::deep"}, {"x::b", "x::a"}}));

  // A deselected end drops the edge even though an ancestor is shown.
  depth2.deselected_nodes = {{"p", "y", "deep"}};
  view = build_package_module_view(roots[0], depth2, names);
  EXPECT_EQ(view.module_edges, (std::vector<ModuleEdge>{{"x::b", "x::a"}}));
  EXPECT_EQ(view.modules.back(), (ModuleView{std::nullopt, "y"}));
}

TEST(LayerOfPackage, FirstOneSegmentPathWinsBytesExactly) {
  const std::vector<Layer> layers = {
      {"apps", std::nullopt, {{"core", "util"}}},
      {"domain", std::nullopt, {{"my_lib"}, {"core"}}},
      {"data", std::nullopt, {{"core"}}},
  };
  // "apps" is passed over because {"core", "util"} has two segments, and "data" comes too late
  // because "domain" already lists {"core"}.
  EXPECT_EQ(layer_of_package("core", layers), "domain");
  // No dash folding here, unlike in collect_package_edges: "my-lib" does not find {"my_lib"}.
  EXPECT_EQ(layer_of_package("my-lib", layers), std::nullopt);
  EXPECT_EQ(layer_of_package("util", layers), std::nullopt);
}

// web -> shop, shop -> db; shop has cart, cart::totals and tax.
std::vector<BuildingBlock> shop_tree() {
  Tree t;
  // db gets no line count of its own although its module store has one; the rendering then shows
  // no figure for db, and a lower line bound excludes it.
  t.block("web", 2).block("web::main", 2);
  t.block("shop", 8).block("shop::cart", 6).block("shop::cart::totals", 2).block("shop::tax", 2);
  t.block("db").block("db::store", 1);
  // The last two references make cart::totals and tax depend on each other, so the depth decides
  // whether the loop shows as cart and tax or as cart::totals and tax.
  t.ref("web::main", "shop", "cart")
      .ref("shop::cart", "db", "store")
      .ref("shop::cart::totals", "shop", "tax")
      .ref("shop::tax", "shop", "cart::totals");
  return t.packages();
}

EffectiveConfig shop_config() {
  EffectiveConfig config;
  // The two-segment paths are there to be left out of the Layers section: "domain" prints shop but
  // not shop::cart, and "nested" prints as a name with nothing below it.
  config.layers = {{"apps", std::string("entry points"), {{"web"}}},
                   {"domain", std::nullopt, {{"shop"}, {"shop", "cart"}}},
                   {"nested", std::nullopt, {{"apps", "web"}}}};
  config.rules = {{layer("apps"), layer("domain"), std::nullopt},
                  {DependencySelector{}, path({"db"}), std::string("anyone may store")}};
  return config;
}

TEST(RenderArchitectureView, WholeConfigurationAtSeveralDepths) {
  // Shared by all three depths, since layers, rules and the section heading do not depend on how
  // far the modules are opened.
  const std::string head =
      "# Architecture\n"
      "\n## Layers\n"
      "- **apps** — entry points\n"
      "  - web\n"
      "- **domain**\n"
      "  - shop\n"
      "- **nested**\n"
      "\n## Allowed dependencies\n"
      "- apps → domain\n"
      "- * → db — anyone may store\n"
      "\n## Packages\n";
  // Package edges do not depend on the depth either: shop → db comes from shop::cart and shows
  // even at depth 0, where no module does.
  const std::string package_edges =
      "\n## Package dependencies\n"
      "- shop → db\n"
      "- web → shop\n";
  EXPECT_EQ(render_architecture_view(build_architecture_view(shop_tree(), shop_config(), 0)),
            head +
                "- db\n"
                "- shop (domain, 8 LOC)\n"
                "- web (apps, 2 LOC)\n" +
                package_edges);
  // At depth 1 cart::totals is lifted to cart, giving cart → tax and tax → cart. The reference
  // from cart to db::store leaves the package, so it counts as a package edge only.
  EXPECT_EQ(render_architecture_view(build_architecture_view(shop_tree(), shop_config(), 1)),
            head +
                "- db\n"
                "  - store (1 LOC)\n"
                "- shop (domain, 8 LOC)\n"
                "  - cart (6 LOC)\n"
                "  - tax (2 LOC)\n"
                "- web (apps, 2 LOC)\n"
                "  - main (2 LOC)\n" +
                package_edges +
                "\n## Module dependencies\n"
                "- cart → tax\n"
                "- tax → cart\n");
  EXPECT_EQ(render_architecture_view(build_architecture_view(shop_tree(), shop_config(), 2)),
            head +
                "- db\n"
                "  - store (1 LOC)\n"
                "- shop (domain, 8 LOC)\n"
                "  - cart (6 LOC)\n"
                "    - totals (2 LOC)\n"
                "  - tax (2 LOC)\n"
                "- web (apps, 2 LOC)\n"
                "  - main (2 LOC)\n" +
                package_edges +
                "\n## Module dependencies\n"
                "- cart::totals → tax\n"
                "- tax → cart::totals\n");
  // Sections with nothing to show are omitted along with their headings.
  EXPECT_EQ(render_architecture_view(ArchitectureView{}), "# Architecture\n");
}

TEST(RenderPackagesSection, NamesThePackageOnlyWhenTwoHaveModuleEdges) {
  Tree t;
  t.block("a::x").block("a::y").block("b::m").block("b::n", 3);
  // Module z does not exist in a, so the second reference leaves no line in the output.
  t.ref("a::x", "a", "y").ref("a::x", "a", "z").ref("b::m", "b", "n").ref("a::y", "a", "x");
  std::vector<BuildingBlock> roots = t.packages();
  const std::string both = render_packages_section(build_architecture_view(roots, {}, 1));
  EXPECT_NE(both.find("\n## Module dependencies\n- a: x → y\n- a: y → x\n- b: m → n\n"), std::string::npos) << both;

  // Removes b, so that only a still has module edges and the "a: " prefix goes away.
  roots.pop_back();
  const std::string one = render_packages_section(build_architecture_view(roots, {}, 1));
  EXPECT_NE(one.find("\n## Module dependencies\n- x → y\n- y → x\n"), std::string::npos) << one;
}

TEST(ArchitectureViewFromFilter, PackagesInByteOrderStably) {
  Tree t;
  t.block("alpha").block("Zeta").block("Ärger").block("core_utils").block("core-utils").block("core");
  std::vector<BuildingBlock> roots = t.packages();
  roots.push_back(roots[0]);  // a second "alpha", one line longer
  roots.back().lines_of_code = 1;
  const ArchitectureView view = build_architecture_view(roots, {}, 0);
  // Bytes decide, not letters: "Z" sorts before every lowercase letter, "-" (0x2D) before "_"
  // (0x5F), and "Ä", whose first UTF-8 byte is 0xC3, after all of ASCII.
  EXPECT_EQ(package_names(view),
            (std::vector<std::string>{"Zeta", "alpha", "alpha", "core", "core-utils", "core_utils", "Ärger"}));
  // The alpha without a count was added first and must stay ahead of its copy with 1 line.
  EXPECT_EQ(view.packages[1].lines_of_code, std::nullopt);
  EXPECT_EQ(view.packages[2].lines_of_code, 1u);
}

ViewConfig view_settings(std::uint32_t depth, bool cross, bool local) {
  ViewConfig view;
  view.depth = depth;
  view.dependency_config.cross_packages = cross;
  view.dependency_config.local = local;
  return view;
}

TEST(BuildViewArchitecture, EdgeSwitchesSelectionAndLineBounds) {
  // crossPackages off, local off: no dependency sections, the tree stays.
  const std::string quiet = render_architecture_view(build_view_architecture(shop_tree(), {}, view_settings(1, false, false)));
  // With an empty config there are no layer or rule sections, and a package line has no layer
  // name: "shop (8 LOC)" instead of "shop (domain, 8 LOC)".
  EXPECT_EQ(quiet,
            "# Architecture\n"
            "\n## Packages\n"
            "- db\n"
            "  - store (1 LOC)\n"
            "- shop (8 LOC)\n"
            "  - cart (6 LOC)\n"
            "  - tax (2 LOC)\n"
            "- web (2 LOC)\n"
            "  - main (2 LOC)\n");

  ViewConfig selected = view_settings(2, true, true);
  selected.selected_packages = {"shop", "db"};
  selected.min_loc = 2;  // db (no count) fails, so does nothing below shop
  const ArchitectureView scoped = build_view_architecture(shop_tree(), {}, selected);
  EXPECT_EQ(package_names(scoped), (std::vector<std::string>{"shop"}));
  // The bound is inclusive: cart::totals and tax have exactly 2 lines and stay.
  EXPECT_EQ(scoped.packages[0].modules, (std::vector<ModuleView>{{6, "cart"}, {2, "cart::totals"}, {2, "tax"}}));
  EXPECT_TRUE(scoped.package_edges.empty());  // db is out of the view

  Tree t;
  t.block("p", 3).block("p::counted", 3).block("p::uncounted").block("p::uncounted::inner", 9);
  ViewConfig min1 = view_settings(2, true, true);
  min1.min_loc = 1;
  // inner has 9 lines and would pass by itself, but its parent has no count, fails even a bound of
  // 1 and takes the subtree with it.
  EXPECT_EQ(build_view_architecture(t.packages(), {}, min1).packages[0].modules,
            (std::vector<ModuleView>{{3, "counted"}}));
}

TEST(BuildViewArchitecture, DeselectionAndGroups) {
  Tree t;
  t.block("a::m").block("b::n");
  const std::vector<BuildingBlock> groups = {t.language_root("javascript", Language::JavaScript),
                                             BuildingBlock::group("empty", BuildingBlockKind::Group, Language::Php)};
  struct Case {
    std::vector<NodePath> deselected;
    std::vector<std::string> packages;
  };
  // A package is deselected by its own name, without the group in front; the group goes by "ws:"
  // and its name.
  const Case cases[] = {
      {{}, {"a", "b"}},  // the childless group goes, the other stays
      {{{"a"}}, {"b"}},
      {{{"a"}, {"b"}}, {}},        // every child deselected: the group goes too
      {{{"ws:javascript"}}, {}},  // a group by its node id
      {{{}}, {}},                  // an empty path empties the view
  };
  for (const Case& c : cases) {
    ViewConfig view = view_settings(2, true, true);
    view.deselected_nodes = c.deselected;
    EXPECT_EQ(package_names(build_view_architecture(groups, {}, view)), c.packages)
        << ::testing::PrintToString(c.deselected);
  }
  // With a group on top the view's depth counts the group: depth 2 shows
  // one module level.
  EXPECT_EQ(build_view_architecture(groups, {}, view_settings(2, true, true)).packages[0].modules,
            (std::vector<ModuleView>{{std::nullopt, "m"}}));
  // The whole-configuration view never drops a top-level block's packages.
  EXPECT_EQ(package_names(build_architecture_view(groups, {}, 0)), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace velkor::architecture
