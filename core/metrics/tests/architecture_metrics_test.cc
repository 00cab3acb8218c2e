#include "core/metrics/architecture_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/metrics/assessment.h"

namespace velkor::metrics {
namespace {

constexpr double kTolerance = 1e-9;

BuildingBlock block(std::string name, std::optional<std::uint64_t> lines, std::vector<DependencyReference> refs = {},
                    std::vector<BuildingBlock> children = {}, BuildingBlockKind kind = BuildingBlockKind::Module) {
  BuildingBlock b(name, name, kind, Language::Rust);
  b.lines_of_code = lines;
  b.references = std::move(refs);
  b.children = std::move(children);
  return b;
}

BuildingBlock package(std::string name, std::optional<std::uint64_t> lines, std::vector<BuildingBlock> children) {
  return block(std::move(name), lines, {}, std::move(children), BuildingBlockKind::Package);
}

DependencyReference ref(std::string target, std::string symbol) {
  return DependencyReference::plain(std::move(target), std::move(symbol));
}

MetricsConfig equal_weights() { return MetricsConfig{1, 1, 1, 1, false, false}; }

// The worked case. Two packages, four nodes:
//   app (300 lines)
//     api (120): lib::core::Repo (internal), app::db (self), serde::Serialize
//                (external, dropped), lib::testing (holds "test", dropped)
//     db  (180): app::api (self)
//   lib (50)
//     core (50)
//       repo: lib::core::Repo (self)
std::vector<BuildingBlock> worked_workspace() {
  return {
      package("app", 300,
              {block("api", 120,
                     {DependencyReference("lib", "core", "Repo"), ref("app", "db"), ref("serde", "Serialize"),
                      ref("lib", "testing")}),
               block("db", 180, {ref("app", "api")})}),
      package("lib", 50,
              {block("core", 50, {}, {block("repo", std::nullopt, {DependencyReference("lib", "core", "Repo")})})}),
  };
}

TEST(ArchitectureMetrics, WorkedCaseByHand) {
  const std::vector<BuildingBlock> tops = worked_workspace();
  const MetricsConfig config = equal_weights();

  // Kept: api 2 (one internal, one self), db 1, core 0, repo 1: four in all.
  // Out-sets 2, 1, 1 over 4 nodes; lib::core::Repo is referenced by two nodes.
  const CouplingMetrics coupling = compute_coupling_metrics(tops, config);
  EXPECT_EQ((CouplingMetrics{2, 1, 1, 0.25, 0}), coupling);

  // 350 lines over 4 nodes; depths 1, 1, 1, 2 (mean 1.25); 3 of 4 self.
  const CohesionMetrics cohesion = compute_cohesion_metrics(tops, config);
  EXPECT_EQ((CohesionMetrics{0, 87.5, 100, 75}), cohesion);

  // Graph: api {app::db, lib::core::Repo}, db {app::api}, core {},
  // repo {lib::core::Repo}: E 4, N 4, two weak components ({core} alone),
  // so 4 - 4 + 2 x 2 = 4. The search from app::api meets app::api again
  // through app::db: one cycle. Keys 4 and distinct keys 4 per 4 nodes.
  const ComplexityMetrics complexity = complexity_metrics(tops, config);
  EXPECT_EQ((ComplexityMetrics{4, 1, 1.25, 1}), complexity);

  // Efferent 4; afferent 2 (app::api and app::db are keys once each);
  // I = 4 / 6. Abstract: api (its name) and core (children, no outside
  // reference): A = 0.5. Hub: max 2 over mean 1 gives 0.6; density
  // 0.4 x 4 / 12.
  const StabilityMetrics stability = stability_metrics(tops, config);
  EXPECT_NEAR(4.0 / 6.0, stability.instability, kTolerance);
  EXPECT_NEAR(0.5, stability.abstractness, kTolerance);
  EXPECT_NEAR(0.5 + 4.0 / 6.0 - 1, stability.distance, kTolerance);
  EXPECT_NEAR(60 + 40.0 / 3.0, stability.concentration, kTolerance);

  // Coupling 13 + 14 + 30 + 30 = 87; cohesion 20 + 18.75 + 25 + 30 = 93.75;
  // complexity 36 + 24 + 15 + 15 = 90; stability 6.667 + 15 + 20 + 33.333
  // = 75; the mean is 86.4375.
  const WorkspaceMetrics all = workspace_metrics(tops, config);
  EXPECT_NEAR(86.4375, all.score, kTolerance);
  EXPECT_EQ(ArchitectureRating::Excellent, assess_architecture(all.score).rating);
  EXPECT_EQ(2u, all.package_count);
  EXPECT_EQ(4u, all.module_count);
  EXPECT_EQ(350u, all.total_lines);
  ASSERT_EQ(2u, all.packages.size());

  // Alone, app's reference to lib is external and dropped: api and db
  // reference each other and nothing else.
  const PackageMetrics& app = all.packages[0];
  EXPECT_EQ("app", app.name);
  EXPECT_EQ((CouplingMetrics{1, 1, 1, 0, 0}), app.coupling);
  EXPECT_EQ(1u, app.complexity.cycle_count);
  EXPECT_EQ(300u, app.lines);
  EXPECT_EQ(2u, app.module_count);

  EXPECT_EQ((std::map<std::string, double>{
                {"app::api", 0.4 * 2 + 0.4 * 2}, {"app::db", 0.8}, {"lib::core", 0.2}, {"lib::core::repo", 0.8}}),
            module_complexity_scores(tops, config));
}

TEST(ArchitectureMetrics, EmptyBlockListsAndNodelessTrees) {
  const MetricsConfig config = equal_weights();
  for (const std::vector<BuildingBlock>& tops :
       {std::vector<BuildingBlock>{}, std::vector<BuildingBlock>{package("a", 10, {}), package("b", 5, {})}}) {
    EXPECT_EQ(CouplingMetrics{}, compute_coupling_metrics(tops, config));
    EXPECT_EQ((CohesionMetrics{0, 0, 100, 100}), compute_cohesion_metrics(tops, config));
    EXPECT_EQ(ComplexityMetrics{}, complexity_metrics(tops, config));
    EXPECT_EQ((StabilityMetrics{0, 0, 1, 0}), stability_metrics(tops, config));
  }
}

TEST(ArchitectureMetrics, FanBalanceCountsReferencesAgainstDistinctKeys) {
  // Three kept references, two with the same key, and a module with none.
  const std::vector<BuildingBlock> tops{
      package("p", std::nullopt, {block("m", 10, {ref("p", "x"), ref("p", "x"), ref("p", "y")}), block("n", 10)})};
  const FanBalanceFigures figures = fan_balance_figures(tops, equal_weights());
  EXPECT_EQ((FanBalanceFigures{1.5, 1, 1.5}), figures);
  EXPECT_EQ(1.0, compute_coupling_metrics(tops, equal_weights()).avg_fan_out);
}

TEST(ArchitectureMetrics, ATwoNodeLoopIsOneCycle) {
  const std::vector<BuildingBlock> tops{
      package("p", std::nullopt, {block("a", 1, {ref("p", "b")}), block("b", 1, {ref("p", "a")})})};
  EXPECT_EQ(1u, count_cycles(tops, equal_weights()));
  EXPECT_EQ(2.0, cyclomatic_complexity_of(tops, equal_weights()));
  // Equal out-degrees leave only the density term: 0.4 x 2 / 2.
  EXPECT_NEAR(40, hub_concentration(tops, equal_weights()), kTolerance);
}

TEST(ArchitectureMetrics, CycleCountIsTheSameForEveryInputOrder) {
  // A search that stops at a cycle leaves its path on the stack, so which
  // start comes first matters; starts go in byte order.
  std::vector<BuildingBlock> modules{block("c", 1, {ref("p", "a")}), block("a", 1, {ref("p", "b")}),
                                     block("b", 1, {ref("p", "a"), ref("p", "c")})};
  const std::uint64_t first = count_cycles({package("p", std::nullopt, modules)}, equal_weights());
  std::reverse(modules.begin(), modules.end());
  EXPECT_EQ(first, count_cycles({package("p", std::nullopt, modules)}, equal_weights()));
  EXPECT_EQ(2u, first) << "the search from p::c reaches p::a, still on the stack";
}

TEST(ReferenceKeptByOptions, DropsExternalAndTestReferencesUnlessAsked) {
  const ModulePathSet packages{"app", "lib"};
  struct Case {
    DependencyReference reference;
    bool include_external, include_tests, kept;
  };
  const Case cases[] = {
      {ref("serde", "Serialize"), false, false, false},
      {ref("serde", "Serialize"), true, false, true},
      {ref("lib", "test_utils"), false, false, false},
      {ref("lib", "Test_utils"), false, false, true},  // case-sensitive
      {DependencyReference("lib", "testing", "X"), false, false, false},
      {ref("lib", "test_utils"), false, true, true},
      {ref("app", "x"), false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kept, architecture::reference_kept_by_options(c.include_external, c.include_tests, c.reference, "app",
                                                              packages))
        << c.reference.target << "::" << c.reference.symbol;
  }
}

TEST(StabilityFigures, AbstractNamesAndSelfReferences) {
  // Names holding api, base, ... in any case are abstract; a parent whose
  // only reference points into its own package is abstract too.
  const std::vector<BuildingBlock> tops{package("p", std::nullopt,
                                                {block("PublicApi", 1), block("database", 1), block("plain", 1),
                                                 block("parent", 1, {ref("p", "x")}, {block("kid", 1)})})};
  // Abstract: PublicApi, database, parent; nodes: 5 (kid included).
  EXPECT_NEAR(3.0 / 5.0, stability_figures(tops, equal_weights()).abstractness, kTolerance);
}

TEST(BlockCounts, CountHeightAndDepth) {
  const std::vector<BuildingBlock> tree{block("a", 1, {}, {block("b", 1, {}, {block("c", 1)})}), block("d", 1)};
  EXPECT_EQ(4u, count_blocks_below(tree));
  EXPECT_EQ(3.0, subtree_height(tree));
  EXPECT_EQ(0.0, subtree_height({}));
  // Nodes below the tops a and d: b (1) and c (2).
  EXPECT_EQ(1.5, average_depth_of(tree));
}

}  // namespace
}  // namespace velkor::metrics
