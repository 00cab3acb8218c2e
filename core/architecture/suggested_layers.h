#pragma once
// The answer of `suggest_layers`: load the workspace, infer layers from its
// dependencies and write the proposal (or the reason there is too little
// structure) as Markdown. Reads the workspace, writes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/architecture/layer_inference.h"
#include "core/model/language.h"
#include "core/model/result.h"
#include "core/model/workspace_load_error.h"

namespace velkor::architecture {

struct SuggestedLayers {
  std::string text;
  InferenceOutcome outcome;  // what the text shows
};

// `language`: nothing asks for detection. Only the top-level layers of the
// configuration count as declared layers (they raise the warning that
// applying the proposal replaces them). A refusal is a normal report.
Result<SuggestedLayers, WorkspaceLoadError> suggest_layers_report(const std::filesystem::path& path,
                                                                  std::optional<Language> language,
                                                                  std::optional<std::vector<std::string>> ignore_paths);

std::string render_suggested_layers(const InferenceOutcome& outcome);

}  // namespace velkor::architecture
