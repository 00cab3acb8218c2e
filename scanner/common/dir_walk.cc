#include "scanner/common/dir_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "files/workspace_file.h"
#include "scanner/common/package_finder.h"
#include "scanner/common/parallel.h"
#include "scanner/common/path_components.h"
#include "scanner/common/skip_rules.h"
#include "scanner/common/sort_orders.h"
#include "scanner/common/source_snapshots.h"

namespace velkor::scanner {

namespace fs = std::filesystem;

std::string WalkError::message() const { return path.string() + ": " + std::strerror(error.value()); }

DirectoryWalker::DirectoryWalker(fs::path root, std::optional<std::size_t> max_depth, WalkFilter filter)
    : max_depth_(max_depth), filter_(std::move(filter)), root_(std::move(root)) {}

// One directory's items at `depth`: its entries sorted by name. A directory
// that cannot be opened, or an entry whose type cannot be read, becomes a
// walk error.
static std::vector<WalkItem> list_walk_items(const fs::path& dir, std::size_t depth) {
  std::vector<WalkItem> items;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    items.push_back(WalkError{dir, ec});
    return items;
  }
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // The type the listing gave; a system call only where it gave none.
    std::error_code type_ec;
    const bool is_symlink = it->is_symlink(type_ec);
    const bool is_dir = !type_ec && !is_symlink && it->is_directory(type_ec);
    if (type_ec) {
      items.push_back(WalkError{it->path(), type_ec});
      continue;
    }
    WalkEntry entry;
    entry.path = it->path();
    entry.depth = depth;
    entry.is_symlink = is_symlink;
    entry.is_dir = is_dir;
    items.push_back(std::move(entry));
  }
  if (ec) items.push_back(WalkError{dir, ec});
  std::stable_sort(items.begin(), items.end(), [](const WalkItem& a, const WalkItem& b) {
    const fs::path& pa = std::holds_alternative<WalkEntry>(a) ? std::get<WalkEntry>(a).path : std::get<WalkError>(a).path;
    const fs::path& pb = std::holds_alternative<WalkEntry>(b) ? std::get<WalkEntry>(b).path : std::get<WalkError>(b).path;
    return pa.filename().native() < pb.filename().native();
  });
  return items;
}

// Each entry is reported before its contents.
void DirectoryWalker::open_directory(const fs::path& dir, std::size_t depth) {
  std::vector<WalkItem> items = list_walk_items(dir, depth);
  // The queue is consumed from its back.
  queue_.insert(queue_.end(), std::make_move_iterator(items.rbegin()), std::make_move_iterator(items.rend()));
}

