#include "scanner/common/module_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/dir_identity.h"
#include "scanner/common/dir_walk.h"
#include "scanner/common/parallel.h"
#include "scanner/common/workspace_files.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::module_tree";

struct ListedEntry {
  fs::path path;  // the directory's path and the entry's name
  bool is_dir = false;
  DirIdentity identity;  // directories only
  std::optional<files::FileVersion> version;  // files, when the policy reads them
};

// A kept file and, when it was looked up, its version.
struct WalkedFile {
  fs::path path;
  std::optional<files::FileVersion> version;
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

// One entry's type as the listing gives it, looked up only where the
// listing cannot tell (a link, or a file system that gives no types); links
// are followed. Nothing for a broken link or metadata we may not read.
struct EntryType {
  bool regular = false;
  bool directory = false;
  bool link = false;
  DirIdentity identity;  // directories only
};

std::optional<EntryType> entry_type(int dir_fd, const dirent& entry) {
  EntryType type;
  type.link = entry.d_type == DT_LNK;
  if (entry.d_type == DT_REG) {
    type.regular = true;
    return type;
  }
  if (entry.d_type != DT_DIR && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return type;
  struct stat info {};
  if (entry.d_type == DT_UNKNOWN) {
    if (::fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    type.link = S_ISLNK(info.st_mode);
  }
  if ((entry.d_type != DT_UNKNOWN || type.link) && ::fstatat(dir_fd, entry.d_name, &info, 0) != 0) {
    return std::nullopt;
  }
  type.regular = S_ISREG(info.st_mode);
  type.directory = S_ISDIR(info.st_mode);
  type.identity = DirIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return type;
}

// The kept entries of one directory, by name. Only a link needs the root
// check: a plain entry of a directory inside the root lies inside too.
Listing list_directory(const fs::path& dir, const WalkContext& context) {
  Listing listing;
  // Reading that stops early keeps what was read.
  const DirRead read = for_each_dir_entry(dir, [&](const dirent& entry, int dir_fd) {
    const std::string_view name = entry.d_name;
    std::optional<EntryType> type = entry_type(dir_fd, entry);
    if (!type) return;  // a broken link, or metadata we may not read
    fs::path path = entry_path(dir, name);
    if (type->regular) {
      if (!context.policy.keep_file(path)) return;
      if (type->link && !files::resolves_inside(path, context.root)) {
        log::warn(kLogTarget, "Skipped " + lossy_utf8(path.native()) + ": a link that leads outside the workspace");
        return;
      }
      std::optional<files::FileVersion> version;
      if (context.policy.reads_files()) version = files::current_file_version_at(dir_fd, entry.d_name);
      listing.entries.push_back(ListedEntry{std::move(path), false, {}, version});
    } else if (!type->directory) {
      // A source name on a device, FIFO or socket (often a link to one) is
      // never opened.
      if (context.policy.keep_file(path)) {
        log::warn(kLogTarget, "Skipped " + lossy_utf8(path.native()) + ": not a regular file");
      }
    } else {
      if (!context.policy.keep_directory(path)) return;
      if (type->link && !files::resolves_inside(path, context.root)) return;
      listing.entries.push_back(ListedEntry{std::move(path), true, type->identity, {}});
    }
  });
  if (!read.opened) {
    listing.error = lossy_utf8(dir.native()) + ": " + read.error.message();
    return listing;
  }
  listing.opened = true;
  // The paths share the directory's text, so they sort as the names do.
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) { return a.path.native() < b.path.native(); });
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
  std::vector<WalkedFile> files;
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
          files.push_back(WalkedFile{std::move(entry.path), entry.version});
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
      files, policy, [](const ModuleTreePolicy& p, const WalkedFile& file) -> std::optional<FileOutcome> {
        if (!file.version) return FileOutcome{p.scan_file(file.path)};
        const KnownFileVersion known(file.path, *file.version);
        return FileOutcome{p.scan_file(file.path)};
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
