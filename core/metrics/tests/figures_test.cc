/*
 * Checks the single figures that feed the metric records, using small block trees built in place.
 * The helpers build blocks and references, and the expected values follow from line counts and
 * reference targets that can be added up by hand. The trees cover the awkward shapes: blocks
 * without a line count, members nested in other members, paths that match nothing, and empty
 * input.
 */
#include "core/metrics/figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkor::metrics {
namespace {

BuildingBlock block(std::string name, std::optional<std::uint64_t> lines, std::vector<BuildingBlock> children = {},
                    std::vector<DependencyReference> refs = {}, BuildingBlockKind kind = BuildingBlockKind::Module) {
  // The name also serves as the second argument, so these tests work with names and not with
  // separate file paths.
  BuildingBlock b(name, name, kind, Language::Go);
  b.lines_of_code = lines;
  b.children = std::move(children);
  b.references = std::move(refs);
  return b;
}

DependencyReference ref(std::string target, std::string symbol = "X") {
  return DependencyReference::plain(std::move(target), std::move(symbol));
}

// Equal weights with both flags off; the ratio test below turns on the first flag to keep external
// references in the count.
const MetricsConfig kDefaults{1, 1, 1, 1, false, false};

TEST(ModuleLinesOfCode, CountsEachMemberOnceAtItsHighestBlock) {
  // app::a has no count of its own: its children make it up, and b without
  // a count is worth its child c.
  const BuildingBlock app =
      block("app", 1000,
            {block("a", std::nullopt, {block("x", 30), block("b", std::nullopt, {block("c", 7)})}),
             block("d", 50, {block("e", 20)})},
            {}, BuildingBlockKind::Package);
  const std::set<std::string, std::less<>> members{"app::a", "app::d::e", "app::a::x", "elsewhere::z"};
  // app::a gives 30 + 7 = 37 and app::d::e gives 20. app::a::x lies inside app::a and is not added
  // again, elsewhere::z matches nothing, and the 1000 of app stays out because app is no member.
  EXPECT_EQ(37u + 20u, module_lines_of_code(app, "app", members));
  EXPECT_EQ(0u, module_lines_of_code(block("leaf", 5), "leaf", members));
  // The second argument is the running sum, so an empty block list hands the 9 back unchanged.
  EXPECT_EQ(9u, sum_module_lines_of_code({}, 9, members));

  cycles::CircularDependency inside;
  inside.members = {"app::a", "app::d::e"};
  cycles::CircularDependency loop_only;
  // Without members the loop supplies the paths. It names app::d at both ends, yet its 50 lines
  // count once, and nowhere adds nothing.
  loop_only.representative_loop = {"app::d", "nowhere", "app::d"};
  const std::vector<BuildingBlock> roots{BuildingBlock::group("go", BuildingBlockKind::Group, Language::Go)};
  std::vector<BuildingBlock> grouped = roots;
  // The group around app adds no segment to the paths: app::a is still found, not go::app::a.
  grouped[0].children.push_back(app);
  EXPECT_EQ(57u, snarvel_lines_of_code({inside}, grouped));
  EXPECT_EQ(50u, snarvel_lines_of_code({loop_only}, grouped));
  EXPECT_EQ(0u, snarvel_lines_of_code({}, grouped));
}

TEST(PackageLocalRatio, SharesOfReferencesThatStayInside) {
  // Hyphen and underscore are equal in package names, so my-pkg and my_pkg both point back into
  // this package.
  const BuildingBlock package = block(
      "my-pkg", std::nullopt, {block("a", 1, {block("b", 1, {}, {ref("my_pkg"), ref("other")})}, {ref("my-pkg")})}, {},
      BuildingBlockKind::Package);
  // Alone, other is external and dropped: both kept references are local.
  EXPECT_EQ(1.0, package_local_ratio(package, kDefaults));
  // Keeping external references brings other into the total: 2 local of 3.
  EXPECT_NEAR(2.0 / 3.0, package_local_ratio(package, MetricsConfig{1, 1, 1, 1, true, false}), 1e-12);
  // No references means a ratio of 1, which avoids dividing zero by zero.
  EXPECT_EQ(1.0, package_local_ratio(block("empty", 1, {}, {}, BuildingBlockKind::Package), kDefaults));
}

TEST(DistinctTargetScore, OneTargetPerFiftyLines) {
  std::vector<DependencyReference> six, three;
  for (const char* target : {"a", "b", "c", "d", "e", "f"}) six.push_back(ref(target));
  three.assign(six.begin(), six.begin() + 3);
  struct Case {
    std::optional<std::uint64_t> lines;
    std::vector<DependencyReference> refs;
    double score;
  };
  // The allowance is the line count over 50, rounded up: 120 / 50 = 2.4 gives 3. The score is the
  // allowance as a share of the distinct targets, at most 100.
  const Case cases[] = {
      {120, six, 50},  // allowance 3 of 6
      {120, three, 100},
      {std::nullopt, three, 2.0 / 3.0 * 100},  // 100 lines without a count: allowance 2
  };
  for (const Case& c : cases) {
    // The targets a to f must exist as packages here; with the default flags, references to
    // unknown packages would be dropped as external.
    const std::vector<BuildingBlock> roots{
        block("a", std::nullopt, {}, {}, BuildingBlockKind::Package),
        block("b", 1, {}, {}, BuildingBlockKind::Package),
        block("c", 1, {}, {}, BuildingBlockKind::Package),
        block("d", 1, {}, {}, BuildingBlockKind::Package),
        block("e", 1, {}, {}, BuildingBlockKind::Package),
        block("f", 1, {}, {}, BuildingBlockKind::Package),
        block("app", 1, {block("m", c.lines, {}, c.refs)}, {}, BuildingBlockKind::Package)};
    EXPECT_NEAR(c.score, distinct_target_score(roots, kDefaults), 1e-9) << c.refs.size();
  }
  EXPECT_EQ(100, distinct_target_score({}, kDefaults));
}

TEST(MetricsListSteps, LayerNamesAndNameTables) {
  const std::vector<Layer> layers{{"core", std::nullopt, {}}, {"apps", "top", {}}, {"core", std::nullopt, {}}};
  // Order and duplicates are kept, and the second field of a layer plays no part.
  EXPECT_EQ((std::vector<std::string>{"core", "apps", "core"}), copy_layer_names(layers));

  const NameTable table{{"x", "v"}, {"w", std::nullopt}};
  const std::unordered_set<std::string> set{"v"};
  // False needs both steps to succeed: x has a value in the table, and that value v is in the set.
  // A missing name, an entry without a value or an empty set gives true.
  EXPECT_FALSE(name_maps_outside_set(table, set, "x"));
  EXPECT_TRUE(name_maps_outside_set(table, set, "y"));
  EXPECT_TRUE(name_maps_outside_set(table, set, "w"));
  EXPECT_TRUE(name_maps_outside_set(table, {}, "x"));
  EXPECT_TRUE(name_maps_outside_set({}, set, "x"));
}

}  // namespace
}  // namespace velkor::metrics
