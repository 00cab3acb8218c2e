/*
 * Pins down how dependency rules are judged, first for single pairs of paths and then for a whole
 * workspace tree. Small builders at the top make layers, selectors and rules, and layered_config
 * gives most of the single-pair tests one shared setup, which some of them then alter. The
 * workspace tests run workspace_tree or a small tree of their own through
 * validate_workspace_rules, and look at the counters and the recorded violations. Explanations are
 * compared as complete strings, so a change of wording in the validator has to be repeated here.
 */
#include "core/validation/validator.h"

#include <gtest/gtest.h>

namespace velkor::validation {
namespace {

Layer layer(std::string name, std::vector<ModulePath> paths) { return Layer{std::move(name), std::nullopt, std::move(paths)}; }

// by_layer and by_path each fill one side of a selector and leave the other unset, so a test
// states plainly which kind of match it relies on.
DependencySelector by_layer(std::string name) { return DependencySelector{std::move(name), std::nullopt}; }
DependencySelector by_path(ModulePath path) { return DependencySelector{std::nullopt, std::move(path)}; }

// Without a description the optional stays unset, which selects the shorter wording in the
// explanation of an allowed dependency.
DependencyRule rule(DependencySelector from, DependencySelector to, std::optional<std::string> description = {}) {
  return DependencyRule{std::move(from), std::move(to), std::move(description)};
}

// ui (web) -> domain (core) -> data (db); web may also use the shared kit.
EffectiveConfig layered_config() {
  EffectiveConfig config;
  config.layers = {layer("ui", {{"web"}}), layer("domain", {{"core"}}), layer("data", {{"db"}})};
  // The order counts: FirstMatchingRuleDecides expects rules[0] to be the match, and the lists of
  // allowed targets print in this order.
  config.rules = {rule(by_layer("ui"), by_layer("domain"), "screens call services"),
                  rule(by_layer("domain"), by_layer("data")), rule(by_layer("ui"), by_path({"kit"}))};
  return config;
}

// Matching goes by whole segments: apps::website is not under apps::web although the letters
// agree. Dash and underscore count as equal, upper and lower case do not, and an empty selector
// covers any path.
TEST(PathHasSelectorPrefix, SegmentsWithDashAndUnderscoreAlike) {
  struct Case {
    ModulePath path;
    ModulePath selector;
    bool want;
  };
  const Case cases[] = {
      {{"apps", "web"}, {"apps", "web"}, true},
      {{"apps", "web", "ui"}, {"apps", "web"}, true},
      {{"apps", "website"}, {"apps", "web"}, false},
      {{"my_lib", "core"}, {"my-lib"}, true},
      {{"App"}, {"app"}, false},
      {{"apps"}, {"apps", "web"}, false},
      {{"anything"}, {}, true},
  };
  for (const Case& c : cases) {
    // The paths go into the failure message because the loop has one assertion for all cases.
    EXPECT_EQ(c.want, path_has_selector_prefix(c.path, c.selector))
        << ::testing::PrintToString(c.path) << " under " << ::testing::PrintToString(c.selector);
  }
}

TEST(CheckDependencyRule, NoRulesAllowsAndStillNamesTheLayers) {
  EffectiveConfig config = layered_config();
  // Only the rules go; the layers stay, so the verdict can still place db in data and web in ui.
  config.rules.clear();
  const DependencyVerdict verdict = check_dependency_rule(config, {"db", "repo"}, {"web"});
  EXPECT_TRUE(verdict.allowed);
  EXPECT_EQ("No rules configured — all dependencies are permitted.", verdict.explanation);
  EXPECT_EQ(std::optional<std::string>("data"), verdict.from_layer);
  EXPECT_EQ(std::optional<std::string>("ui"), verdict.to_layer);
  // An unset matched_rule tells this outcome apart from a dependency that a rule allowed.
  EXPECT_FALSE(verdict.matched_rule);
}

TEST(CheckDependencyRule, FirstMatchingRuleDecides) {
  EffectiveConfig config = layered_config();
  // A second rule that also matches web -> core must not be the one named.
  config.rules.push_back(rule(by_path({"web"}), by_path({"core"})));
  const DependencyVerdict verdict = check_dependency_rule(config, {"web", "main"}, {"core", "service"});
  EXPECT_TRUE(verdict.allowed);
  EXPECT_EQ("Allowed by rule ui → domain (\"screens call services\").", verdict.explanation);
  // The rule appended above sits at index 3 and matches as well, so equality with rules[0] shows
  // that the search stops at the first hit.
  EXPECT_EQ(config.rules[0], verdict.matched_rule);

  // The domain to data rule has no description, so the text ends right after the selectors,
  // without brackets or quotes.
  const DependencyVerdict plain = check_dependency_rule(config, {"core"}, {"db", "x"});
  EXPECT_EQ("Allowed by rule domain → data.", plain.explanation);
}

TEST(CheckDependencyRule, DeniedExplanations) {
  const EffectiveConfig config = layered_config();
  struct Case {
    ModulePath from;
    ModulePath to;
    const char* want;
  };
  // Each text has three parts: where both ends live, why nothing permits the pair, and what the
  // source may use instead. The last part depends on the source alone, so the first two cases list
  // the same targets.
  const Case cases[] = {
      // Both layered: names the two layers and lists where web may go.
      {{"web", "main"},
       {"db", "repo"},
       "`web::main` is in layer `ui`; `db::repo` is in layer `data`. No rule permits ui → data. "
       "Allowed targets from `web::main`: domain (ui → domain), kit (ui → kit)."},
      // Target in no layer.
      {{"web"},
       {"vendor", "x"},
       "`web` is in layer `ui`; `vendor::x` is in no layer. Dependencies to or from unlayered code need an explicit "
       "rule or a layer assignment. Allowed targets from `web`: domain (ui → domain), kit (ui → kit)."},
      // No rule starts at the data layer.
      {{"db"},
       {"core"},
       "`db` is in layer `data`; `core` is in layer `domain`. No rule permits data → domain. `db` may not depend on "
       "anything under the current rules."},
  };
  for (const Case& c : cases) {
    const DependencyVerdict verdict = check_dependency_rule(config, c.from, c.to);
    EXPECT_FALSE(verdict.allowed);
    EXPECT_FALSE(verdict.matched_rule);
    EXPECT_EQ(c.want, verdict.explanation);
  }
}

TEST(CheckDependencyRule, SelectorsJudgedByLayerFirst) {
  EffectiveConfig config;
  // The layer named empty exists but lists no paths, whereas missing, used in a rule below, is not
  // declared at all. Neither may match anything.
  config.layers = {layer("ui", {{"web"}}), layer("ui", {{"admin"}}), layer("empty", {})};
  // The layer decides even though the path names admin; of two layers named
  // ui the first (web) stands for the name.
  config.rules = {rule(DependencySelector{"ui", ModulePath{"admin"}}, by_path({"core"})),
                  rule(by_layer("empty"), by_path({"core"})), rule(by_layer("missing"), by_path({"core"}))};
  EXPECT_TRUE(check_dependency_rule(config, {"web"}, {"core"}).allowed);
  // All three rules fail for admin: the first resolves ui to the layer holding web, the second has
  // a layer without paths, and the third names an unknown layer.
  EXPECT_FALSE(check_dependency_rule(config, {"admin"}, {"core"}).allowed);
  // A selector with neither side set matches nothing.
  config.rules = {rule(DependencySelector{}, by_path({"core"}))};
  // The target side matches here, so the denial comes from the unset source selector alone.
  EXPECT_FALSE(check_dependency_rule(config, {"web"}, {"core"}).allowed);
  EXPECT_EQ("<empty>", selector_text(DependencySelector{}));
}

TEST(AllowedTargetsFrom, FirstRulePerEndpoint) {
  EffectiveConfig config = layered_config();
  // This fourth rule also leads from web to domain. Its endpoint text is already taken by ui →
  // domain, so it adds no entry and its own text, web → domain, does not appear.
  config.rules.push_back(rule(by_path({"web"}), by_layer("domain")));
  const std::vector<PlacementEntry> targets = allowed_targets_from({"web"}, config.rules, config.layers);
  const std::vector<PlacementEntry> want = {{"domain", "ui → domain"}, {"kit", "ui → kit"}};
  EXPECT_EQ(want, targets);
}

TEST(FindBlockPlacement, BothDirections) {
  const EffectiveConfig config = layered_config();
  // Of the three rules, domain → data starts at core and ui → domain ends there. The rule to kit
  // touches neither side and must be absent from both lists.
  const LayerPlacement core = find_block_placement(config, {"core", "service"});
  EXPECT_EQ(std::optional<std::string>("domain"), core.layer);
  EXPECT_EQ((std::vector<PlacementEntry>{{"data", "domain → data"}}), core.may_depend_on);
  EXPECT_EQ((std::vector<PlacementEntry>{{"ui", "ui → domain"}}), core.may_be_depended_on_by);

  // A path outside all layers that no rule names gets an empty placement instead of an error.
  const LayerPlacement stray = find_block_placement(config, {"tools"});
  EXPECT_EQ(std::nullopt, stray.layer);
  EXPECT_TRUE(stray.may_depend_on.empty());
  EXPECT_TRUE(stray.may_be_depended_on_by.empty());
}

TEST(DescribeLayerMembership, WithAndWithoutLayer) {
  EXPECT_EQ("`app::ui` is in layer `web`", describe_layer_membership({"app", "ui"}, "web"));
  EXPECT_EQ("`app::ui` is in no layer", describe_layer_membership({"app", "ui"}, std::nullopt));
}

// References and children are set after construction, and both default to empty, so a leaf module
// needs just a name and a path.
BuildingBlock module(std::string name, std::string path, std::vector<DependencyReference> refs = {},
                     std::vector<BuildingBlock> children = {}) {
  BuildingBlock block(std::move(name), std::move(path), BuildingBlockKind::Module, Language::JavaScript);
  block.references = std::move(refs);
  block.children = std::move(children);
  return block;
}

BuildingBlock package(std::string name, std::vector<BuildingBlock> children,
                      std::vector<DependencyReference> refs = {}) {
  BuildingBlock block(name, name, BuildingBlockKind::Package, Language::JavaScript);
  block.children = std::move(children);
  block.references = std::move(refs);
  return block;
}

DependencyReference ref(std::string target, std::optional<std::string> module, std::string symbol,
                        std::uint64_t line = 0) {
  DependencyReference reference(std::move(target), std::move(module), std::move(symbol));
  if (line > 0) reference.location = SourceLocation{"app/ui.ts", "import x", line};
  return reference;
}

// app::ui::widgets refers into core (my-core on disk) in every way a
// reference can resolve; only the rule app::ui -> core::util is configured.
std::vector<BuildingBlock> workspace_tree() {
  // Five references, one for each way of resolving. The line numbers 1 to 5 let a test tell which
  // reference a violation came from.
  BuildingBlock widgets = module("widgets", "app/ui/widgets.ts",
                                 {
                                     ref("my_core", std::nullopt, "my_core", 1),      // bare package -> lib
                                     ref("my_core", "util::Widget", "Widget", 2),     // into a module, then a symbol
                                     ref("my_core", "util", "helper", 3),             // allowed
                                     ref("lodash", std::nullopt, "lodash", 4),        // external: not counted
                                     ref("app", "model", "Item", 5),                  // own package: checked
                                 });
  std::vector<BuildingBlock> roots;
  // If the package's own reference were read, the checked count in the first workspace test would
  // be 5 instead of 4.
  roots.push_back(package("app", {module("ui", "app/ui", {}, {widgets}), module("model", "app/model.ts")},
                          {ref("my-core", std::nullopt, "x")}));  // a package's own references are not read
  roots.push_back(package("my-core", {module("lib", "core/lib.ts"), module("util", "core/util.ts")}));
  return roots;
}

EffectiveConfig workspace_rules() {
  EffectiveConfig config;
  // The layer writes my_core where the package is called my-core, so finding the layer core also
  // relies on dash and underscore being equal. The rule below goes by path, so these layers only
  // label the violations.
  config.layers = {layer("ui", {{"app", "ui"}}), layer("core", {{"my_core"}})};
  config.rules = {rule(by_path({"app", "ui"}), by_path({"my-core", "util"}))};
  return config;
}

TEST(ValidateWorkspaceRules, ResolvesTargetsAndRecordsViolations) {
  const RuleCheckResult result = validate_workspace_rules(workspace_tree(), workspace_rules());
  // Of the five references lodash is external, which leaves 4. The two into util are allowed,
  // which leaves the bare package reference and the one to app::model as violations.
  EXPECT_EQ(4u, result.checked_references);
  EXPECT_EQ(2u, result.allowed_references);
  ASSERT_EQ(2u, result.violations.size());

  // The bare package reference lands in my-core::lib; the package is
  // reported as the workspace spells it.
  const RuleViolation& bare = result.violations[0];
  EXPECT_EQ(std::optional<std::string>("app"), bare.from.package);
  EXPECT_EQ(std::optional<std::string>("ui::widgets"), bare.from.module);
  EXPECT_EQ(std::optional<std::string>("app/ui/widgets.ts"), bare.from.file);
  EXPECT_EQ(std::optional<std::string>("ui"), bare.from.layer);
  EXPECT_EQ(std::optional<std::string>("my-core"), bare.to.package);
  EXPECT_EQ(std::optional<std::string>("lib"), bare.to.module);
  // The whole written path my_core was used up in resolving, so the symbol stands without a
  // prefix.
  EXPECT_EQ(std::optional<std::string>("my_core"), bare.to.symbol);
  EXPECT_EQ(std::optional<std::string>("core"), bare.to.layer);
  ASSERT_TRUE(bare.location);
  EXPECT_EQ(1u, bare.location->line);
  EXPECT_EQ("Disallowed dependency: app::ui::widgets -> my-core::lib::my_core", to_string(bare));

  // Into the own package: the module app::model holds the symbol.
  const RuleViolation& own = result.violations[1];
  EXPECT_EQ("Disallowed dependency: app::ui::widgets -> app::model::Item", to_string(own));
  // The layer ui covers app::ui only, so app::model has no layer even though it shares the
  // package.
  EXPECT_EQ(std::nullopt, own.to.layer);
}

TEST(ValidateWorkspaceRules, SymbolPathBelowAResolvedModule) {
  EffectiveConfig config = workspace_rules();
  // The list must not be empty, because with no rules the validator returns before it reads a
  // reference.
  config.rules = {rule(by_path({"app", "model"}), by_path({"app"}))};  // allows nothing that widgets does
  const RuleCheckResult result = validate_workspace_rules(workspace_tree(), config);
  ASSERT_EQ(4u, result.violations.size());
  // my_core::util::Widget resolves to the module util; the rest of the
  // path goes in front of the symbol.
  EXPECT_EQ(std::optional<std::string>("util"), result.violations[1].to.module);
  EXPECT_EQ(std::optional<std::string>("Widget::Widget"), result.violations[1].to.symbol);
  // Each counted reference is either allowed or recorded, so the two counters and the list have to
  // agree.
  EXPECT_EQ(result.checked_references - result.allowed_references, result.violations.size());
}

TEST(ValidateWorkspaceRules, RootModuleFallbacks) {
  // A bare reference tries lib, then main, then the module named like the
  // package, then stays the package alone.
  struct Case {
    std::vector<std::string> modules;
    std::optional<std::string> want_module;
  };
  // In the first case main is declared before lib and lib still wins, so preference counts and not
  // tree order. The last case expects a module that is set but empty, not an unset one.
  const Case cases[] = {
      {{"main", "lib"}, "lib"},
      {{"main", "core"}, "main"},
      {{"core"}, "core"},
      {{"other"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<BuildingBlock> children;
    for (const std::string& name : c.modules) children.push_back(module(name, name + ".ts"));
    std::vector<BuildingBlock> roots = {package("app", {module("ui", "ui.ts", {ref("core", std::nullopt, "core")})}),
                                        package("core", children)};
    EffectiveConfig config;
    // A rule from a path that does not occur keeps the check running while permitting nothing. The
    // single reference therefore becomes a violation, which makes the resolved module visible.
    config.rules = {rule(by_path({"nobody"}), by_path({"core"}))};
    const RuleCheckResult result = validate_workspace_rules(roots, config);
    ASSERT_EQ(1u, result.violations.size());
    EXPECT_EQ(c.want_module, result.violations[0].to.module) << ::testing::PrintToString(c.modules);
  }
}

TEST(ValidateWorkspaceRules, NothingToCheck) {
  EffectiveConfig no_rules = workspace_rules();
  // The tree still holds references that would count, so a zero result can only come from the
  // early return on empty rules.
  no_rules.rules.clear();
  EXPECT_EQ(RuleCheckResult{}, validate_workspace_rules(workspace_tree(), no_rules));

  // Here rules exist, but react is no package of this tree. External references leave even
  // checked_references at zero.
  std::vector<BuildingBlock> external_only = {
      package("app", {module("ui", "ui.ts", {ref("react", std::nullopt, "default")})})};
  EXPECT_EQ(RuleCheckResult{}, validate_workspace_rules(external_only, workspace_rules()));
}

}  // namespace
}  // namespace velkor::validation
