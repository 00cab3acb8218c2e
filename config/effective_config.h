#pragma once
// Which layers, rules and layout apply: to one language, to one module, or
// to the whole workspace; and the ignore paths of a scan.
//
// A file declares its architecture either once at the top level or once per
// language under `workspaces`; the two are never merged for a language. As
// soon as the top level has any layer or rule, it applies to every language
// and the sections are ignored. In a workspace of several languages, each
// module gets the section of the language root that holds its package.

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

// The configuration of the module `module` ("pkg::module"). `config` may be
// null (no configuration file: the empty configuration). In a workspace of
// several language roots the module's first segment picks the root whose
// packages hold it ('-' in a package name also matches '_'), and that
// root's section applies; a segment no root holds gets the empty
// configuration. Otherwise effective_config_for_language.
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
