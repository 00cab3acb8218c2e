#pragma once
// The architecture score of a workspace (0 to 100) and the verdict on a
// score: a rating, a one-sentence summary and recommendations.
//
// The score is the weighted mean of four sub-scores, one per metrics
// record, each 0 to 100 for inputs in their usual ranges; the mean is
// clamped to 0..100 (not-a-number gives 0). The bands:
//   >= 85 Excellent, >= 70 Good, >= 50 Decent, >= 40 NeedsAttention,
//   below 40 (and not-a-number) Critical.

#include <cstdint>
#include <string>
#include <vector>

#include "core/metrics/architecture_metrics.h"

namespace velkor::metrics {

struct WorkspaceMetrics {
  std::vector<PackageMetrics> packages;  // in package order
  double score = 0;
  CouplingMetrics coupling;
  CohesionMetrics cohesion;
  ComplexityMetrics complexity;
  StabilityMetrics stability;
  std::uint64_t package_count = 0;
  std::uint64_t module_count = 0;
  std::uint64_t total_lines = 0;

  bool operator==(const WorkspaceMetrics&) const = default;
};

enum class ArchitectureRating : std::uint8_t { Excellent = 0, Good = 1, Decent = 2, NeedsAttention = 3, Critical = 4 };

struct ArchitectureAssessment {
  std::string summary;
  std::vector<std::string> recommendations;
  double score = 0;
  ArchitectureRating rating = ArchitectureRating::Critical;

  bool operator==(const ArchitectureAssessment&) const = default;
};

// The four records over the root blocks, the score, and the metrics of each
// package.
WorkspaceMetrics workspace_metrics(const std::vector<BuildingBlock>& roots, const MetricsConfig& config);

double score_architecture(const CouplingMetrics& coupling, const CohesionMetrics& cohesion,
                          const ComplexityMetrics& complexity, const StabilityMetrics& stability,
                          const MetricsConfig& config);

ArchitectureAssessment assess_architecture(double score);

}  // namespace velkor::metrics
