/*
 * Checks how the top level of a configuration file and its per-language sections yield the layers,
 * rules and layout for a language or a module. Precedence depends on the route: asked by language,
 * top-level layers or rules win over the sections, but with several language roots a root's own
 * section replaces the top level. The remaining tests cover the merged configuration, saved views
 * and the joining of ignore paths. Every test fills its own ConfigFile, so no state passes between
 * them.
 */
#include "config/effective_config.h"

#include <gtest/gtest.h>

namespace velkor::config {
namespace {

Layer layer(std::string name) { return Layer{std::move(name), std::nullopt, {}}; }

// Both ends are given by layer name; their workspace paths stay unset.
DependencyRule rule(std::string from, std::string to) {
  return DependencyRule{{std::move(from), std::nullopt}, {std::move(to), std::nullopt}, std::nullopt};
}

// The layouts differ only in the node id, so the id tells a comparison which layout was picked.
EditorLayout layout_with(std::string id) { return EditorLayout{{{std::move(id), NodeLayout{1, 2, {}, {}}}}}; }

TEST(EffectiveConfigForLanguage, TopLevelRulesOrLayersWinOverEverySection) {
  ConfigFile c;
  // Rules alone are enough for the top level to win; the section's layer "r" is then dropped, not
  // merged in.
  c.rules = {rule("a", "b")};
  c.layout = layout_with("top");
  c.workspaces["rust"].layers = {layer("r")};
  const EffectiveConfig rust = effective_config_for_language(c, Language::Rust);
  EXPECT_TRUE(rust.layers.empty());
  EXPECT_EQ(rust.rules, c.rules);
  EXPECT_EQ(rust.layout, c.layout);
}

TEST(EffectiveConfigForLanguage, OtherwiseTheLanguagesOwnSectionAlone) {
  ConfigFile c;
  // A top-level layout does not count as layers or rules, so the sections still decide here.
  c.layout = layout_with("top");
  c.workspaces["rust"] = WorkspaceConfig{{layer("r")}, {rule("x", "y")}, layout_with("rust"), {}};
  // Section keys are case-sensitive: if "Rust" were matched too, the layer "capital" would show up
  // below.
  c.workspaces["Rust"].layers = {layer("capital")};

  const EffectiveConfig rust = effective_config_for_language(c, Language::Rust);
  EXPECT_EQ(rust.layers, std::vector<Layer>{layer("r")});
  EXPECT_EQ(rust.layout, layout_with("rust"));  // the top-level layout is dropped

  // No section for the language: empty, the top-level layout dropped too.
  EXPECT_EQ(effective_config_for_language(c, Language::Go), EffectiveConfig{});
  // No language: the top level only.
  EXPECT_EQ(effective_config_for_language(c, std::nullopt), (EffectiveConfig{{}, {}, layout_with("top")}));
}

// Two language roots named by their configuration keys, as a multi-language
// scan builds them.
std::vector<BuildingBlock> two_language_roots() {
  // Each group's name equals its key under `workspaces`; config_for_module needs that match to
  // find the section.
  BuildingBlock js = BuildingBlock::group("javascript", BuildingBlockKind::Group, Language::JavaScript);
  js.children.emplace_back("web", "web", BuildingBlockKind::Package, Language::JavaScript);
  js.children.emplace_back("my-pkg", "my-pkg", BuildingBlockKind::Package, Language::JavaScript);
  BuildingBlock rust = BuildingBlock::group("rust", BuildingBlockKind::Group, Language::Rust);
  // The path differs from the name here, and modules are looked up below as my_crate, by name.
  rust.children.emplace_back("my_crate", "crates/my_crate", BuildingBlockKind::Package, Language::Rust);
  return {js, rust};
}

TEST(ConfigForModule, SeveralLanguagesPickTheSectionOfTheModulesRoot) {
  ConfigFile c;
  c.rules = {rule("top", "level")};  // every root has a section: the top level plays no part
  c.workspaces["javascript"].layers = {layer("js")};
  c.workspaces["rust"].layers = {layer("rs")};
  const std::vector<BuildingBlock> roots = two_language_roots();

  struct Case {
    const char* module;
    std::vector<Layer> want;
  };
  const Case cases[] = {
      {"web::ui", {layer("js")}},
      {"web", {layer("js")}},
      {"my_pkg::x", {layer("js")}},  // the '_' form of my-pkg
      {"my-crate", {}},              // but not the other way round
      {"my_crate::lib", {layer("rs")}},
      {"nowhere::x", {}},
  };
  for (const Case& k : cases) {
    // Rust is passed for every case, yet "web" still gets the JavaScript layers: with several
    // roots, the root that holds the module decides, not the language argument.
    const EffectiveConfig e = config_for_module(roots, &c, Language::Rust, k.module);
    EXPECT_EQ(e.layers, k.want) << k.module;
    EXPECT_TRUE(e.rules.empty()) << k.module;
  }
}

// A root without a section of its own takes the top level (layers, rules
// and layout); a section, even one without layers or rules, replaces it.
TEST(ConfigForModule, SeveralLanguagesFallBackToTheTopLevelWithoutASection) {
  ConfigFile c;
  c.layers = {layer("top")};
  c.rules = {rule("top", "top")};
  c.layout = layout_with("top");
  c.workspaces["rust"].layers = {layer("rs")};
  const std::vector<BuildingBlock> roots = two_language_roots();

  // The JavaScript root has no section yet, so it takes the whole top level.
  EXPECT_EQ(config_for_module(roots, &c, std::nullopt, "web::ui"), c.root_config());
  EXPECT_EQ(config_for_module(roots, &c, std::nullopt, "my_crate::lib"), (EffectiveConfig{{layer("rs")}, {}, {}}));
  // A module found under no root gets an empty configuration, not the top level.
  EXPECT_EQ(config_for_module(roots, &c, std::nullopt, "nowhere::x"), EffectiveConfig{});

  // This creates a section holding only views. It is enough to cut the root off from the top
  // level, so the same lookup now comes back empty.
  c.workspaces["javascript"].views = {SavedView{"v", ViewConfig{}}};
  EXPECT_EQ(config_for_module(roots, &c, std::nullopt, "web::ui"), EffectiveConfig{});
  EXPECT_EQ(config_for_language_root(c, "go"), c.root_config());
}

TEST(ConfigForModule, OneLanguageOrNoFile) {
  ConfigFile c;
  c.workspaces["rust"].layers = {layer("rs")};
  std::vector<BuildingBlock> one = {BuildingBlock::group("rust", BuildingBlockKind::Group, Language::Rust)};
  // With a single root the module is not looked up: this root has no children, and "a::b" still
  // gets the Rust section.
  EXPECT_EQ(config_for_module(one, &c, Language::Rust, "a::b").layers, std::vector<Layer>{layer("rs")});
  EXPECT_EQ(config_for_module(one, nullptr, Language::Rust, "a::b"), EffectiveConfig{});
}

TEST(MergedConfig, TopLevelThenSectionsInKeyOrder) {
  ConfigFile c;
  c.layers = {layer("A")};
  c.layout = layout_with("top");
  c.workspaces["rust"] = WorkspaceConfig{{layer("B")}, {rule("b", "b")}, layout_with("rust"), {}};
  // Added after "rust" but merged before it, since sections are taken in key order.
  c.workspaces["go"] = WorkspaceConfig{{layer("C"), layer("A")}, {rule("c", "c")}, std::nullopt, {}};
  const EffectiveConfig m = c.merged_config();
  // Layers are joined without removing duplicates: "A" from the top level and "A" from the go
  // section both stay.
  EXPECT_EQ(m.layers, (std::vector<Layer>{layer("A"), layer("C"), layer("A"), layer("B")}));
  EXPECT_EQ(m.rules, (std::vector<DependencyRule>{rule("c", "c"), rule("b", "b")}));
  // The top-level layout is kept whole; the nodes of the rust layout are not added to it.
  EXPECT_EQ(m.layout, layout_with("top"));
}

TEST(WorkspaceViews, ExactKeyOrNone) {
  ConfigFile c;
  c.workspaces["rust"].views = {SavedView{"v", ViewConfig{}}};
  EXPECT_EQ(c.workspace_views("rust").size(), 1u);
  EXPECT_TRUE(c.workspace_views("Rust").empty());
  // A key without a section gives an empty configuration, not an error.
  EXPECT_TRUE(c.workspace_config("go") == EffectiveConfig{});
}

TEST(MergeIgnorePaths, CallFirstThenNewEntriesOfTheFile) {
  using Paths = std::optional<std::vector<std::string>>;
  ConfigFile file;
  file.ignore_paths = {"target", "dist", "dist"};
  ConfigFile none;
  struct Case {
    Paths call;
    const ConfigFile* config;
    Paths want;
  };
  // The file's entries are added only if not yet present: the call's "target" plus target, dist,
  // dist gives target, dist. Duplicates within the call itself stay, as "a", "a" shows. When
  // nothing is left the result is unset, even if the call passed an empty list.
  const Case cases[] = {
      {std::vector<std::string>{"target"}, &file, std::vector<std::string>{"target", "dist"}},
      {std::nullopt, &none, std::nullopt},
      {std::vector<std::string>{}, nullptr, std::nullopt},
      {std::vector<std::string>{"a", "a"}, nullptr, std::vector<std::string>{"a", "a"}},
      {std::nullopt, &file, std::vector<std::string>{"target", "dist"}},
  };
  for (const Case& c : cases) EXPECT_EQ(merge_ignore_paths(c.call, c.config), c.want);
}

TEST(ViewsForLanguage, TopLevelFirst) {
  ConfigFile config;
  // The top level has no views at this point, so the lookups below can find only those of a
  // language's section.
  config.workspaces["rust"].views = {SavedView{"r", {}}};
  EXPECT_EQ(1u, views_for_language(config, Language::Rust).size());
  EXPECT_TRUE(views_for_language(config, Language::Go).empty());
  EXPECT_TRUE(views_for_language(config, std::nullopt).empty());
  config.views = {SavedView{"top", {}}};
  EXPECT_EQ("top", views_for_language(config, Language::Rust).front().name);

  // Names come out in argument order, top level before section.
  EXPECT_EQ((std::vector<std::string>{"top", "r"}), collect_view_names(config.views, config.workspaces["rust"].views));
}

}  // namespace
}  // namespace velkor::config
