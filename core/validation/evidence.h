#pragma once
// The references behind one dependency: every import or use written in a
// module that matches the source endpoint and leading to a module that
// matches the target endpoint, with its file, line and statement.
//
// An endpoint is a module path prefix whose package segment may be left
// out: app::ui and ui both match the module app::ui::widgets; segments
// compare byte for byte (case and '-'/'_' count). Two empty endpoints
// collect every reference of the workspace.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "model/building_block.h"

namespace velkor::validation {

struct EvidenceReference {
  std::string from;    // module path of the referencing block
  std::string to;      // the package (as the workspace spells it) and module
  std::string symbol;  // what the reference imports
  std::optional<SourceLocation> location;

  bool operator==(const EvidenceReference&) const = default;
};

struct DependencyEvidence {
  std::string from;  // the endpoints joined with "::"
  std::string to;
  // Sorted by file, line, symbol and to (unlocated first); no two equal
  // references follow each other.
  std::vector<EvidenceReference> references;

  bool operator==(const DependencyEvidence&) const = default;
};

DependencyEvidence collect_dependency_evidence(const std::vector<BuildingBlock>& roots, const ModulePath& from,
                                               const ModulePath& to);

// Whether `path` matches `endpoint`: as a prefix, or as a prefix of the
// path without its package segment.
bool endpoint_matches(const std::vector<std::string>& path, const ModulePath& endpoint);

// The Markdown of `explain_dependency`:
//   # Dependency evidence: app::ui → core::db
//
//   2 reference(s) from 1 file(s).
//
//   - src/ui.ts:3 → core::db: `Pool`, `Repo`
//     `import { Pool, Repo } from "core/db"`
std::string render_dependency_evidence(const DependencyEvidence& evidence);

// The file of each located reference, in order (repeats kept).
std::vector<std::string_view> collect_present_pairs(const std::vector<EvidenceReference>& references);

}  // namespace velkor::validation
