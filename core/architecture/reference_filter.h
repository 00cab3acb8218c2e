#pragma once
// Which references the workspace figures count: references to code outside
// the workspace only on request, and references that look like test code
// only on request.

#include <string_view>

#include "model/block_lookup.h"

namespace velkor {
struct DependencyReference;  // model/building_block.h
}  // namespace velkor

namespace velkor::architecture {

// False for an external reference unless `include_external`; false unless
// `include_tests` when "test" occurs (case-sensitive) in the reference's
// target, symbol or module path; true otherwise.
bool reference_kept_by_options(bool include_external, bool include_tests, const DependencyReference& reference,
                               std::string_view current_package, const ModulePathSet& packages);

}  // namespace velkor::architecture
