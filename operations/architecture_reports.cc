/*
 * Both reports take the same path: load the workspace, hand a load failure back unchanged, and
 * otherwise pass the loaded roots and configuration to the architecture functions.
 */
#include "operations/architecture_reports.h"

#include "operations/workspace_loading.h"

namespace velkor::operations {

using architecture::infer_layers;
using architecture::InferenceOutcome;
using architecture::render_suggested_layers;
using architecture::SuggestedLayers;
using architecture::summarize_workspace;
using architecture::WorkspaceSummary;

Result<WorkspaceSummary, WorkspaceLoadError> workspace_summary(const std::filesystem::path& path,
                                                               std::optional<Language> language,
                                                               std::optional<std::vector<std::string>> ignore_paths,
                                                               std::optional<std::uint8_t> depth,
                                                               const std::optional<std::string>& view) {
  auto loaded = load_workspace(path, language, std::move(ignore_paths));
  if (!loaded.ok()) return Err(std::move(loaded).error());
  // Without a configuration a default ConfigFile stands in. The view goes only to this call, not
  // to the load, so a wrong view name surfaces only after a successful load.
  return summarize_workspace(loaded->roots, loaded->config.value_or(ConfigFile{}), language, depth, view);
}

Result<SuggestedLayers, WorkspaceLoadError> suggest_layers_report(const std::filesystem::path& path,
                                                                  std::optional<Language> language,
                                                                  std::optional<std::vector<std::string>> ignore_paths) {
  auto loaded = load_workspace(path, language, std::move(ignore_paths));
  if (!loaded.ok()) return Err(std::move(loaded).error());
  // Inference gets only the root part of the configuration, where the summary gets the whole
  // ConfigFile; with none loaded, a default EffectiveConfig is used.
  const EffectiveConfig config = loaded->config ? loaded->config->root_config() : EffectiveConfig{};
  InferenceOutcome outcome = infer_layers(loaded->roots, config);
  // Rendered before the next line moves outcome away; in the other order the text would come from
  // a moved-from value.
  std::string text = render_suggested_layers(outcome);
  return SuggestedLayers{std::move(text), std::move(outcome)};
}

}  // namespace velkor::operations
