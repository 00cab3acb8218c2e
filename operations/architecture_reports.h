#pragma once
// The architecture answers for one tool call: the workspace is loaded afresh,
// then summarised (`architecture`) or its layers inferred (`suggest_layers`).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/architecture/suggested_layers.h"
#include "core/architecture/workspace_summary.h"
#include "model/language.h"
#include "model/result.h"
#include "model/workspace_load_error.h"

namespace velkor::operations {

// `language`: nothing asks for detection. A view name is looked up ignoring
// ASCII case; one that no view has fails with WorkspaceLoadError::unknown_view
// listing the names on offer.
Result<architecture::WorkspaceSummary, WorkspaceLoadError> workspace_summary(
    const std::filesystem::path& path, std::optional<Language> language,
    std::optional<std::vector<std::string>> ignore_paths, std::optional<std::uint8_t> depth,
    const std::optional<std::string>& view);

// `language`: nothing asks for detection. Only the top-level layers of the
// configuration count as declared layers (they raise the warning that
// applying the proposal replaces them). A refusal is a normal report.
Result<architecture::SuggestedLayers, WorkspaceLoadError> suggest_layers_report(
    const std::filesystem::path& path, std::optional<Language> language,
    std::optional<std::vector<std::string>> ignore_paths);

}  // namespace velkor::operations
