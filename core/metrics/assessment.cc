/*
 * Turns the four metrics records into one number, and a number into a verdict. workspace_metrics
 * drives the first half: it computes the records, hands them to score_architecture, then adds the
 * package records and totals. The file-local scorers each grade one record, with term weights that
 * sum to 1. assess_architecture stands apart and needs just a number, so a score kept from earlier
 * can be judged without the block tree; its texts come from one constant table.
 */
#include "core/metrics/assessment.h"

#include <algorithm>
#include <cmath>

namespace velkor::metrics {

namespace {

// Each sub-score adds weighted terms of 0..100. Fan-in and fan-out of 15
// or more earn nothing; the two ratios count whole.
double coupling_score(const CouplingMetrics& m) {
  // Capping the fan quotients at 1 keeps large values from turning a term negative. A highest
  // fan-in of 2, a mean fan-out of 1, a cross-package ratio of 0.25 and no external references
  // give 13 + 14 + 30 + 30 = 87.
  return (1 - std::min(m.max_fan_in / 15, 1.0)) * 100 * 0.15 + (1 - std::min(m.avg_fan_out / 15, 1.0)) * 100 * 0.15 +
         (1 - m.cross_package_ratio) * 100 * 0.4 + (1 - m.external_ratio) * 100 * 0.3;
}

double cohesion_score(const CohesionMetrics& m) {
  // Modules of 30 to 300 lines on average score fully.
  const double a = m.avg_module_lines;
  double size = 100;
  // 15 lines give 40; at 7.5 lines and below the floor of 20 holds.
  if (a < 30) size = std::max(a / 30 * 80, 20.0);
  // Every 300 lines beyond 300 cost 50: 600 lines give 50, and from 780 on the floor of 20 holds.
  if (a > 300) size = std::max((a - 300) / -300 * 50 + 100, 20.0);
  return size * 0.2 + m.package_local_percent * 0.25 + m.depth_score * 0.25 +
         (1 - m.scattered_module_ratio) * 100 * 0.3;
}

// Every cycle costs 10 of the first term, five or more cost 50; a mean depth
// up to 2 and a fan balance within 0.5 of 1 score fully.
double complexity_score(const ComplexityMetrics& m) {
  const double cycles = static_cast<double>(m.cycle_count);
  const double c = m.average_depth;
  // depth and fan already carry their weight of 0.15, so the return adds them unscaled: 15 is full
  // marks and 3 the floor.
  double depth = 15;
  if (c >= 5) {
    depth = 3;
  } else if (c > 2) {
    // Runs from 100 at depth 2 to 20 at depth 5, so it meets the fixed 3 without a jump. A depth
    // of 3.5 gives 60 x 0.15 = 9.
    depth = ((c - 2) / -3 * 80 + 100) * 0.15;
  }
  const double e = std::abs(m.fan_balance - 1);
  double fan = 15;
  if (e >= 3) {
    fan = 3;
  } else if (e > 0.5) {
    // The same slope over the distance from 1: a fan balance of 2.75 is 1.75 away and gives 9.
    fan = ((e - 0.5) / -2.5 * 80 + 100) * 0.15;
  }
  // The capped cycle penalty leaves the first term at least 20 points. One cycle and a cyclomatic
  // complexity of 4 give 36 + 24.
  return std::max(100 - std::min(cycles * 10, 50.0), 0.0) * 0.4 +
         (1 - std::min(m.cyclomatic_complexity / 20, 1.0)) * 100 * 0.3 + depth + fan;
}

// Instability between 0.3 and 0.7 and abstractness between 0.2 and 0.6
// score fully; outside, the score falls off linearly.
double stability_score(const StabilityMetrics& m) {
  const double i = m.instability;
  double balance = 100;
  // Either extreme keeps half: instability 0 and instability 1 both give 50.
  if (i < 0.3) balance = i / 0.3 * 50 + 50;
  if (i > 0.7) balance = (i - 0.7) / -0.3 * 50 + 100;
  const double a = m.abstractness;
  double abstraction = 100;
  // The low side is steeper than the high one: abstractness 0 gives 0, while abstractness 1 still
  // gives 50.
  if (a < 0.2) abstraction = a / 0.2 * 100;
  if (a > 0.6) abstraction = (a - 0.6) / -0.4 * 50 + 100;
  return std::max(100 - m.concentration, 0.0) * 0.25 + abstraction * 0.15 + balance * 0.2 +
         (1 - m.distance) * 100 * 0.4;
}

struct Band {
  double bound;
  ArchitectureRating rating;
  const char* summary;
  std::vector<const char*> recommendations;
};

const std::vector<Band>& bands() {
  // Keep the bounds in descending order, because the lookup takes the first one reached. The
  // closing -INFINITY gives every real number a band. The table is built on the first call and
  // lives until the program ends, so the returned reference stays valid.
  static const std::vector<Band> kBands = {
      {85,
       ArchitectureRating::Excellent,
       "Excellent architecture with very low coupling, high cohesion, and good stability.",
       {"Maintain current architectural practices", "Consider this codebase as a reference for other projects"}},
      {70,
       ArchitectureRating::Good,
       "Good architecture with solid fundamentals and manageable coupling.",
       {"Look for opportunities to reduce cross-package dependencies",
        "Consider refactoring modules with high external coupling"}},
      {50,
       ArchitectureRating::Decent,
       "Decent architecture with room for improvement.",
       {"Review and reduce cross-package dependencies", "Improve module cohesion by grouping related functionality",
        "Address circular dependencies if present"}},
      {40,
       ArchitectureRating::NeedsAttention,
       "Architecture needs attention with some coupling and cohesion issues.",
       {"Prioritize reducing cross-package coupling", "Break down large modules into smaller, focused components",
        "Eliminate circular dependencies", "Improve module organization and responsibility separation"}},
      {-INFINITY,
       ArchitectureRating::Critical,
       "Critical architecture issues requiring immediate attention.",
       {"Conduct comprehensive architecture review", "Plan major refactoring to reduce coupling",
        "Address all circular dependencies immediately", "Consider architectural patterns like dependency injection",
        "Implement clear module boundaries and interfaces"}},
  };
  return kBands;
}

}  // namespace

double score_architecture(const CouplingMetrics& coupling, const CohesionMetrics& cohesion,
                          const ComplexityMetrics& complexity, const StabilityMetrics& stability,
                          const MetricsConfig& config) {
  const double weights =
      config.coupling_weight + config.cohesion_weight + config.complexity_weight + config.stability_weight;
  // Guards the division below when all weights are zero.
  if (weights == 0) return 0;
  const double score =
      (config.coupling_weight * coupling_score(coupling) + config.cohesion_weight * cohesion_score(cohesion) +
       config.complexity_weight * complexity_score(complexity) + config.stability_weight * stability_score(stability)) /
      weights;
  // Not-a-number needs its own test, since it compares false with everything and would pass
  // through std::min.
  if (std::isnan(score) || score < 0) return 0;
  return std::min(score, 100.0);
}

ArchitectureAssessment assess_architecture(double score) {
  const std::vector<Band>& all = bands();
  // A not-a-number score reaches no bound and falls through to the last.
  const Band* band = &all.back();
  for (const Band& candidate : all) {
    // Bounds are inclusive: 70 is Good, 69.9 is Decent.
    if (score >= candidate.bound) {
      band = &candidate;
      break;
    }
  }
  ArchitectureAssessment assessment;
  assessment.summary = band->summary;
  assessment.recommendations.assign(band->recommendations.begin(), band->recommendations.end());
  assessment.score = score;
  assessment.rating = band->rating;
  return assessment;
}

WorkspaceMetrics workspace_metrics(const std::vector<BuildingBlock>& roots, const MetricsConfig& config) {
  WorkspaceMetrics metrics;
  metrics.coupling = compute_coupling_metrics(roots, config);
  metrics.cohesion = compute_cohesion_metrics(roots, config);
  metrics.complexity = complexity_metrics(roots, config);
  metrics.stability = stability_metrics(roots, config);
  metrics.score = score_architecture(metrics.coupling, metrics.cohesion, metrics.complexity, metrics.stability, config);

  const std::vector<const BuildingBlock*> packages = list_packages(roots);
  metrics.packages = collect_package_metrics(packages, config);
  metrics.package_count = packages.size();
  for (const BuildingBlock* package : packages) {
    // The package block itself is not counted, just what lies below it.
    metrics.module_count += count_blocks_below(package->children);
    // Takes the package's own count without adding up its modules; a package without a count adds
    // 0.
    metrics.total_lines += package->lines_of_code.value_or(0);
  }
  return metrics;
}

}  // namespace velkor::metrics