// walk_items and its variants: the filter runs on the pool beside each
// listing when `filter_on_pool`, else on the calling thread. With `wanted`,
// only the kept entries it selects are reported (walk errors are not), and
// the rest are dropped beside their listing; kept directories are descended
// all the same.
static std::vector<WalkItem> walk_items_by_depth(const fs::path& root, std::optional<std::size_t> max_depth,
                                                 const WalkFilter& filter, bool filter_on_pool,
                                                 const WalkFilter* wanted) {
  std::vector<WalkItem> out;
  std::error_code ec;
  // The root itself is resolved when it is a link.
  fs::file_status status = fs::status(root, ec);
  if (ec) {
    if (wanted == nullptr) out.push_back(WalkError{root, ec});
    return out;
  }
  WalkEntry top{root, 0, fs::is_directory(status), false};
  if (filter && !filter(top)) return out;
  const bool open_top = top.is_dir && (!max_depth || *max_depth > 0);
  if (wanted == nullptr || (*wanted)(top)) out.push_back(std::move(top));
  if (!open_top) return out;

  // The directories are read a depth at a time, those of one depth side by
  // side, each kept entry's directory index noted; then the listings are
  // laid out depth first, as the walker reports them.
  constexpr std::size_t kNotOpened = static_cast<std::size_t>(-1);
  struct Listed {
    std::vector<WalkItem> items;
    std::vector<bool> reported;
    std::vector<std::size_t> opened;  // per item: the listing of its directory, or kNotOpened
  };
  struct Pending {
    fs::path dir;
    std::size_t depth = 0;
  };
  // Which items the walk reports: the kept entries, and errors; with
  // `wanted`, the kept entries it selects. Items neither reported nor
  // directories to descend are dropped here.
  auto keep_items = [&filter, wanted](Listed& listed) {
    std::vector<WalkItem> items = std::move(listed.items);
    listed.items.clear();
    listed.reported.clear();
    for (WalkItem& item : items) {
      const WalkEntry* entry = std::get_if<WalkEntry>(&item);
      if (wanted == nullptr) {
        // Errors stay: they are reported.
        if (entry != nullptr && filter && !filter(*entry)) continue;
        listed.reported.push_back(true);
      } else {
        if (entry == nullptr) continue;
        // What is neither wanted nor a directory goes whatever the filter says.
        const bool selected = (*wanted)(*entry);
        if ((!selected && !entry->is_dir) || (filter && !filter(*entry))) continue;
        listed.reported.push_back(selected);
      }
      listed.items.push_back(std::move(item));
    }
  };
  std::vector<Listed> listings;
  std::vector<Pending> level = {Pending{root, 1}};
  while (!level.empty()) {
    std::vector<Listed> read = map_entries_in_parallel(
        level, 0, [&](int, const Pending& pending) -> std::optional<Listed> {
          Listed listed;
          listed.items = list_walk_items(pending.dir, pending.depth);
          if (filter_on_pool) keep_items(listed);
          return listed;
        });
    // The listings of the next depth follow those of this one.
    const std::size_t level_end = listings.size() + read.size();
    std::vector<Pending> next;
    for (Listed& listed : read) {
      if (!filter_on_pool) keep_items(listed);
      listed.opened.assign(listed.items.size(), kNotOpened);
      for (std::size_t i = 0; i < listed.items.size(); ++i) {
        const WalkEntry* entry = std::get_if<WalkEntry>(&listed.items[i]);
        if (entry != nullptr && entry->is_dir && (!max_depth || entry->depth < *max_depth)) {
          listed.opened[i] = level_end + next.size();
          next.push_back(Pending{entry->path, entry->depth + 1});
        }
      }
      listings.push_back(std::move(listed));
    }
    level = std::move(next);
  }

  struct Frame {
    std::size_t listing;
    std::size_t next = 0;
  };
  std::vector<Frame> stack = {Frame{0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    Listed& listed = listings[frame.listing];
    if (frame.next == listed.items.size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t i = frame.next++;
    if (listed.reported[i]) out.push_back(std::move(listed.items[i]));
    // `frame` is not used past this point: the push may move it.
    if (listed.opened[i] != kNotOpened) stack.push_back(Frame{listed.opened[i]});
  }
  return out;
}

std::vector<WalkItem> walk_items(const fs::path& root, std::optional<std::size_t> max_depth, const WalkFilter& filter) {
  return walk_items_by_depth(root, max_depth, filter, false, nullptr);
}

std::vector<WalkItem> walk_items_filtered_on_pool(const fs::path& root, std::optional<std::size_t> max_depth,
                                                  const WalkFilter& filter) {
  return walk_items_by_depth(root, max_depth, filter, true, nullptr);
}

std::vector<WalkEntry> walk_entries_selected_on_pool(const fs::path& root, std::optional<std::size_t> max_depth,
                                                     const WalkFilter& filter, const WalkFilter& wanted) {
  std::vector<WalkEntry> entries;
  for (WalkItem& item : walk_items_by_depth(root, max_depth, filter, true, &wanted)) {
    entries.push_back(std::move(std::get<WalkEntry>(item)));
  }
  return entries;
}

std::optional<WalkItem> DirectoryWalker::next() {
  if (!started_) {
    started_ = true;
    std::error_code ec;
    // The root itself is resolved when it is a link.
    fs::file_status status = fs::status(root_, ec);
    if (ec) return WalkItem(WalkError{root_, ec});
    WalkEntry entry{root_, 0, fs::is_directory(status), false};
    if (!filter_ || filter_(entry)) {
      if (entry.is_dir && (!max_depth_ || *max_depth_ > 0)) open_directory(root_, 1);
      return WalkItem(std::move(entry));
    }
    return std::nullopt;
  }
  while (!queue_.empty()) {
    WalkItem item = std::move(queue_.back());
    queue_.pop_back();
    if (std::holds_alternative<WalkError>(item)) return item;
    WalkEntry& entry = std::get<WalkEntry>(item);
    if (filter_ && !filter_(entry)) continue;  // a dropped directory is never read
    if (entry.is_dir && (!max_depth_ || entry.depth < *max_depth_)) open_directory(entry.path, entry.depth + 1);
    return item;
  }
  return std::nullopt;
}

WalkFilter walk_entries_not_ignored(fs::path root) {
  return [root = std::move(root)](const WalkEntry& entry) { return !is_ignored_path(entry.path, root, std::nullopt); };
}

WalkFilter walk_entries_not_ignored_opts(fs::path root, const ScanOptions* options) {
  std::optional<std::vector<std::string>> ignore;
  if (options && options->ignore_paths) ignore = options->ignore_paths;
  return [root = std::move(root), ignore = std::move(ignore)](const WalkEntry& entry) {
    return !is_ignored_path(entry.path, root, ignore);
  };
}

WalkFilter walk_entries_unskipped_dirs() {
  return [](const WalkEntry& entry) {
    if (entry.depth == 0 || !entry.is_dir) return true;
    std::string name = entry.file_name().native();
    return !is_valid_utf8(name) || !is_skipped_dir_name(name);
  };
}

WalkFilter walk_entries_outside_node_modules() {
  return [](const WalkEntry& entry) { return entry.file_name().native() != "node_modules"; };
}

fs::path entry_path(const fs::path& dir, std::string_view name) {
  const std::string& base = dir.native();
  std::string text;
  text.reserve(base.size() + 1 + name.size());
  text += base;
  if (!base.empty() && base.back() != '/') text += '/';
  text += name;
  return fs::path(std::move(text));
}

std::string_view file_extension(std::string_view file_name) {
  if (file_name == "..") return {};
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return file_name.substr(dot + 1);
}

bool is_directory_followed(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_regular_file_followed(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool entry_exists(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(dir / name, ec);
  return !ec && fs::exists(status);
}

// Every readable entry of `dir`, unsorted; false when it cannot be opened.
static bool read_entries(const fs::path& dir, std::vector<DirectoryEntry>& out, std::error_code& ec) {
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;  // the rest of the listing is unreadable
    out.push_back(DirectoryEntry{it->path()});
  }
  ec.clear();
  return true;
}

std::vector<fs::path> list_subdirectories_unsorted(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // The listing's own type answers for plain entries; links are followed.
    std::error_code type_ec;
    if (it->is_directory(type_ec)) out.push_back(it->path());
  }
  return out;
}

std::vector<fs::path> list_subdirectories(const fs::path& dir) {
  std::vector<fs::path> out = list_subdirectories_unsorted(dir);
  sort_paths(out);
  return out;
}

Result<std::vector<DirectoryEntry>> list_entries_not_ignored(const fs::path& dir, const fs::path& root,
                                                            const ScanOptions& options) {
  Result<std::vector<DirectoryEntry>> listed = list_dir_entries(dir);
  if (!listed.ok()) return listed;
  std::erase_if(listed.value(), [&](const DirectoryEntry& entry) {
    return is_ignored_path(entry.path, root, options.ignore_paths);
  });
  return listed;
}

Result<std::vector<DirectoryEntry>> list_dir_entries(const fs::path& dir) {
  std::vector<DirectoryEntry> entries;
  std::error_code ec;
  if (!read_entries(dir, entries, ec)) return Err(WalkError{dir, ec}.message());
  sort_dir_entries_by_path(entries);
  return entries;
}

bool dir_has_file_with_any_extension(const fs::path& dir, std::initializer_list<std::string_view> extensions) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;  // the rest of the listing is unreadable
    // The name is held here: file_extension() answers a view into it.
    const fs::path name = it->path().filename();
    const std::string_view extension = file_extension(name.native());
    for (std::string_view wanted : extensions) {
      if (extension == wanted) return true;
    }
  }
  return false;
}

