#pragma once
// Turning the platform paths the scanners hold into the texts the workspace
// tree keeps. '/' and '\' both separate, on every system (see
// path_components.h for the component rules).

#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"

namespace re2 {
class RE2;
}

namespace velkor::scanner {

// Rewrites the path of `block`, of every reference location in it and of its
// whole subtree that lies under `root` as the rest after the root, with '/'
// between names; a path equal to the root becomes "", any other path stays.
//   root "C:\ws": "C:\ws\pkg\src\lib.rs" -> "pkg/src/lib.rs", "D:\x.rs" stays
void strip_path_prefix_in_block(BuildingBlock& block, std::string_view root);

// The text of capture group 1 of every non-overlapping match, in match
// order, each '\' written as '/'; matches where group 1 took no part add
// nothing.
std::vector<std::string> collect_capture_paths(const re2::RE2& pattern, std::string_view text);

// The component texts of a path: the prefix as written, "/" for the root,
// "." and "..", the names. Components that are not valid UTF-8 are left out.
//   "a\b/./c" -> ["a", "b", "c"];  "\x" -> ["/", "x"]
std::vector<std::string_view> path_component_texts(std::string_view path);

// The same texts, every component kept, invalid UTF-8 replaced by U+FFFD.
std::vector<std::string> path_component_strings(std::string_view path);

// Only the names: prefix, root, "." and ".." are left out.
//   "C:\ws\..\lib" -> ["ws", "lib"];  "C:\" -> []
std::vector<std::string> path_name_strings(std::string_view path);

}  // namespace velkor::scanner
