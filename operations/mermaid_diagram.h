#pragma once
// The Mermaid diagram of a workspace on disk: load it, turn the requested
// names into blocks opened to a depth, find its circular dependencies and
// rule violations, and draw.

#include <cstdint>
#include <string>
#include <vector>

#include "model/result.h"
#include "model/workspace_load_error.h"
#include "operations/workspace_query.h"

namespace velkor::operations {

// `names` are module paths or file paths relative to the workspace; none
// draws every package. The load's failure, the first name that does not
// resolve, and the renderer's two errors (WorkspaceLoadError::other) come
// back as errors.
Result<std::string, WorkspaceLoadError> run_mermaid_diagram(const WorkspaceQuery& query,
                                                            const std::vector<std::string>& names, std::uint64_t depth);

}  // namespace velkor::operations
