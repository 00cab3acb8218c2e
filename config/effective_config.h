#pragma once
// Which layers, rules and layout apply: to one language, to one module, or
// to the whole workspace; and the ignore paths of a scan.
//
// A file declares its architecture once at the top level, once per language
// under `workspaces`, or both; the two are never merged for a language. In a
// workspace of one language, as soon as the top level has any layer or rule
// it applies and the sections are ignored. In a workspace of several
// languages, each module gets the configuration of the language root that
// holds its package: that language's section where the file has one, else
// the top level.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "model/building_block.h"
#include "model/language.h"

namespace velkor::config {

// The top level when it has layers or rules (with its layout); else, for a
// language, that language's section (with the section's layout); without a
// language, the top level (no layers or rules, its layout if any).
EffectiveConfig effective_config_for_language(const ConfigFile& config, std::optional<Language> language);

// The configuration of one language root in a workspace of several
// languages: the `workspaces` section keyed by the root's name (the
// language's configuration key) when the file has one, even an empty one;
// else the top-level layers, rules and layout.
EffectiveConfig config_for_language_root(const ConfigFile& config, std::string_view root_name);

// The configuration of the module `module` ("pkg::module"). `config` may be
// null (no configuration file: the empty configuration). In a workspace of
// several language roots the module's first segment picks the root whose
// packages hold it ('-' in a package name also matches '_'), and
// config_for_language_root of that root applies; a segment no root holds
// gets the empty configuration. Otherwise effective_config_for_language.
EffectiveConfig config_for_module(const std::vector<BuildingBlock>& roots, const ConfigFile* config,
                                  std::optional<Language> language, std::string_view module);

// The call's ignore paths in their order, then each of the file's that is
// not already listed; none when the result would be empty.
//   call {target}, file {target, dist, dist}  ->  {target, dist}
std::optional<std::vector<std::string>> merge_ignore_paths(
    const std::optional<std::vector<std::string>>& call_paths, const ConfigFile* config);

// The names of the first list's views followed by the second's, in order.
std::vector<std::string> collect_view_names(const std::vector<SavedView>& first, const std::vector<SavedView>& second);

// The top-level views when detecting or when that list is not empty, else the
// views of the language's `workspaces` entry (empty without one).
std::vector<SavedView> views_for_language(const ConfigFile& config, std::optional<Language> language);

}  // namespace velkor::config
