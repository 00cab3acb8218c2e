/*
 * Pins the Markdown text of the architecture summary, mostly by comparing whole strings, so a
 * change of wording, order or blank lines fails here. One group of tests runs workspace_summary on
 * fixture directories, through a helper that turns result or error into one string. The other
 * builds small trees and configurations in memory and calls summarize_workspace, builtin_views or
 * render_circular_dependency_count directly, without a scan. Text that several expectations share
 * lives in constants, which are joined with the parts that vary by depth, view or language.
 */
#include "operations/architecture_reports.h"

#include <gtest/gtest.h>

#include "core/architecture/tests/arch_trees.h"
#include "scanner/pipeline/scan_entry.h"

namespace velkor::operations {
namespace {

// The records these operations hand back.
using namespace velkor::architecture;

using testing::fixture;
using testing::Tree;

// Flattens the result into one string. A failure becomes "error: " plus its message, so a plain
// string comparison fails with the cause in view. An empty depth leaves the choice to the view or
// the default.
std::string summary_text(const std::string& dir, std::optional<std::uint8_t> depth,
                         std::optional<std::string> view = std::nullopt) {
  auto summary = workspace_summary(dir, std::nullopt, std::nullopt, depth, view);
  if (!summary.ok()) return "error: " + summary.error().display();
  return summary->text;
}

// arch_configured: web -> shop -> db, shop's modules cart (index, totals)
// and tax in a loop; three layers, three rules and the views core and apps.
const std::string kConfiguredHead =
    "# Architecture\n"
    "\n## Layers\n"
    "- **apps** — entry points\n"
    "  - web\n"
    "- **domain**\n"
    "  - shop\n"
    "- **data**\n"
    "  - db\n"
    "\n## Allowed dependencies\n"
    "- apps → domain\n"
    "- domain → data — storage\n"
    "- * → db\n"
    "\n## Packages\n";
// This part stays the same at whatever depth or view the tests below ask for. Entries run by
// falling count, then by name. The two imports of shop::cart::index are totals and db::store; its
// two importers are shop::tax and web::main. Both lists add up to the same five references: 2 + 1
// + 1 + 1.
const std::string kConfiguredTail =
    "\n## Hotspots\n"
    "- Most imports (fan-out): shop::cart::index (2), shop::cart::totals (1), shop::tax (1), web::main (1)\n"
    "- Most imported (fan-in): shop::cart::index (2), db::store (1), shop::cart::totals (1), shop::tax (1)\n"
    "- Largest files: shop::cart::index (4 LOC), shop::cart::totals (2 LOC), shop::tax (2 LOC), web::main (2 LOC), "
    "db::store (1 LOC)\n"
    "\n## Circular dependencies\n"
    "2 found. `check-circles --evidence` (MCP: `find_circular_dependencies` with `evidence`) lists the cuts, the "
    "symbols to move and every edge inside each snarvel.\n";
// Closes a Views section. With several languages it appears once in each section, so it is kept
// apart from the list of names.
const std::string kPassAView =
    "\nPass a view name to scope this summary to one view (CLI: `--view \"<name>\"`, MCP: `view`).\n";
// Reads kPassAView while being initialized. Constants of one source file are initialized from top
// to bottom, so kPassAView must stay above this one, and above kJavaScriptSection.
const std::string kConfiguredViews =
    "\n## Views\n- core\n- apps\n- Between packages (built-in)\n- Within packages (built-in)\n" + kPassAView;
// Sorted by name, not by direction of dependency: shop comes before web although web is the entry
// point.
const std::string kPackageEdges = "\n## Package dependencies\n- shop → db\n- web → shop\n";

TEST(WorkspaceSummary, WholeWorkspaceAtSeveralDepths) {
  const std::string dir = fixture("arch_configured");
  // Without a depth or a view the summary stops at the packages and has no module section. The
  // sizes are sums over the files: shop's 8 LOC are index 4, totals 2 and tax 2.
  EXPECT_EQ(summary_text(dir, std::nullopt),
            kConfiguredHead + "- db (data, 1 LOC)\n- shop (domain, 8 LOC)\n- web (apps, 2 LOC)\n" + kPackageEdges +
                kConfiguredTail + kConfiguredViews);
  // At depth 1 references are lifted to the modules shown: totals → tax reads cart → tax, and tax
  // → index reads tax → cart. The reference index → totals starts and ends in cart, so it
  // disappears.
  EXPECT_EQ(summary_text(dir, 1),
            kConfiguredHead +
                "- db (data, 1 LOC)\n"
                "  - store (1 LOC)\n"
                "- shop (domain, 8 LOC)\n"
                "  - cart (6 LOC)\n"
                "  - tax (2 LOC)\n"
                "- web (apps, 2 LOC)\n"
                "  - main (2 LOC)\n" +
                kPackageEdges +
                "\n## Module dependencies\n"
                "- cart → tax\n"
                "- tax → cart\n" +
                kConfiguredTail + kConfiguredViews);
  // Now the three references of the loop show one by one. tax has no children and stands for
  // itself beside the deeper modules. References that cross packages, such as web::main to
  // shop::cart::index, stay in the package section only.
  const std::string depth2 = summary_text(dir, 2);
  EXPECT_EQ(depth2, kConfiguredHead +
                        "- db (data, 1 LOC)\n"
                        "  - store (1 LOC)\n"
                        "- shop (domain, 8 LOC)\n"
                        "  - cart (6 LOC)\n"
                        "    - index (4 LOC)\n"
                        "    - totals (2 LOC)\n"
                        "  - tax (2 LOC)\n"
                        "- web (apps, 2 LOC)\n"
                        "  - main (2 LOC)\n" +
                        kPackageEdges +
                        "\n## Module dependencies\n"
                        "- cart::index → cart::totals\n"
                        "- cart::totals → tax\n"
                        "- tax → cart::index\n" +
                        kConfiguredTail + kConfiguredViews);
  // The tree is two levels deep, so every depth from 2 on reads the same,
  // and a depth beyond 4 counts as 4.
  EXPECT_EQ(summary_text(dir, 9), depth2);
  // 255 is the largest depth the std::uint8_t parameter can hold.
  EXPECT_EQ(summary_text(dir, 255), summary_text(dir, 4));
}

// A view narrows the packages, the blocks named under the layers and the edges. The layer apps and
// its rule stay listed although web is hidden, and the hotspots still name web::main.
TEST(WorkspaceSummary, SavedViewsScopeTheSummaryButNotHotspots) {
  const std::string dir = fixture("arch_configured");
  // "core": shop and db at depth 2, both edge kinds; the name in any case.
  EXPECT_EQ(summary_text(dir, std::nullopt, "CORE"),
            "# Architecture\n"
            "\n## Layers\n"
            "- **apps** — entry points\n"
            "- **domain**\n"
            "  - shop\n"
            "- **data**\n"
            "  - db\n"
            "\n## Allowed dependencies\n"
            "- apps → domain\n"
            "- domain → data — storage\n"
            "- * → db\n"
            "\n## Packages\n"
            "- db (data, 1 LOC)\n"
            "  - store (1 LOC)\n"
            "- shop (domain, 8 LOC)\n"
            "  - cart (6 LOC)\n"
            "    - index (4 LOC)\n"
            "    - totals (2 LOC)\n"
            "  - tax (2 LOC)\n"
            "\n## Package dependencies\n"
            "- shop → db\n"
            "\n## Module dependencies\n"
            "- cart::index → cart::totals\n"
            "- cart::totals → tax\n"
            "- tax → cart::index\n" +
                kConfiguredTail +
                "\n## Views\n- core (shown)\n- apps\n- Between packages (built-in)\n- Within packages (built-in)\n" +
                kPassAView);
  // A given depth replaces the view's own.
  const std::string core1 = summary_text(dir, 1, "core");
  // tax follows cart directly, which shows that index and totals, printed at the view's own depth
  // of 2, are gone.
  EXPECT_NE(core1.find("  - cart (6 LOC)\n  - tax (2 LOC)\n"), std::string::npos) << core1;

  // The built-in "Within packages": one level, module edges, no package edges.
  const std::string within = summary_text(dir, std::nullopt, "within PACKAGES");
  // The searched text runs from the last package straight into the module section, so it also
  // proves that nothing stands between them.
  EXPECT_NE(within.find("- web (apps, 2 LOC)\n  - main (2 LOC)\n\n## Module dependencies\n- cart → tax\n- tax → cart\n"),
            std::string::npos)
      << within;
  // The absence is checked over the whole text, not just at the place where the section would
  // normally stand.
  EXPECT_EQ(within.find("## Package dependencies"), std::string::npos) << within;
  // A built-in view that is chosen carries both notes in one pair of brackets, unlike a configured
  // one, which reads "(shown)".
  EXPECT_NE(within.find("- Within packages (built-in, shown)\n"), std::string::npos) << within;
}

// The message repeats the name as given and lists the configured views before the built-in ones,
// so a caller can correct the request from the error alone.
TEST(WorkspaceSummary, UnknownViewListsTheViewsOnOffer) {
  auto summary = workspace_summary(fixture("arch_configured"), std::nullopt, std::nullopt, std::nullopt, "nope");
  ASSERT_FALSE(summary.ok());
  EXPECT_EQ(summary.error().kind(), WorkspaceLoadError::Kind::UnknownView);
  EXPECT_EQ(summary.error().display(),
            "No view named \"nope\". Available views: core, apps, Between packages, Within packages");
}

// The directory cannot be scanned, so loading fails before a view or depth matters. The error must
// keep its own kind and not turn into one of the summary's.
TEST(WorkspaceSummary, LoadErrorsPassUnchanged) {
  auto summary = workspace_summary(fixture("arch_no_such_workspace"), std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt);
  ASSERT_FALSE(summary.ok());
  EXPECT_EQ(summary.error().kind(), WorkspaceLoadError::Kind::Scan);
}

// "Between packages" needs at least two packages, so a tree with solo alone offers just the other
// view. The depth is 1 where the packages are the roots and 2 below a language root, because that
// root takes up a level of its own.
TEST(BuiltinViews, OfferedByPackageCountWithTheirDepth) {
  Tree one;
  one.block("solo::a");
  Tree two;
  two.block("a").block("b");
  struct Case {
    std::vector<BuildingBlock> blocks;
    std::vector<std::string> names;
    std::uint32_t depth;
  };
  const Case cases[] = {
      {one.packages(), {"Within packages"}, 1},
      {two.packages(), {"Between packages", "Within packages"}, 1},
      {{two.language_root("javascript", Language::JavaScript)}, {"Between packages", "Within packages"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const SavedView& view : builtin_views(c.blocks)) {
      names.push_back(view.name);
      EXPECT_EQ(view.config.depth, c.depth) << view.name;
      // The two built-in views split the edges between them: one shows references across packages,
      // the other those inside a package. Both lift references to the blocks that are visible.
      EXPECT_TRUE(view.config.dependency_config.enable_edge_propagation);
      EXPECT_EQ(view.config.dependency_config.cross_packages, view.name == "Between packages");
      EXPECT_EQ(view.config.dependency_config.local, view.name == "Within packages");
    }
    // Compares the order too: "Between packages" has to come first.
    EXPECT_EQ(names, c.names);
  }
}

// A small configured view that shows references across packages. A test that wants the edges
// inside packages has to switch both flags itself, as two_language_config does.
SavedView saved(std::string name, std::uint32_t depth) {
  SavedView view;
  view.name = std::move(name);
  view.config.depth = depth;
  view.config.dependency_config.cross_packages = true;
  return view;
}

// The two names differ only in case and count as the same. The text shows which view won: the
// configured spelling is marked "(shown)", and the built-in "Between packages" is missing from the
// list while "Within packages" remains.
TEST(SummarizeWorkspace, ConfiguredViewHidesTheBuiltinOfTheSameName) {
  Tree t;
  t.block("a").block("b");
  ConfigFile config;
  config.views = {saved("between PACKAGES", 0)};
  auto summary = summarize_workspace(t.packages(), config, std::nullopt, std::nullopt, "Between packages");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_NE(summary->text.find("\n## Views\n- between PACKAGES (shown)\n- Within packages (built-in)\n"),
            std::string::npos)
      << summary->text;
}

TEST(RenderCircularDependencyCount, CountsEverySnarvelOrSaysNothing) {
  Tree t;
  // Each pass adds a package with a loop of its own, p::a -> p::b -> p::a for the first, so three
  // separate loops are counted. ref takes the full path of the source, then the target's package
  // and the path within it.
  for (const char* p : {"p", "q", "r"}) {
    const std::string a = std::string(p) + "::a";
    const std::string b = std::string(p) + "::b";
    t.ref(a, p, "b").ref(b, p, "a");
  }
  EXPECT_EQ(render_circular_dependency_count(t.packages()),
            "\n## Circular dependencies\n3 found. `check-circles --evidence` (MCP: `find_circular_dependencies` with "
            "`evidence`) lists the cuts, the symbols to move and every edge inside each snarvel.\n");
  Tree acyclic;
  acyclic.ref("p::a", "p", "b");
  // One reference without a way back makes no loop. The result is then empty, heading included, so
  // the section vanishes from a summary.
  EXPECT_EQ(render_circular_dependency_count(acyclic.packages()), "");
}

// Two language roots: JavaScript with frontend (web::app -> web::api), PHP
// with backend (Http -> Domain).
std::vector<BuildingBlock> two_language_roots() {
  // The number after a path is its LOC. frontend::web gets none, as it exists only as the parent
  // of api and app; the expected section therefore prints "web" without a size.
  Tree js;
  js.block("frontend", 3).block("frontend::web::api", 1).block("frontend::web::app", 2);
  js.ref("frontend::web::app", "frontend", "web::api");
  Tree php;
  php.block("backend", 7).block("backend::Http", 4).block("backend::Domain", 3);
  // The target Domain::Order is finer than the declared block Domain. The module edge is lifted to
  // Http → Domain, while the fan-in hotspot keeps the full Domain::Order.
  php.ref("backend::Http", "backend", "Domain::Order");
  return {js.language_root("javascript", Language::JavaScript), php.language_root("php", Language::Php)};
}

// Three layers in three places: one at the top level and one under each language. Their names
// differ, so an expectation can tell which of them a section has used. The keys of workspaces
// match the names of the language roots.
ConfigFile two_language_config() {
  ConfigFile config;
  config.layers = {{"top-level only", std::nullopt, {{"frontend"}}}};
  config.workspaces["javascript"].layers = {{"ui", std::nullopt, {{"frontend"}}}};
  config.workspaces["php"].layers = {{"server", std::nullopt, {{"backend"}}}};
  SavedView backend = saved("backend", 1);
  backend.config.dependency_config.cross_packages = false;
  backend.config.dependency_config.local = true;
  config.workspaces["php"].views = {backend};
  return config;
}

// There is no module section because app and api both lie in web, so at depth 1 their reference
// starts and ends in the same block. The sections for allowed dependencies and loops are missing
// too, as there is nothing to put in them.
const std::string kJavaScriptSection =
    "\n# Workspace: JavaScript\n"
    "\n## Layers\n"
    "- **ui**\n"
    "  - frontend\n"
    "\n## Packages\n"
    "- frontend (ui, 3 LOC)\n"
    "  - web\n"
    "\n## Hotspots\n"
    "- Most imports (fan-out): web::app (1)\n"
    "- Most imported (fan-in): web::api (1)\n"
    "- Largest files: web::app (2 LOC), web::api (1 LOC)\n"
    "\n## Views\n"
    "- Within packages (built-in)\n" +
    kPassAView;

// Asks for depth 1 without a view. "top-level only" must not appear in the text, since both
// languages have an entry of their own. With a single package in each section, "Between packages"
// is not on offer.
TEST(SummarizeWorkspace, OneSectionPerLanguageWithItsOwnConfiguration) {
  auto summary = summarize_workspace(two_language_roots(), two_language_config(), std::nullopt, 1, std::nullopt);
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_EQ(summary->text, "# Architecture\n" + kJavaScriptSection +
                               "\n# Workspace: PHP\n"
                               "\n## Layers\n"
                               "- **server**\n"
                               "  - backend\n"
                               "\n## Packages\n"
                               "- backend (server, 7 LOC)\n"
                               "  - Domain (3 LOC)\n"
                               "  - Http (4 LOC)\n"
                               "\n## Module dependencies\n"
                               "- Http → Domain\n"
                               "\n## Hotspots\n"
                               "- Most imports (fan-out): Http (1)\n"
                               "- Most imported (fan-in): Domain::Order (1)\n"
                               "- Largest files: Http (4 LOC), Domain (3 LOC)\n"
                               "\n## Views\n"
                               "- backend\n"
                               "- Within packages (built-in)\n" +
                               kPassAView);
  // The returned view covers every language with the merged configuration.
  EXPECT_EQ(summary->view.layers.size(), 3u);
  // These are frontend and backend. The three layers counted above are "top-level only", ui and
  // server, so the returned view includes the top-level layer that no section prints.
  EXPECT_EQ(summary->view.packages.size(), 2u);
}

// Removing the JavaScript entry makes that section fall back to the top-level layers, which also
// name frontend. PHP keeps its entry and so still shows server.
TEST(SummarizeWorkspace, ALanguageWithoutASectionShowsTheTopLevel) {
  ConfigFile config = two_language_config();
  config.workspaces.erase("javascript");
  auto summary = summarize_workspace(two_language_roots(), config, std::nullopt, 1, std::nullopt);
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_NE(summary->text.find("# Workspace: JavaScript\n\n## Layers\n- **top-level only**\n  - frontend\n"),
            std::string::npos)
      << summary->text;
  EXPECT_NE(summary->text.find("# Workspace: PHP\n\n## Layers\n- **server**\n  - backend\n"), std::string::npos)
      << summary->text;
}

// Only PHP configures a view called backend, and the request matches it in spite of the capital
// letter. The JavaScript section is left out of the text, and its package out of the returned
// view.
TEST(SummarizeWorkspace, AViewOfOneLanguageShowsThatSectionAlone) {
  auto summary = summarize_workspace(two_language_roots(), two_language_config(), std::nullopt, std::nullopt,
                                     "Backend");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // rfind with position 0 can match only at the start, so this tests a prefix: the PHP section
  // follows the title directly.
  EXPECT_EQ(summary->text.rfind("# Architecture\n\n# Workspace: PHP\n", 0), 0u) << summary->text;
  EXPECT_EQ(summary->text.find("JavaScript"), std::string::npos) << summary->text;
  EXPECT_EQ(summary->view.packages.size(), 1u);

  auto unknown =
      summarize_workspace(two_language_roots(), two_language_config(), std::nullopt, std::nullopt, "nope");
  ASSERT_FALSE(unknown.ok());
  // Both languages offer "Within packages", but it is listed once, at its first place:
  // JavaScript's views come first, then PHP adds backend.
  EXPECT_EQ(unknown.error().display(), "No view named \"nope\". Available views: Within packages, backend");
}

TEST(WorkspaceSummary, JavaScriptAndPhpFixture) {
  // Without a finder for PHP the second section could not appear, so the test is skipped instead
  // of failing. The in-memory tests above do not scan and run in either case.
  if (scanner::package_finder_for(Language::Php) == nullptr) {
    GTEST_SKIP() << "this build scans no PHP";
  }
  // velkor.json has a top-level layer too; the language sections show only
  // their own `workspaces` entries.
  EXPECT_EQ(summary_text(fixture("arch_two_languages"), 1),
            "# Architecture\n"
            "\n# Workspace: JavaScript\n"
            "\n## Layers\n"
            "- **ui**\n"
            "  - frontend\n"
            "\n## Packages\n"
            "- frontend (ui, 3 LOC)\n"
            "  - web (3 LOC)\n"
            "\n## Hotspots\n"
            "- Most imports (fan-out): web::app (1)\n"
            "- Most imported (fan-in): web::api (1)\n"
            "- Largest files: web::app (2 LOC), web::api (1 LOC)\n"
            "\n## Views\n"
            "- Within packages (built-in)\n" +
                kPassAView +
                "\n# Workspace: PHP\n"
                "\n## Layers\n"
                "- **server**\n"
                "  - backend\n"
                "\n## Allowed dependencies\n"
                "- server → server\n"
                "\n## Packages\n"
                "- backend (server, 11 LOC)\n"
                "  - server (11 LOC)\n"
                "\n## Hotspots\n"
                "- Most imports (fan-out): server::Http::OrderController (1)\n"
                "- Most imported (fan-in): server::Domain::Order (1)\n"
                "- Largest files: server::Http::OrderController (6 LOC), server::Domain::Order (5 LOC)\n"
                "\n## Views\n"
                "- backend\n"
                "- Within packages (built-in)\n" +
                kPassAView);
}

}  // namespace
}  // namespace velkor::operations
