#pragma once
// The JSON form of the metrics records, for front ends that store or pass
// them on. Every record is an object whose keys are the field names in
// declaration order ("max_fan_in", "avg_fan_out", ...); counts are unsigned
// integers, the rest numbers.
//
// Reading checks the shape: a value that is not an object gives
//   invalid type: string "x", expected struct PackageMetrics
// and an object without one of the fields gives
//   missing field `score`
// Keys the record does not have are ignored.

#include <string>
#include <string_view>

#include "core/metrics/assessment.h"
#include "model/result.h"

namespace velkor::metrics {

std::string workspace_metrics_to_json(const WorkspaceMetrics& metrics);
std::string package_metrics_to_json(const PackageMetrics& metrics);

Result<WorkspaceMetrics> workspace_metrics_from_json(std::string_view text);
Result<PackageMetrics> package_metrics_from_json(std::string_view text);

}  // namespace velkor::metrics
