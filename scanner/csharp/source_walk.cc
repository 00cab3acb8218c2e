#include "scanner/csharp/source_walk.h"

#include "scanner/common/path_components.h"

namespace velkor::scanner::csharp {

namespace fs = std::filesystem;

WalkFilter walk_csharp_sources_not_ignored(fs::path root, const ScanOptions* options) {
  WalkFilter inner = walk_entries_not_ignored_opts(std::move(root), options);
  return [inner = std::move(inner)](const WalkEntry& entry) {
    return !has_bin_or_obj_component(entry.path) && inner(entry);
  };
}

bool has_bin_or_obj_component(const fs::path& path) {
  for (const PathComponent& c : split_path_components(path.native())) {
    if (c.kind == ComponentKind::kNormal && (c.text == "bin" || c.text == "obj")) return true;
  }
  return false;
}

}  // namespace velkor::scanner::csharp
