/*
 * Tests layer inference at two levels: infer_layers_from_graph is given units and edges by hand,
 * while infer_layers has to derive them from block trees. An outcome is either a refusal or a
 * suggestion; suggestion_of unwraps the latter, and layers_text and rule_texts flatten it, so that
 * a whole result compares as one short value. Layers are listed from the top, "Apps", down to
 * "Core", and the numbers between them count upwards from the bottom. The naming, level and edge
 * helpers also have small tests of their own.
 */
#include "core/architecture/layer_inference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/architecture/tests/arch_trees.h"
#include "model/internal_error.h"

namespace velkor::architecture {
namespace {

using testing::Tree;

// Each name serves as the unit's only path segment too. Line count and internal references start
// out unset, so a test that needs them changes the units afterwards.
std::vector<InferenceUnit> units(std::initializer_list<const char*> names) {
  std::vector<InferenceUnit> out;
  for (const char* name : names) out.push_back(InferenceUnit{std::nullopt, name, {name}, false});
  return out;
}

// "Apps: a, d | Layer 1: b | Core: c"
std::string layers_text(const LayerSuggestion& s) {
  std::string out;
  for (const Layer& layer : s.layers) {
    if (!out.empty()) out += " | ";
    out += layer.name + ":";
    for (std::size_t i = 0; i < layer.workspace_paths.size(); ++i) {
      out += i == 0 ? " " : ", ";
      for (std::size_t j = 0; j < layer.workspace_paths[i].size(); ++j) {
        out += (j == 0 ? "" : "::") + layer.workspace_paths[i][j];
      }
    }
  }
  return out;
}

std::vector<std::string> rule_texts(const LayerSuggestion& s) {
  std::vector<std::string> out;
  // A rule without a description still takes a place in the list, as "?", so it cannot slip
  // through a comparison unnoticed.
  for (const DependencyRule& rule : s.rules) out.push_back(rule.description.value_or("?"));
  return out;
}

LayerSuggestion suggestion_of(InferenceOutcome outcome) {
  if (const LayerRefusal* refusal = std::get_if<LayerRefusal>(&outcome)) {
    // ASSERT macros cannot be used in a function that returns a value. ADD_FAILURE records the
    // failure and lets the test run on, here with an empty suggestion.
    ADD_FAILURE() << "refused: " << refusal->reason;
    return LayerSuggestion{};
  }
  return std::get<LayerSuggestion>(std::move(outcome));
}

TEST(InferLayersFromGraph, RefusesTooLittleStructureInOrder) {
  struct Case {
    const char* label;
    std::vector<InferenceUnit> units;
    std::vector<UnitEdge> edges;
    const char* word;
    const char* reason;
  };
  // In the last row every edge lies inside a loop. Taking {a, b} and {c, d} as one group each
  // leaves two groups with no edge between them, hence nothing to order.
  const Case cases[] = {
      {"no units", {}, {}, "package", "found only one package — layers need at least two"},
      // One unit and no edges: the first test wins.
      {"one unit", units({"a"}), {}, "module", "found only one module — layers need at least two"},
      {"no edges", units({"a", "b"}), {}, "package",
       "no cross-package dependencies found — there is no structure to layer yet"},
      {"self edges only", units({"a", "b"}), {{"a", "a"}}, "package",
       "no cross-package dependencies found — there is no structure to layer yet"},
      {"one loop", units({"a", "b", "c"}), {{"a", "b"}, {"b", "c"}, {"c", "a"}}, "package",
       "all 3 packages form one mutually-dependent cycle — unsnarvel it first (`check-circles`)"},
      {"loops only", units({"a", "b", "c", "d"}), {{"a", "b"}, {"b", "a"}, {"c", "d"}, {"d", "c"}}, "package",
       "the cross-package dependencies form no acyclic structure to layer"},
  };
  for (const Case& c : cases) {
    InferenceOutcome outcome = infer_layers_from_graph(c.units, c.edges, c.word, 0);
    // Has to be an ASSERT: the std::get below would throw if the outcome were a suggestion.
    ASSERT_TRUE(std::holds_alternative<LayerRefusal>(outcome)) << c.label;
    EXPECT_EQ(std::get<LayerRefusal>(outcome).reason, c.reason) << c.label;
  }
}

TEST(InferLayersFromGraph, LevelsRulesAndEvidenceOfALayeredGraph) {
  std::vector<InferenceUnit> u = units({"api", "cli", "core-lib", "utils"});
  u[0].line_count = 120;
  u[2].line_count = 900;
  // Given unsorted and with a repeat: the stage sorts and de-duplicates.
  InferenceOutcome outcome = infer_layers_from_graph(
      u, {{"core-lib", "utils"}, {"cli", "utils"}, {"api", "core-lib"}, {"cli", "core-lib"}, {"api", "core-lib"}},
      "package", 0);
  const LayerSuggestion s = suggestion_of(outcome);
  // The longest path sets the level: utils is 0 and core-lib 1. cli reaches utils directly as
  // well, but its way through core-lib is longer, so it stands at 2 beside api.
  EXPECT_EQ(layers_text(s), "Apps: api, cli | Layer 1: core-lib | Core: utils");
  // One rule per pair of layers that some edge connects: Apps → Core exists because of cli → utils
  // alone.
  EXPECT_EQ(rule_texts(s), (std::vector<std::string>{"Apps → Layer 1", "Apps → Core", "Layer 1 → Core"}));
  ASSERT_EQ(s.rules.size(), 3u);
  EXPECT_EQ(s.rules[0].from.layer, "Apps");
  EXPECT_EQ(s.rules[0].to.layer, "Layer 1");
  EXPECT_FALSE(s.rules[0].from.workspace_path);

  // After the layer name come level, fan-in, fan-out and the cycle flag. The edge api → core-lib
  // was given twice but counts once, so api has fan-out 1 and core-lib fan-in 2.
  const std::vector<UnitEvidence> want = {
      {120, "api", "Apps", 2, 0, 1, false},
      {std::nullopt, "cli", "Apps", 2, 0, 2, false},
      {900, "core-lib", "Layer 1", 1, 2, 1, false},
      {std::nullopt, "utils", "Core", 0, 2, 0, false},
  };
  EXPECT_EQ(s.evidence, want);
  EXPECT_TRUE(s.shared_layer_groups.empty());
  EXPECT_FALSE(s.config_declares_layers);
  // The last argument changes only from 0 to 2 in kind: any declared layers in the config are
  // reported through this flag.
  EXPECT_TRUE(std::get<LayerSuggestion>(infer_layers_from_graph(u, {{"api", "utils"}}, "package", 2))
                  .config_declares_layers);
}

TEST(InferLayersFromGraph, LiftsUnitsThatNothingDependsOn) {
  struct Case {
    std::vector<InferenceUnit> units;
    std::vector<UnitEdge> edges;
    const char* layers;
  };
  // Lifting cannot turn an edge upwards: a unit that nothing depends on has only outgoing edges,
  // and its targets stay below it. In the first row D moves from level 1 to 2 while C remains at
  // 0.
  const Case cases[] = {
      // D depends on C only (level 1) but nothing depends on D.
      {units({"A", "B", "C", "D"}), {{"A", "B"}, {"B", "C"}, {"D", "C"}}, "Apps: A, D | Layer 1: B | Core: C"},
      // An isolated unit stays at the bottom.
      {units({"A", "B", "C", "E"}), {{"A", "C"}, {"B", "C"}}, "Apps: A, B | Core: C, E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layers_text(suggestion_of(infer_layers_from_graph(c.units, c.edges, "package", 0))), c.layers);
  }
}

TEST(InferLayersFromGraph, LoopsShareALayerAndInternalRulesFollowTheLayerRules) {
  std::vector<InferenceUnit> u = units({"B", "A", "C", "Z", "a"});
  for (InferenceUnit& unit : u) unit.has_internal_references = true;
  // A <-> B share a layer that already has a rule to itself; C, Z and a do
  // not, so each gets its own rule, in name order after the layer rules.
  const LayerSuggestion s =
      suggestion_of(infer_layers_from_graph(u, {{"A", "B"}, {"B", "A"}, {"A", "C"}, {"B", "C"}, {"a", "Z"}}, "package", 0));
  // The loop of A and B counts as one group above C, and a stands above Z, so two levels are
  // enough. Within a layer the names are in byte order, with uppercase before lowercase.
  EXPECT_EQ(layers_text(s), "Apps: A, B, a | Core: C, Z");
  EXPECT_EQ(rule_texts(s), (std::vector<std::string>{"Apps → Apps", "Apps → Core", "C internal dependencies allowed",
                                                     "Z internal dependencies allowed"}));
  ASSERT_EQ(s.rules.size(), 4u);
  // The internal rule names C by its path on both ends. A rule from Core to Core would allow C → Z
  // as well, which no edge shows.
  EXPECT_FALSE(s.rules[2].from.layer);
  EXPECT_EQ(s.rules[2].from.workspace_path, (ModulePath{"C"}));
  EXPECT_EQ(s.rules[2].to.workspace_path, (ModulePath{"C"}));
  EXPECT_EQ(s.shared_layer_groups, (std::vector<std::vector<std::string>>{{"A", "B"}}));
  EXPECT_TRUE(s.evidence[0].in_cycle);   // A
  EXPECT_FALSE(s.evidence[2].in_cycle);  // C
}

TEST(InferLayersFromGraph, RulesOrderLevelsAsNumbersNotNames) {
  // A chain u11 -> u10 -> ... -> u0 gives twelve levels; u11 also reaches
  // u9 and u0 directly.
  std::vector<InferenceUnit> u;
  std::vector<UnitEdge> edges;
  auto unit_name = [](int i) { return std::string("u").append(std::to_string(i)); };
  // Unit i ends up at level i, because its longest path runs down the whole chain to u0.
  for (int i = 0; i <= 11; ++i) {
    u.push_back(InferenceUnit{std::nullopt, unit_name(i), {unit_name(i)}, false});
    if (i > 0) edges.emplace_back(unit_name(i), unit_name(i - 1));
  }
  edges.emplace_back("u11", "u9");
  edges.emplace_back("u11", "u0");
  const LayerSuggestion s = suggestion_of(infer_layers_from_graph(u, edges, "package", 0));
  // An ASSERT, because the lines below index up to layers[11].
  ASSERT_EQ(s.layers.size(), 12u);
  EXPECT_EQ(s.layers[0].name, "Apps");
  EXPECT_EQ(s.layers[1].name, "Layer 10");
  EXPECT_EQ(s.layers[11].name, "Core");
  const std::vector<std::string> rules = rule_texts(s);
  // Compared as text, "Layer 9" would rank above "Layer 10"; by level, 10 comes first. The direct
  // edges from u11 to u9 and u0 add the second and third rule.
  EXPECT_EQ(std::vector<std::string>(rules.begin(), rules.begin() + 5),
            (std::vector<std::string>{"Apps → Layer 10", "Apps → Layer 9", "Apps → Core", "Layer 10 → Layer 9",
                                      "Layer 9 → Layer 8"}));
}

TEST(InferredLayerName, CoreAppsAndNumberedLayers) {
  // With a single level, bottom and top coincide, and the bottom name wins.
  EXPECT_EQ(inferred_layer_name(0, 0), "Core");
  EXPECT_EQ(inferred_layer_name(0, 2), "Core");
  EXPECT_EQ(inferred_layer_name(2, 2), "Apps");
  EXPECT_EQ(inferred_layer_name(1, 2), "Layer 1");
}

TEST(LongestPathLevel, WalksLongChainsWithoutRecursionAndMemoises) {
  // Group i depends on group i + 1; the last has no successors.
  const std::size_t n = 200000;
  std::vector<std::vector<std::size_t>> successors(n);
  for (std::size_t i = 0; i + 1 < n; ++i) successors[i].push_back(i + 1);
  // Starts empty; the first call has to size and fill it before the test may read memo[n / 2].
  std::vector<std::optional<std::uint64_t>> memo;
  // Group i has level n - 1 - i: 199999 for the head and 99999 for group 100000 in the middle.
  EXPECT_EQ(longest_path_level(0, successors, memo), n - 1);
  EXPECT_EQ(memo[n / 2], n - 1 - n / 2);
  EXPECT_EQ(longest_path_level(n + 5, successors, memo), 0u);  // beyond the table
}

TEST(InferLayers, ModuleUnitsOfASinglePackage) {
  Tree t;
  // With a single package the units are its modules. References from deeper blocks count for the
  // module directly below the package, so api::handlers speaks for P::api.
  t.block("P::api", 10).block("P::db", 20).block("P::web");
  t.ref("P::api::handlers", "P", "db::tables")  // deep inside api, to db: an edge
      .ref("P::api", "P", "api::util")           // api to itself: internal
      .ref("P::api", "other", "db")              // another package: no edge
      .ref("P::db", "lodash")                    // outside: no edge
      .ref("P::web", "P", "api");                // web -> api
  const LayerSuggestion s = suggestion_of(infer_layers(t.packages(), EffectiveConfig{}));
  EXPECT_EQ(layers_text(s), "Apps: P::web | Layer 1: P::api | Core: P::db");
  // The path keeps the package as its first segment; "web" alone would not say whose module it is.
  EXPECT_EQ(s.layers[0].workspace_paths, (std::vector<ModulePath>{{"P", "web"}}));
  EXPECT_EQ(rule_texts(s), (std::vector<std::string>{"Apps → Layer 1", "Layer 1 → Core",
                                                     "P::api internal dependencies allowed"}));
  // Evidence is ordered by name and not by layer: P::api comes first here, although P::web is in
  // the top layer.
  EXPECT_EQ(s.evidence[0].name, "P::api");
  EXPECT_EQ(s.evidence[0].line_count, 10u);

  Tree single;
  single.block("P::only");
  InferenceOutcome refused = infer_layers(single.packages(), EffectiveConfig{});
  EXPECT_EQ(std::get<LayerRefusal>(refused).reason, "found only one module — layers need at least two");
}

TEST(InferLayers, PackageUnitsFindSelfReferencesAtAnyDepth) {
  Tree t;
  t.block("my-lib", 5).block("app");
  t.ref("app::main", "my_lib", "x")          // '_' matches the package's '-'
      .ref("my-lib::a::deep::leaf", "my_lib")  // a grandchild refers to its own package
      .ref("app", "app");                      // the package block's own reference also counts
  EffectiveConfig config;
  // A declared layer without any paths is enough to set config_declares_layers.
  config.layers.push_back(Layer{"declared", std::nullopt, {}});
  const LayerSuggestion s = suggestion_of(infer_layers(t.packages(), config));
  // The unit keeps the package's spelling "my-lib", although the reference that puts app above it
  // says "my_lib".
  EXPECT_EQ(layers_text(s), "Apps: app | Core: my-lib");
  EXPECT_EQ(rule_texts(s), (std::vector<std::string>{"Apps → Core", "app internal dependencies allowed",
                                                     "my-lib internal dependencies allowed"}));
  EXPECT_TRUE(s.config_declares_layers);

  const std::vector<BuildingBlock> roots = t.packages();
  const std::vector<InferenceUnit> u = collect_layer_groups({&roots[0]}, module_path_set(roots));
  // The final `true` comes from leaf, three levels below the package. Only my-lib is passed as a
  // group, but the module set covers both packages.
  EXPECT_EQ(u, (std::vector<InferenceUnit>{{5, "my-lib", {"my-lib"}, true}}));
}

TEST(CollectQualifiedModuleEdges, KeepsPairOrder) {
  // Both ends get the package prefix, so module edges use the same names as module units, such as
  // "P::api".
  EXPECT_EQ(collect_qualified_module_edges({{"a", "c"}, {"b", "a"}}, "p"),
            (std::vector<UnitEdge>{{"p::a", "p::c"}, {"p::b", "p::a"}}));
}

}  // namespace
}  // namespace velkor::architecture