bool dir_has_file_with_extension(const fs::path& dir, std::string_view extension) {
  return dir_has_file_with_any_extension(dir, {extension});
}

namespace {

// A listing as kept: per entry its inode number, its type and its name,
// the name ending in '\0'. False for a name too long to be handed out again
// in a dirent of our own; such a listing is not kept.
bool append_kept_entry(std::string& kept, const dirent& entry) {
  const std::size_t length = std::strlen(entry.d_name);
  if (length >= sizeof entry.d_name) return false;
  const std::uint64_t inode = entry.d_ino;
  kept.append(reinterpret_cast<const char*>(&inode), sizeof inode);
  kept.push_back(static_cast<char>(entry.d_type));
  kept.append(entry.d_name, length);
  kept.push_back('\0');
  return true;
}

void visit_kept_entries(const std::string& kept, int dir_fd,
                        const std::function<void(const dirent& entry, int dir_fd)>& visit) {
  dirent entry{};
  std::size_t at = 0;
  while (at < kept.size()) {
    std::uint64_t inode = 0;
    std::memcpy(&inode, kept.data() + at, sizeof inode);
    entry.d_ino = static_cast<ino_t>(inode);
    entry.d_type = static_cast<unsigned char>(kept[at + sizeof inode]);
    const char* name = kept.data() + at + sizeof inode + 1;
    const std::size_t length = std::strlen(name);
    std::memcpy(entry.d_name, name, length + 1);
    at += sizeof inode + 1 + length + 1;
    visit(entry, dir_fd);
  }
}

// Reads the open directory `fd` (closing it), visiting every entry but "."
// and "..", and keeps the listing when it was read whole and `version` is
// the directory's as it was opened.
void read_and_keep_listing(const fs::path& dir, int fd, const std::optional<files::FileVersion>& version,
                           std::int64_t began, DirRead& read,
                           const std::function<void(const dirent& entry, int dir_fd)>& visit) {
  DIR* handle = ::fdopendir(fd);
  if (handle == nullptr) {
    read.opened = false;
    read.error = std::error_code(errno, std::generic_category());
    ::close(fd);
    return;
  }
  std::string kept;
  bool keepable = version.has_value();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle);
    if (entry == nullptr) {
      if (errno != 0) read.error = std::error_code(errno, std::generic_category());
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (keepable) keepable = append_kept_entry(kept, *entry);
    visit(*entry, fd);
  }
  ::closedir(handle);
  if (keepable && !read.error) {
    listing_snapshots().keep("", dir.native(), *version, began, std::make_shared<const std::string>(std::move(kept)));
  }
}

