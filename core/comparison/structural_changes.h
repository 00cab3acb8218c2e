#pragma once
// The Markdown report of what a change did to a workspace's structure.
//
//   # Structural changes: main → feature
//
//   ## Dependencies between packages
//   - web → auth (new)
//
//   ## Dependencies between modules
//   Inside package dependencies that already existed.
//   - web::api → core::db (new)
//
//   ## Components
//   - auth (new)
//
// Package lines name package dependencies that appeared or disappeared;
// module lines the module-level changes inside a package dependency that
// existed before and still exists (both ends cut to two segments); component
// lines the packages and modules added or removed, each under its highest
// changed ancestor only. Edges to anything outside the workspace's packages
// and edges inside one package are left out. Every list is sorted: "new"
// before "removed", then by text. A change without any of these lines gives
// the one line "No structural changes: main → feature.".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comparison/workspace_diff.h"

namespace velkor::comparison {

// One dependency between two module paths that appeared or disappeared.
struct ChangedEdge {
  std::string from;
  std::string to;
  DiffStatus status = DiffStatus::New;

  auto operator<=>(const ChangedEdge&) const = default;
};

// A block that appeared or disappeared, named by its key.
struct ChangedComponent {
  DiffStatus status = DiffStatus::New;
  std::string_view name;
};

// The labels name the two snapshots and are printed as given.
std::string render_structural_changes(const WorkspaceDiff& diff, std::string_view before_label,
                                      std::string_view after_label);

// Appends "\n## {title}\n", the note and its line feed when there is one, and
// the first 25 lines as "- {line}"; more lines end with "- … and {n} more".
// An empty list appends nothing.
void render_change_section(std::string& out, std::string_view title, std::optional<std::string_view> note,
                           const std::vector<std::string>& lines);

// "{from} → {to} ({new|removed})", one per edge, in order.
std::vector<std::string> format_diff_entries(const std::vector<ChangedEdge>& edges);
// "{name} ({new|removed})", one per component, in order.
std::vector<std::string> format_diff_paths(const std::vector<ChangedComponent>& components);

}  // namespace velkor::comparison
