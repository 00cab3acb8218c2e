#include "scanner/pipeline/scan_entry.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "model/block_lookup.h"
#include "model/log.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/language_registration.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/workspace_walk.h"
#include "scanner/pipeline/language_detection.h"
#include "scanner/pipeline/language_table.h"
#include "scanner/pipeline/scan_texts.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

static constexpr std::string_view kTarget = "velkor_scanner::factory";

// What one scan covers: a language with its root test and finder, or the
// languages of one build scanned together, named by the first of them.
struct ScanUnit {
  Language language;
  MarkerProbe is_scan_root;
  const PackageFinder* finder;  // null when the language has no scanner here
};

static Result<bool> probe_markers(const fs::path& dir, MarkerProbe probe) {
  Result<bool, std::error_code> found = probe(dir);
  if (!found.ok()) return Err(std::string(std::strerror(found.error().value())));
  return found.value();
}

Result<bool> probe_language_markers(const fs::path& dir, Language language) {
  return probe_markers(dir, registration_of(language).is_scan_root);
}

// Whether the nested search leaves `sub` out: a skipped name or an ignore
// path, both counted only below the root.
static bool is_left_out_of_search(const fs::path& sub, const fs::path& root,
                                  const std::optional<std::vector<std::string>>& ignore_paths) {
  return is_ignored_path(sub, root, std::nullopt) || matches_ignore_path_below_root(sub, root, ignore_paths);
}

// Depth first in path order. Directory links are followed inside the
// workspace only, and every directory is entered once, so a link loop cannot
// stall the search and a workspace reached by two routes is scanned once.
static std::vector<fs::path> find_nested_roots(const fs::path& dir, const fs::path& root, MarkerProbe probe,
                                               const std::optional<std::vector<std::string>>& ignore_paths) {
  std::vector<fs::path> found;
  // Whether the directory is a workspace of the language; nothing for one
  // the search leaves out, which is never probed.
  auto look = [&](const fs::path& sub) -> std::optional<bool> {
    if (is_left_out_of_search(sub, root, ignore_paths)) return std::nullopt;
    Result<bool> marker = probe_markers(sub, probe);
    return marker.ok() && marker.value();
  };
  Status<std::string> walked = walk_workspace_directories(
      root, dir, look, [&](const fs::path& sub, std::optional<bool>& marked) -> Result<WalkStep> {
        if (!marked) return WalkStep::kSkip;
        if (*marked) {
          found.push_back(sub);
          return WalkStep::kSkip;
        }
        return WalkStep::kDescend;
      });
  (void)walked;  // the search itself never fails
  return found;
}

std::vector<fs::path> find_nested_workspaces(const fs::path& dir, const fs::path& root, Language language,
                                             const std::optional<std::vector<std::string>>& ignore_paths) {
  return find_nested_roots(dir, root, registration_of(language).is_scan_root, ignore_paths);
}

// Applies `visit` to a block and every block below it, parents first.
template <typename Visit>
static void for_each_block(BuildingBlock& block, const Visit& visit) {
  std::vector<BuildingBlock*> pending = {&block};
  while (!pending.empty()) {
    BuildingBlock* current = pending.back();
    pending.pop_back();
    visit(*current);
    for (BuildingBlock& child : current->children) pending.push_back(&child);
  }
}

void prefix_block_paths(BuildingBlock& block, const std::string& relative_dir) {
  for_each_block(block, [&](BuildingBlock& b) {
    if (b.path.empty()) {
      b.path = relative_dir;
    } else if (!is_absolute_path_text(b.path)) {
      b.path = relative_dir + "/" + b.path;
    }
  });
}

void filter_external_references(std::vector<BuildingBlock>& blocks,
                                const std::unordered_set<std::string>& module_paths) {
  struct Item {
    BuildingBlock* block;
    const std::string* package;  // handed down from the package above; null above packages
  };
  std::vector<Item> pending;
  for (BuildingBlock& block : blocks) pending.push_back({&block, nullptr});
  while (!pending.empty()) {
    Item item = pending.back();
    pending.pop_back();
    const std::string* package = nullptr;
    if (item.block->kind != BuildingBlockKind::Group) {
      package = item.package ? item.package : &item.block->name;
      retain_non_external_references(item.block->references, *package, module_paths);
    }
    for (BuildingBlock& child : item.block->children) pending.push_back({&child, package});
  }
}

