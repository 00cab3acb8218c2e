#pragma once
// The answer of `suggest_layers`: layers inferred from a workspace's
// dependencies, written as the proposal (or the reason there is too little
// structure) in Markdown.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/architecture/layer_inference.h"
#include "model/language.h"
#include "model/result.h"
#include "model/workspace_load_error.h"

namespace velkor::architecture {

struct SuggestedLayers {
  std::string text;
  InferenceOutcome outcome;  // what the text shows
};

std::string render_suggested_layers(const InferenceOutcome& outcome);

}  // namespace velkor::architecture
