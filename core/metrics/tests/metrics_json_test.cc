/*
 * Checks that metrics survive the way to JSON and back, and that malformed input yields an exact
 * error text. A small workspace run through the real computation supplies the records, so the
 * round trip covers computed values and not only zeros. The error cases start from short literals
 * or from that same text with one spot altered.
 */
#include "core/metrics/metrics_json.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor::metrics {
namespace {

WorkspaceMetrics sample() {
  BuildingBlock app("app", "app", BuildingBlockKind::Package, Language::Go);
  app.lines_of_code = 40;
  BuildingBlock a("a", "app/a", BuildingBlockKind::Module, Language::Go);
  // a and b refer to each other inside app, so each has one dependent and max_fan_in becomes 1.
  a.references.push_back(DependencyReference::plain("app", "b"));
  BuildingBlock b("b", "app/b", BuildingBlockKind::Module, Language::Go);
  b.references.push_back(DependencyReference::plain("app", "a"));
  app.children = {a, b};
  return workspace_metrics({app}, MetricsConfig{1, 1, 1, 1, false, false});
}

TEST(MetricsJson, RoundTripsEveryRecord) {
  const WorkspaceMetrics metrics = sample();
  const std::string text = workspace_metrics_to_json(metrics);
  // Whole numbers keep their decimal point, as in 1.0, and the fields come out in a fixed order.
  EXPECT_EQ(0u, text.find("{\"packages\":[{\"name\":\"app\",\"coupling\":{\"max_fan_in\":1.0,")) << text;
  auto back = workspace_metrics_from_json(text);
  ASSERT_TRUE(back.ok()) << back.error();
  // Equality covers the whole record, so each number must be read back exactly, without a
  // tolerance.
  EXPECT_EQ(metrics, *back);

  auto package = package_metrics_from_json(package_metrics_to_json(metrics.packages[0]));
  ASSERT_TRUE(package.ok()) << package.error();
  EXPECT_EQ(metrics.packages[0], *package);
}

TEST(MetricsJson, WrongShapesNameTheRecordExpected) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The reader stops at one error. With only packages given, score is the field reported although
  // the other records are absent too, and an empty coupling object fails on its own first field.
  const Case cases[] = {
      {"\"x\"", "invalid type: string \"x\", expected struct WorkspaceMetrics"},
      {"[]", "invalid type: sequence, expected struct WorkspaceMetrics"},
      {"{\"packages\": [5]}", "invalid type: integer `5`, expected struct PackageMetrics"},
      {"{\"packages\": []}", "missing field `score`"},
      {"{\"packages\": [], \"score\": 1, \"coupling\": true}",
       "invalid type: boolean `true`, expected struct CouplingMetrics"},
      {"{\"packages\": [], \"score\": 1, \"coupling\": {}}", "missing field `max_fan_in`"},
      {"{", "invalid JSON"},
  };
  for (const Case& c : cases) {
    auto read = workspace_metrics_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(c.error, read.error()) << c.text;
  }
  std::string text = workspace_metrics_to_json(sample());
  const std::string complexity = "\"complexity\":";
  // The last match is the workspace's own record, as packages are written first. The leading quote
  // in the search text keeps cyclomatic_complexity from matching. Replacing just the opening brace
  // moves the old object under the key x, so the text stays valid JSON and the type error is what
  // surfaces.
  text.replace(text.rfind(complexity) + complexity.size(), 1, "3,\"x\":{");
  auto complexity_error = workspace_metrics_from_json(text);
  ASSERT_FALSE(complexity_error.ok());
  EXPECT_EQ("invalid type: integer `3`, expected struct ComplexityMetrics", complexity_error.error());
  // A null counts as a value of the wrong type, not as a missing field. The records before it are
  // complete, so the error can only come from stability.
  EXPECT_EQ("invalid type: null, expected struct StabilityMetrics",
            package_metrics_from_json("{\"name\":\"p\",\"coupling\":{\"max_fan_in\":0,\"avg_fan_out\":0,"
                                      "\"avg_dependencies\":0,\"cross_package_ratio\":0,\"external_ratio\":0},"
                                      "\"cohesion\":{\"scattered_module_ratio\":0,\"avg_module_lines\":0,"
                                      "\"depth_score\":0,\"package_local_percent\":0},\"complexity\":{"
                                      "\"cyclomatic_complexity\":0,\"cycle_count\":0,\"average_depth\":0,"
                                      "\"fan_balance\":0},\"stability\":null}")
                .error());
}

}  // namespace
}  // namespace velkor::metrics
