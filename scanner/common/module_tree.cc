#include "scanner/common/module_tree.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/dir_identity.h"
#include "scanner/common/parallel.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::module_tree";

struct ListedEntry {
  fs::path path;
  bool is_dir = false;
  DirIdentity identity;  // directories only
};

struct Listing {
  bool opened = false;
  std::string error;
  std::vector<ListedEntry> entries;  // kept entries, by name
};

struct WalkContext {
  const ModuleTreePolicy& policy;
  const files::WorkspaceRoot& root;
};

// Only a link needs the check: a plain entry of a directory inside the root
// lies inside too.
bool link_target_allowed(const fs::directory_entry& entry, const files::WorkspaceRoot& root) {
  std::error_code ec;
  if (!entry.is_symlink(ec)) return true;
  return files::resolves_inside(entry.path(), root);
}

Listing list_directory(const fs::path& dir, const WalkContext& context) {
  Listing listing;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    listing.error = lossy_utf8(dir.native()) + ": " + ec.message();
    return listing;
  }
  listing.opened = true;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    // The type the listing gave, with a link's resolved by a status call:
    // most entries then need no system call of their own.
    std::error_code status_ec;
    const bool regular = entry.is_regular_file(status_ec);
    if (status_ec) continue;  // a broken link, or metadata we may not read
    const bool directory = !regular && entry.is_directory(status_ec);
    if (status_ec) continue;
    if (regular) {
      if (!context.policy.keep_file(entry.path())) continue;
      if (!link_target_allowed(entry, context.root)) {
        log::warn(kLogTarget, "Skipped " + lossy_utf8(entry.path().native()) + ": a link that leads outside the workspace");
        continue;
      }
      listing.entries.push_back(ListedEntry{entry.path(), false, {}});
    } else if (!directory) {
      // A source name on a device, FIFO or socket (often a link to one) is
      // never opened.
      if (context.policy.keep_file(entry.path())) {
        log::warn(kLogTarget, "Skipped " + lossy_utf8(entry.path().native()) + ": not a regular file");
      }
    } else {
      if (!context.policy.keep_directory(entry.path()) || !link_target_allowed(entry, context.root)) continue;
      std::optional<DirIdentity> identity = dir_identity(entry.path());
      if (!identity) continue;
      listing.entries.push_back(ListedEntry{entry.path(), true, *identity});
    }
  }
  std::sort(listing.entries.begin(), listing.entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
    return a.path.filename().native() < b.path.filename().native();
  });
  return listing;
}

constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

struct Slot {
  bool is_file = false;
  std::size_t index = 0;  // into the files, or the nodes
};

struct DirNode {
  fs::path path;
  std::size_t parent = kNoParent;
  std::vector<Slot> slots;  // children in name order
};

}  // namespace

Result<BuildingBlock> walk_module_tree(const fs::path& dir, BuildingBlock top, const ModuleTreePolicy& policy,
                                       const files::WorkspaceRoot& root) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) return top;
  const WalkContext context{policy, root};

  std::set<DirIdentity> entered;
  if (std::optional<DirIdentity> identity = dir_identity(dir)) entered.insert(*identity);
  std::vector<DirNode> nodes;
  nodes.push_back(DirNode{dir, kNoParent, {}});
  std::vector<fs::path> files;
  std::vector<std::size_t> level = {0};
  while (!level.empty()) {
    std::vector<fs::path> paths;
    paths.reserve(level.size());
    for (std::size_t index : level) paths.push_back(nodes[index].path);
    std::vector<Listing> listings = map_entries_in_parallel(
        paths, context,
        [](const WalkContext& ctx, const fs::path& path) -> std::optional<Listing> { return list_directory(path, ctx); });

    // The level's listings are taken in order, so which route to a
    // directory wins does not depend on timing.
    std::vector<std::size_t> next;
    for (std::size_t i = 0; i < level.size(); ++i) {
      const std::size_t node = level[i];
      Listing& listing = listings[i];
      if (!listing.opened) {
        if (node == 0) return Err(std::move(listing.error));
        policy.directory_skipped(listing.error);
        continue;
      }
      for (ListedEntry& entry : listing.entries) {
        if (!entry.is_dir) {
          nodes[node].slots.push_back(Slot{true, files.size()});
          files.push_back(std::move(entry.path));
          continue;
        }
        if (!entered.insert(entry.identity).second) continue;
        nodes[node].slots.push_back(Slot{false, nodes.size()});
        next.push_back(nodes.size());
        nodes.push_back(DirNode{std::move(entry.path), node, {}});
      }
    }
    level = std::move(next);
  }

  struct FileOutcome {
    std::optional<BuildingBlock> block;
  };
  std::vector<FileOutcome> outcomes = map_entries_in_parallel(
      files, policy, [](const ModuleTreePolicy& p, const fs::path& file) -> std::optional<FileOutcome> {
        return FileOutcome{p.scan_file(file)};
      });

  // Bottom-up: every node comes after its parent, so a reverse pass finishes
  // the children of a directory before the directory itself.
  std::vector<std::optional<BuildingBlock>> built(nodes.size());
  auto adopt_children = [&](BuildingBlock& block, const DirNode& node) {
    for (const Slot& slot : node.slots) {
      std::optional<BuildingBlock>& child = slot.is_file ? outcomes[slot.index].block : built[slot.index];
      if (!child) continue;
      // The count becomes present with the first child.
      block.lines_of_code = block.lines_of_code.value_or(0) + child->lines_of_code.value_or(0);
      block.children.push_back(std::move(*child));
      child.reset();
    }
  };
  for (std::size_t node = nodes.size() - 1; node >= 1; --node) {
    BuildingBlock block = policy.directory_block(nodes[node].path);
    adopt_children(block, nodes[node]);
    if (block.children.empty()) continue;  // a directory without a module is no module itself
    policy.directory_kept(block);
    built[node] = std::move(block);
  }
  adopt_children(top, nodes[0]);
  return top;
}

}  // namespace velkor::scanner
