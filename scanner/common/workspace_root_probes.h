#pragma once
// Whether a directory is the root of a multi-package workspace of a
// language. The nested-workspace scan wraps such a directory's packages in
// one workspace group. Every failure (missing or unreadable manifest, a
// document that does not parse, a directory that cannot be listed) reads as
// false.

#include <filesystem>
#include <vector>

namespace velkor::scanner {

// Cargo.toml parses as TOML and its top-level table has the key "workspace".
bool is_rust_workspace_root(const std::filesystem::path& dir);
// pnpm-workspace.yaml exists, or package.json parses as a JSON object with the
// key "workspaces" (whatever its value, null included).
bool is_javascript_workspace_root(const std::filesystem::path& dir);
// go.work exists.
bool is_go_workspace_root(const std::filesystem::path& dir);
// The directory holds a solution file (*.sln or *.slnx, case-sensitive).
bool is_csharp_workspace_root(const std::filesystem::path& dir);

// The solution files of `dir`, in name order; unreadable entries skipped.
std::vector<std::filesystem::path> list_solution_files(const std::filesystem::path& dir);

}  // namespace velkor::scanner
