#pragma once
// Which directories and paths the scanners leave out.
//
// Two predicates decide every walk: is_skipped_dir_name, the fixed list of
// names that are never scanned (hidden directories, build output, dependency
// caches), and is_ignored_path, which adds the workspace's own ignore paths.
// Skipped names are tested only on the components below the root, so a
// workspace stored under /home/me/build/ws scans like any other.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::scanner {

// True for hidden names (".git", "...", but not "." or "..") and, after
// Unicode lower-casing, for obj, tmp, dist, venv, temp, build, target,
// vendor, coverage, __pycache__ and node_modules. The empty name is kept.
bool is_skipped_dir_name(std::string_view name);

// True when a component of `path` below `root` is a skipped name, or when one
// of `ignore_paths` occurs as a consecutive run of the components of the
// whole path. A root that is not a prefix of the path (or the empty root)
// leaves the path whole for the skipped-name test.
//   is_ignored_path("/ws/apps/legacy/x.ts", "/ws", {"apps/legacy"})  -> true
//   is_ignored_path("/ws/apps/legacy2/z.ts", "/ws", {"apps/legacy"}) -> false
bool is_ignored_path(const std::filesystem::path& path, const std::filesystem::path& root,
                     const std::optional<std::vector<std::string>>& ignore_paths);

// True when one of `ignore_paths` names `path`, counting only what lies below
// `root`: a workspace kept under ~/work/ws is not emptied by an ignore path
// "work", and a checkout under the temporary folder scans like the working
// tree. An absolute ignore path names its place outright and is matched
// against the whole path. A path outside `root` is matched whole.
//   matches_ignore_path_below_root("/work/ws/gen/a", "/work/ws", {"work"}) -> false
//   matches_ignore_path_below_root("/work/ws/gen/a", "/work/ws", {"gen"})  -> true
//   matches_ignore_path_below_root("/ws/legacy/svc", "/ws", {"/ws/legacy"}) -> true
bool matches_ignore_path_below_root(const std::filesystem::path& path, const std::filesystem::path& root,
                                    const std::optional<std::vector<std::string>>& ignore_paths);

}  // namespace velkor::scanner