int open_directory(const fs::path& dir, DirRead& read) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    read.error = std::error_code(errno, std::generic_category());
  } else {
    read.opened = true;
  }
  return fd;
}

}  // namespace

DirRead for_each_dir_entry(const fs::path& dir, const std::function<void(const dirent& entry, int dir_fd)>& visit) {
  DirRead read;
  const std::int64_t began = listing_snapshots().now();
  const int fd = open_directory(dir, read);
  if (fd < 0) return read;
  const std::optional<files::FileVersion> version = files::current_file_version_of(fd);
  if (version) {
    if (std::optional<SourceSnapshots::Found> found = listing_snapshots().find("", dir.native(), *version)) {
      visit_kept_entries(*found->bytes, fd, visit);
      ::close(fd);
      return read;
    }
  }
  read_and_keep_listing(dir, fd, version, began, read, visit);
  return read;
}

DirRead for_each_listed_entry(const fs::path& dir, const std::function<void(const dirent& entry)>& visit) {
  DirRead read;
  const std::int64_t began = listing_snapshots().now();
  // A kept listing needs no descriptor at all: the directory's version is
  // looked up by its path.
  if (std::optional<files::FileVersion> version = files::current_file_version(dir)) {
    if (std::optional<SourceSnapshots::Found> found = listing_snapshots().find("", dir.native(), *version)) {
      read.opened = true;
      visit_kept_entries(*found->bytes, -1, [&visit](const dirent& entry, int) { visit(entry); });
      return read;
    }
  }
  const int fd = open_directory(dir, read);
  if (fd < 0) return read;
  read_and_keep_listing(dir, fd, files::current_file_version_of(fd), began, read,
                        [&visit](const dirent& entry, int) { visit(entry); });
  return read;
}

}  // namespace velkor::scanner