// The two rewrites of one block; `rest` is a buffer for the text below
// `base`.
static void rewrite_reference_locations(BuildingBlock& b, std::string_view base, std::string& rest) {
  for (DependencyReference& reference : b.references) {
    if (!reference.location) continue;
    if (strip_path_prefix_text(reference.location->file, base, rest)) reference.location->file = lossy_utf8(rest);
  }
}

static void rewrite_source_file(BuildingBlock& b, std::string_view root, std::string& rest) {
  if (b.source_file.empty()) return;
  b.source_file = lossy_utf8(strip_path_prefix_text(b.source_file, root, rest) ? rest : b.source_file);
}

void normalize_reference_locations(BuildingBlock& block, const fs::path& base) {
  std::string rest;
  for_each_block(block, [&](BuildingBlock& b) { rewrite_reference_locations(b, base.native(), rest); });
}

void normalize_block_source_files(BuildingBlock& block, const fs::path& root) {
  std::string rest;
  for_each_block(block, [&](BuildingBlock& b) { rewrite_source_file(b, root.native(), rest); });
}

// Both in one walk of the tree.
static void normalize_block_locations(BuildingBlock& block, const fs::path& locations_base, const fs::path& root) {
  std::string rest;
  for_each_block(block, [&](BuildingBlock& b) {
    rewrite_reference_locations(b, locations_base.native(), rest);
    rewrite_source_file(b, root.native(), rest);
  });
}

// The root's parent by component rules: "/work/repo/" -> "/work", "repo" ->
// "" (every relative file lies below it), "/" -> "/" (it has no parent).
static fs::path location_base(const fs::path& root) {
  std::vector<PathComponent> components = split_path_components(root.native());
  if (components.empty() || components.back().kind == ComponentKind::kRoot ||
      components.back().kind == ComponentKind::kPrefix) {
    return root;
  }
  components.pop_back();
  return fs::path(join_path_components(components));
}

// `dir` relative to `root` as text with '/' separators; the whole of `dir`
// when `root` is not a prefix.
static std::string relative_text(const fs::path& dir, const fs::path& root) {
  std::string rest;
  if (!strip_path_prefix_text(dir.native(), root.native(), rest)) rest = dir.native();
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return lossy_utf8(rest);
}

// A detected language whose scanner is not part of this build.
static std::string missing_finder_text(Language language) {
  std::string name(display_name(language));
  return "Scanning " + name + " workspaces is not supported by this build: no package finder for " + name;
}

static ScanResult scan_nested_workspaces(const fs::path& root, const ScanUnit& unit, const ScanOptions& options) {
  const Language language = unit.language;
  std::vector<fs::path> nested = find_nested_roots(root, root, unit.is_scan_root, options.ignore_paths);
  if (nested.empty()) return Err(unsupported_workspace_text(root.string()));
  if (unit.finder == nullptr) return Err(missing_finder_text(language));
  const PackageFinder& finder = *unit.finder;
  log::info(kTarget, "Found " + std::to_string(nested.size()) + " nested " + std::string(display_name(language)) +
                         " workspaces under " + root.string());
  ScanOptions nested_options = options;
  nested_options.nested_workspace = true;
  std::vector<BuildingBlock> combined;
  for (const fs::path& dir : nested) {
    ScanResult blocks = finder.find_packages(dir, nested_options);
    if (!blocks.ok()) return blocks;
    std::string relative = relative_text(dir, root);
    for (BuildingBlock& block : blocks.value()) prefix_block_paths(block, relative);
    if (finder.is_workspace_root(dir)) {
      std::size_t slash = relative.rfind('/');
      BuildingBlock group(slash == std::string::npos ? relative : relative.substr(slash + 1), relative,
                          BuildingBlockKind::Group, language);
      std::uint64_t lines = 0;
      for (const BuildingBlock& block : blocks.value()) lines += block.lines_of_code.value_or(0);
      group.lines_of_code = lines;
      group.children = std::move(blocks).value();
      combined.push_back(std::move(group));
    } else {
      for (BuildingBlock& block : blocks.value()) combined.push_back(std::move(block));
    }
  }
  filter_external_references(combined, module_path_set(combined));
  return combined;
}

