/*
 * Pins the numbers and texts of the architecture score against values worked out by hand. The
 * scoring step turns four metric records and their weights into one number from 0 to 100, and the
 * assessment step turns that number into a rating, a summary and recommendations. Most score
 * checks give a single record a non-zero weight, so a failure points at one partial score.
 */
#include "core/metrics/assessment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velkor::metrics {
namespace {

constexpr double kTolerance = 1e-9;

// The records of an empty block list.
struct EmptyRecords {
  CouplingMetrics coupling{};
  // Having no modules counts as good cohesion: the last two fields start at 100, not 0, and earn
  // the full 25 + 30 points in the sum worked out below.
  CohesionMetrics cohesion{0, 0, 100, 100};
  ComplexityMetrics complexity{};
  StabilityMetrics stability{0, 0, 1, 0};
};

double score(const EmptyRecords& r, MetricsConfig config) {
  return score_architecture(r.coupling, r.cohesion, r.complexity, r.stability, config);
}

TEST(ScoreArchitecture, EmptyWorkspaceByHand) {
  // Coupling 100; cohesion 0.2 x 20 + 25 + 25 + 30 = 84; complexity
  // 40 + 30 + 15 + 12.6 = 97.6; stability 25 + 0 + 10 + 0 = 35.
  const EmptyRecords r;
  // Equal weights give the plain mean: (100 + 84 + 97.6 + 35) / 4 = 316.6 / 4 = 79.15.
  const double all = score(r, MetricsConfig{1, 1, 1, 1, false, false});
  EXPECT_NEAR(79.15, all, kTolerance);
  // The same number must come out of an empty block list, which ties EmptyRecords to what
  // workspace_metrics really builds.
  EXPECT_NEAR(79.15, workspace_metrics({}, MetricsConfig{1, 1, 1, 1, false, false}).score, kTolerance);
  EXPECT_EQ(ArchitectureRating::Good, assess_architecture(all).rating);

  EXPECT_NEAR(100, score(r, MetricsConfig{1, 0, 0, 0, false, false}), kTolerance);
  // Weight 2 gives the same 84 as weight 1 would, because the weighted sum is divided by the sum
  // of the weights: 2 x 84 / 2.
  EXPECT_NEAR(84, score(r, MetricsConfig{0, 2, 0, 0, false, false}), kTolerance);
  EXPECT_NEAR(97.6, score(r, MetricsConfig{0, 0, 1, 0, false, false}), kTolerance);
  EXPECT_NEAR(35, score(r, MetricsConfig{0, 0, 0, 1, false, false}), kTolerance);
  // With all weights zero there is nothing to divide by; the result is defined as exactly 0, not
  // NaN.
  EXPECT_EQ(0, score(r, MetricsConfig{0, 0, 0, 0, false, false}));
}

TEST(ScoreArchitecture, FloorsCapsAndTheClamp) {
  EmptyRecords r;
  // Five cycles or more: the cycle term stays at 20 (40 less 20).
  for (std::uint64_t cycles : {5u, 9u}) {
    r.complexity.cycle_count = cycles;
    EXPECT_NEAR(97.6 - 20, score(r, MetricsConfig{0, 0, 1, 0, false, false}), kTolerance) << cycles;
  }
  // Fan-in and fan-out of 15 or more add nothing.
  r.coupling.max_fan_in = 40;
  r.coupling.avg_fan_out = 15;
  // The two fan terms are worth 30 points together, hence 100 - 30 = 70. These values stay in r
  // for the ratio checks that follow.
  EXPECT_NEAR(70, score(r, MetricsConfig{1, 0, 0, 0, false, false}), kTolerance);
  // Out-of-range inputs only move the mean, which is clamped.
  r.coupling.cross_package_ratio = 10;
  EXPECT_EQ(0, score(r, MetricsConfig{1, 0, 0, 0, false, false}));
  r.coupling.cross_package_ratio = -10;
  EXPECT_EQ(100, score(r, MetricsConfig{1, 0, 0, 0, false, false}));
  r.coupling.cross_package_ratio = NAN;
  // NaN must end at the lower bound and not pass through the clamp.
  EXPECT_EQ(0, score(r, MetricsConfig{1, 0, 0, 0, false, false}));
  // Band edges of the size, depth and fan terms are inclusive.
  EmptyRecords edges;
  edges.cohesion.avg_module_lines = 300;
  edges.complexity.average_depth = 5;
  edges.complexity.fan_balance = 4;
  EXPECT_NEAR(100, score(edges, MetricsConfig{0, 1, 0, 0, false, false}), kTolerance);
  // Depth and balance at their edges still earn 3 points each, where the zero values of the empty
  // workspace earn 15 and 12.6.
  EXPECT_NEAR(40 + 30 + 3 + 3, score(edges, MetricsConfig{0, 0, 1, 0, false, false}), kTolerance);
}

TEST(AssessArchitecture, BandsAndTheirTexts) {
  struct Case {
    double score;
    ArchitectureRating rating;
  };
  // The lower edge of a band belongs to it: 85 is Excellent while 84.99 is Good, and 40 is
  // NeedsAttention while 39.999 is Critical. NaN takes the lowest band.
  const Case cases[] = {
      {100, ArchitectureRating::Excellent},   {85, ArchitectureRating::Excellent},
      {84.99, ArchitectureRating::Good},      {70, ArchitectureRating::Good},
      {50, ArchitectureRating::Decent},       {40, ArchitectureRating::NeedsAttention},
      {39.999, ArchitectureRating::Critical}, {NAN, ArchitectureRating::Critical},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rating, assess_architecture(c.score).rating) << c.score;

  const ArchitectureAssessment good = assess_architecture(72.5);
  EXPECT_EQ("Good architecture with solid fundamentals and manageable coupling.", good.summary);
  EXPECT_EQ((std::vector<std::string>{"Look for opportunities to reduce cross-package dependencies",
                                      "Consider refactoring modules with high external coupling"}),
            good.recommendations);
  EXPECT_EQ(72.5, good.score);
  EXPECT_EQ(5u, assess_architecture(10).recommendations.size());
  EXPECT_EQ("Implement clear module boundaries and interfaces", assess_architecture(10).recommendations.back());
}

}  // namespace
}  // namespace velkor::metrics
