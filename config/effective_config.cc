/*
 * Picks the layers, rules and layout that apply in a given place of a parsed ConfigFile, and joins
 * lists of ignore paths and saved views. config_for_module is the widest entry: it looks for
 * language roots among the building blocks, then leaves the choice to
 * effective_config_for_language or config_for_language_root, which read through root_config and
 * workspace_config. No state is kept between calls.
 */
#include "config/effective_config.h"

#include <algorithm>

#include "model/block_lookup.h"

namespace velkor {

EffectiveConfig ConfigFile::root_config() const { return EffectiveConfig{layers, rules, layout}; }

EffectiveConfig ConfigFile::workspace_config(std::string_view key) const {
  const auto it = workspaces.find(std::string(key));
  // An unknown key gives the same result as an empty section, which is why
  // config_for_language_root tests for the key first.
  if (it == workspaces.end()) return EffectiveConfig{};
  return EffectiveConfig{it->second.layers, it->second.rules, it->second.layout};
}

EffectiveConfig ConfigFile::merged_config() const {
  // The layout stays that of the top level; the sections add layers and rules, repeats included.
  EffectiveConfig merged = root_config();
  for (const auto& [key, section] : workspaces) {  // ascending key order
    merged.layers.insert(merged.layers.end(), section.layers.begin(), section.layers.end());
    merged.rules.insert(merged.rules.end(), section.rules.begin(), section.rules.end());
  }
  return merged;
}

const std::vector<SavedView>& ConfigFile::workspace_views(std::string_view key) const {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<SavedView> kNone;
  const auto it = workspaces.find(std::string(key));
  return it == workspaces.end() ? kNone : it->second.views;
}

}  // namespace velkor

namespace velkor::config {

EffectiveConfig effective_config_for_language(const ConfigFile& config, std::optional<Language> language) {
  EffectiveConfig root = config.root_config();
  // A layout alone does not make the top level win: with a language given, its section is still
  // used.
  if (!root.layers.empty() || !root.rules.empty()) return root;
  if (!language) return root;
  return config.workspace_config(config_key(*language));
}

EffectiveConfig config_for_language_root(const ConfigFile& config, std::string_view root_name) {
  if (config.workspaces.contains(std::string(root_name))) return config.workspace_config(root_name);
  return config.root_config();
}

EffectiveConfig config_for_module(const std::vector<BuildingBlock>& roots, const ConfigFile* config,
                                  std::optional<Language> language, std::string_view module) {
  if (config == nullptr) return EffectiveConfig{};
  if (language_roots(roots).empty()) return effective_config_for_language(*config, language);
  // Without "::" find gives npos and substr keeps the whole name, so "pkg::a" and "pkg" both yield
  // "pkg".
  const std::string first_segment(module.substr(0, module.find("::")));
  // The first root that holds the segment wins.
  for (const BuildingBlock& root : roots) {
    if (module_path_set(root.children).contains(first_segment)) return config_for_language_root(*config, root.name);
  }
  return EffectiveConfig{};
}

std::optional<std::vector<std::string>> merge_ignore_paths(
    const std::optional<std::vector<std::string>>& call_paths, const ConfigFile* config) {
  std::vector<std::string> merged = call_paths.value_or(std::vector<std::string>{});
  if (config != nullptr) {
    for (const std::string& path : config->ignore_paths) {
      // The search covers the list as it grows, so repeats within the file's paths are dropped
      // too; repeats in the call's own list stay.
      if (std::find(merged.begin(), merged.end(), path) == merged.end()) merged.push_back(path);
    }
  }
  if (merged.empty()) return std::nullopt;
  return merged;
}

std::vector<std::string> collect_view_names(const std::vector<SavedView>& first, const std::vector<SavedView>& second) {
  std::vector<std::string> names;
  names.reserve(first.size() + second.size());
  for (const SavedView& view : first) names.push_back(view.name);
  for (const SavedView& view : second) names.push_back(view.name);
  return names;
}

std::vector<SavedView> views_for_language(const ConfigFile& config, std::optional<Language> language) {
  if (!language || !config.views.empty()) return config.views;
  auto entry = config.workspaces.find(std::string(config_key(*language)));
  if (entry == config.workspaces.end()) return {};
  return entry->second.views;
}

}  // namespace velkor::config
