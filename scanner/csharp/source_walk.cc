#include "scanner/csharp/source_walk.h"

#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"

namespace velkor::scanner::csharp {

namespace fs = std::filesystem;

// The project folder itself and whatever lies outside it pass; below it the
// build output, the skipped names and the ignore paths are left out.
WalkFilter walk_csharp_sources_not_ignored(fs::path project_dir, fs::path workspace_root, const ScanOptions* options) {
  std::optional<std::vector<std::string>> ignore_paths;
  if (options != nullptr) ignore_paths = options->ignore_paths;
  return [project_dir = std::move(project_dir), workspace_root = std::move(workspace_root),
          ignore_paths = std::move(ignore_paths)](const WalkEntry& entry) {
    std::string below;
    if (!strip_path_prefix_text(entry.path.native(), project_dir.native(), below)) return true;
    if (has_bin_or_obj_component(fs::path(below))) return false;
    if (is_ignored_path(entry.path, project_dir, std::nullopt)) return false;
    return !matches_ignore_path_below_root(entry.path, workspace_root, ignore_paths);
  };
}

bool has_bin_or_obj_component(const fs::path& path) {
  for (const PathComponent& c : split_path_components(path.native())) {
    if (c.kind == ComponentKind::kNormal && (c.text == "bin" || c.text == "obj")) return true;
  }
  return false;
}

}  // namespace velkor::scanner::csharp
