#pragma once
// Directory walks and one-level listings of the scanners.
//
// A walk never follows directory links: an entry is a directory only when it
// is one and not a link, so a link to a directory is reported but never
// descended, and a loop such as `up -> ..` costs nothing. The walk keeps an
// explicit stack; its depth is bounded by the tree, never by recursion.
//
// Walk order: the root first (depth 0), a directory before its contents,
// depth first; the entries of one directory come sorted by name, so no
// result depends on the file system's listing order.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "model/result.h"

struct dirent;

namespace velkor::scanner {

struct ScanOptions;

// How a read of one directory's entries ended.
struct DirRead {
  bool opened = false;    // false: nothing was visited
  std::error_code error;  // why it could not be opened, or why reading stopped early
};

// Calls `visit(entry, dir_fd)` for every entry of `dir` but "." and "..", in
// the order the file system gives them; `dir_fd` is the open directory, for
// look-ups relative to it. Of `entry`, only the name, the type and the inode
// number are set. A directory whose listing was read before and which still
// has the version it had then (source_snapshots.h) is not read again: its
// entries are the ones kept.
DirRead for_each_dir_entry(const std::filesystem::path& dir,
                           const std::function<void(const dirent& entry, int dir_fd)>& visit);
// The same without a descriptor for the visit; a directory whose kept
// listing still holds is then not even opened.
DirRead for_each_listed_entry(const std::filesystem::path& dir, const std::function<void(const dirent& entry)>& visit);

// One entry of a one-level listing: its full path (the listed directory
// joined with the entry's name).
struct DirectoryEntry {
  std::filesystem::path path;

  std::filesystem::path file_name() const { return path.filename(); }
};

// A directory's own name and its full path.
struct NamedDir {
  std::string name;
  std::filesystem::path path;
};

struct WalkEntry {
  std::filesystem::path path;  // the root joined with the names below it
  std::size_t depth = 0;       // the root is 0, its entries 1
  bool is_dir = false;         // a directory and not a link
  bool is_symlink = false;

  std::filesystem::path file_name() const { return path.filename(); }
};

// A directory that cannot be opened or an entry whose type cannot be read.
struct WalkError {
  std::filesystem::path path;
  std::error_code error;

  // "<path>: <the platform's error text>"
  std::string message() const;
};

using WalkItem = std::variant<WalkEntry, WalkError>;

// Keep (true) or drop (false) an entry; a dropped directory is not descended.
using WalkFilter = std::function<bool(const WalkEntry&)>;

// Pull-style walk: call next() until it returns nothing. Walk errors bypass
// the filter and reach the caller; the caller skips them or stops.
class DirectoryWalker {
 public:
  // `max_depth`: entries down to that depth are reported and directories at
  // that depth are never read; nothing means unlimited. A root that is a link
  // is resolved.
  DirectoryWalker(std::filesystem::path root, std::optional<std::size_t> max_depth, WalkFilter filter);

  std::optional<WalkItem> next();

 private:
  void open_directory(const std::filesystem::path& dir, std::size_t depth);

  std::optional<std::size_t> max_depth_;
  WalkFilter filter_;
  // Items still to report, the next one at the back. Opening a directory
  // pushes its entries on top, so its contents come before its siblings.
  std::vector<WalkItem> queue_;
  std::filesystem::path root_;
  bool started_ = false;
};

// The whole walk of a DirectoryWalker at once, the same items in the same
// order, with the directories of one depth read side by side on the scan
// pool. It reads on past a walk error, which a caller that stops there
// ignores. The filter is called on the calling thread only.
std::vector<WalkItem> walk_items(const std::filesystem::path& root, std::optional<std::size_t> max_depth,
                                 const WalkFilter& filter);
// The same, with the filter called on the pool beside each listing: for a
// filter that is safe to call from many threads at once (those below are).
std::vector<WalkItem> walk_items_filtered_on_pool(const std::filesystem::path& root,
                                                  std::optional<std::size_t> max_depth, const WalkFilter& filter);
// Of the entries that walk reports, those `wanted` selects, in walk order,
// without the walk errors. `wanted` runs on the pool too, before the filter,
// which is not asked about entries that are neither wanted nor directories;
// a kept directory is descended whether it is wanted or not, and the entries
// left out are dropped beside their listing.
std::vector<WalkEntry> walk_entries_selected_on_pool(const std::filesystem::path& root,
                                                     std::optional<std::size_t> max_depth, const WalkFilter& filter,
                                                     const WalkFilter& wanted);

// Filters. The root given is the walk's own root.
// Drops entries with a skipped name below `root` (no ignore paths).
WalkFilter walk_entries_not_ignored(std::filesystem::path root);
// Same, with the options' ignore paths when `options` holds them.
WalkFilter walk_entries_not_ignored_opts(std::filesystem::path root, const ScanOptions* options);
// Keeps the root, files, and directories with non-UTF-8 names; drops
// directories with a skipped name.
WalkFilter walk_entries_unskipped_dirs();
// Drops every entry named exactly "node_modules".
WalkFilter walk_entries_outside_node_modules();

// `dir / name` for the name of an entry of `dir` (never empty, never with a
// separator), built as one text and split once rather than copied and then
// extended: the path of every entry a walk keeps is made this way.
std::filesystem::path entry_path(const std::filesystem::path& dir, std::string_view name);

// The last extension of a file name, without its dot; empty when the name
// has none (".env" has none). Byte for byte, case kept.
std::string_view file_extension(std::string_view file_name);

// One-level listings. "Is a directory" follows links; unreadable entries
// are dropped.
// Subdirectories in path order; empty when `dir` cannot be opened.
std::vector<std::filesystem::path> list_subdirectories(const std::filesystem::path& dir);
// The same in listing order, for a test of them all that no order changes.
std::vector<std::filesystem::path> list_subdirectories_unsorted(const std::filesystem::path& dir);
// Entries not ignored by is_ignored_path(entry, root, options' ignore paths),
// in path order; the failure to open `dir` is returned as its message.
Result<std::vector<DirectoryEntry>> list_entries_not_ignored(const std::filesystem::path& dir,
                                                            const std::filesystem::path& root,
                                                            const ScanOptions& options);
// Every readable entry, in path order; the failure to open `dir` is returned.
Result<std::vector<DirectoryEntry>> list_dir_entries(const std::filesystem::path& dir);
// Whether an entry of `dir` has exactly `extension` ("sln", not ".sln").
bool dir_has_file_with_extension(const std::filesystem::path& dir, std::string_view extension);
// Whether an entry of `dir` has one of the extensions, found in one listing.
bool dir_has_file_with_any_extension(const std::filesystem::path& dir,
                                     std::initializer_list<std::string_view> extensions);

// Link-following file tests; unreadable metadata answers false.
bool is_directory_followed(const std::filesystem::path& path);
bool is_regular_file_followed(const std::filesystem::path& path);
// Whether an entry of that name exists in `dir` (file, directory or link).
bool entry_exists(const std::filesystem::path& dir, std::string_view name);

}  // namespace velkor::scanner