static ScanResult scan_unit(const fs::path& root, const ScanUnit& unit, const ScanOptions& options) {
  auto start = std::chrono::steady_clock::now();
  Result<bool> marker = probe_markers(root, unit.is_scan_root);
  if (!marker.ok()) return Err(std::move(marker).error());
  ScanResult result = !marker.value()          ? scan_nested_workspaces(root, unit, options)
                      : unit.finder != nullptr ? unit.finder->find_packages(root, options)
                                               : ScanResult(Err(missing_finder_text(unit.language)));
  log::info(kTarget, "Workspace scan completed in " +
                         format_elapsed(std::chrono::steady_clock::now() - start) + " total");
  if (result.ok()) {
    struct Bases {
      fs::path locations;
      const fs::path& root;
    };
    // A walk of every block and reference of the tree, one root block per
    // task.
    (void)fill_packages_in_parallel(result.value(), Bases{location_base(root), root},
                                    [](const Bases& bases, BuildingBlock& block) -> Status<std::string> {
                                      normalize_block_locations(block, bases.locations, bases.root);
                                      return Ok();
                                    });
  }
  return result;
}

ScanResult scan_with_language(const fs::path& root, Language language, const ScanOptions& options,
                              const FinderTable& finders) {
  return scan_unit(root, ScanUnit{language, registration_of(language).is_scan_root,
                                  finders[static_cast<std::size_t>(language)]},
                   options);
}

// The scans a detection asks for, in detection order. Languages that share
// a build finder, when the table holds their registered finders, are one
// scan, at the place of the first: a Gradle build with Java and Kotlin
// sources is scanned once, not once per language.
static std::vector<ScanUnit> scan_units(const std::vector<Language>& languages, const FinderTable& finders) {
  auto build_finder_of = [&](Language language) -> const PackageFinder* {
    const LanguageRegistration& registration = registration_of(language);
    if (registration.build_finder == nullptr || registration.build_root == nullptr || registration.finder == nullptr ||
        finders[static_cast<std::size_t>(language)] != &registration.finder()) {
      return nullptr;
    }
    return &registration.build_finder();
  };
  std::vector<ScanUnit> units;
  std::vector<const PackageFinder*> joined;  // the build finders already taken
  for (Language language : languages) {
    const PackageFinder* build = build_finder_of(language);
    const bool shared = build != nullptr && std::any_of(languages.begin(), languages.end(), [&](Language other) {
                          return other != language && build_finder_of(other) == build;
                        });
    if (!shared) {
      units.push_back(ScanUnit{language, registration_of(language).is_scan_root,
                               finders[static_cast<std::size_t>(language)]});
      continue;
    }
    if (std::find(joined.begin(), joined.end(), build) != joined.end()) continue;
    joined.push_back(build);
    units.push_back(ScanUnit{language, registration_of(language).build_root, build});
  }
  return units;
}

ScanResult scan_detected_workspace(const fs::path& root, const ScanOptions& options, const FinderTable& finders) {
  DetectionResult detected = detect_workspace_languages(root);
  if (!detected.ok()) return Err(std::move(detected).error());
  if (detected->empty()) return Err(unsupported_workspace_text(root.string()));
  const std::vector<ScanUnit> units = scan_units(detected.value(), finders);
  if (units.size() == 1) return scan_unit(root, units.front(), options);

  // The languages are scanned side by side on the scan pool (each finder's
  // serial steps overlap the others' parallel ones), then taken in
  // detection order, so the result is the one a scan after scan gives.
  struct Languages {
    const fs::path& root;
    const ScanOptions& options;
  };
  std::vector<std::optional<ScanResult>> results = map_entries_in_parallel(
      units, Languages{root, options},
      [](const Languages& c, const ScanUnit& unit) -> std::optional<std::optional<ScanResult>> {
        return std::optional<ScanResult>(scan_unit(c.root, unit, c.options));
      });
  std::vector<std::pair<Language, std::vector<BuildingBlock>>> successes;
  std::optional<std::string> first_failure;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Language language = units[i].language;
    ScanResult result = std::move(*results[i]);
    if (result.ok()) {
      successes.emplace_back(language, std::move(result).value());
      continue;
    }
    log::warn(kTarget, "Skipping " + std::string(display_name(language)) + " in mixed-language scan of " +
                           root.string() + ": " + result.error());
    if (!first_failure) first_failure = std::move(result).error();
  }
  if (successes.empty()) return Err(std::move(*first_failure));
  if (successes.size() == 1) return std::move(successes.front().second);
  std::vector<BuildingBlock> roots;
  for (auto& [language, blocks] : successes) {
    BuildingBlock language_root = BuildingBlock::group(std::string(config_key(language)), BuildingBlockKind::Group,
                                                       language);
    language_root.children = std::move(blocks);
    roots.push_back(std::move(language_root));
  }
  return roots;
}

}  // namespace velkor::scanner
