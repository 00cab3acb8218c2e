#pragma once
// How much the code below each root leans on other packages, keyed by the
// referenced package as the reference writes it (not by module).
//
// Node paths for the fan figures: a root's child is "<root>::<child>", a
// block below it "<parent path>::<name>"; roots are no nodes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/building_block.h"

namespace velkor::visualization {

// Root name -> referenced package -> references below the root that do not
// point into the root's own package. A later root of the same name
// replaces an earlier one.
using PackageReferenceTable = std::map<std::string, std::map<std::string, std::uint64_t>>;

PackageReferenceTable count_package_references(const std::vector<BuildingBlock>& workspace);

// Which references the fan figures keep.
struct FanFigureOptions {
  bool include_external = false;
  bool include_tests = false;
};

struct FanFigures {
  double mean_references = 0;        // kept references per node
  double mean_distinct_targets = 0;  // distinct referenced packages per node
  double fan_ratio = 0;              // their ratio; mean_references when there are no targets

  bool operator==(const FanFigures&) const = default;
};

// Nodes of one path count once, the last one's distinct targets standing
// for them all, while all their references count.
FanFigures package_fan_figures(const std::vector<BuildingBlock>& workspace, const FanFigureOptions& options);

}  // namespace velkor::visualization
