/*
 * Turns a workspace diff into a Markdown report. Edge keys of the form "from=>to" are split into
 * records and kept when the target lies in a workspace package. The records are folded into two
 * sets of package pairs, before and after; the differences of the sets give the package lines, and
 * the pairs found in both admit the module lines. Component lines come from the block statuses
 * alone. The three lists are built before any section is rendered, so that a report without lines
 * can be replaced by a single sentence.
 */
#include "core/comparison/structural_changes.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "model/block_lookup.h"
#include "model/escaping.h"

namespace velkor::comparison {

namespace {

// Applies to each section by itself, not to the report as a whole.
constexpr std::size_t kMaxSectionLines = 25;

using PackagePair = std::pair<std::string, std::string>;

// The first two "::" segments of a path; a path of one or two stays whole.
std::string first_two_segments(std::string_view path) {
  const std::size_t first = path.find("::");
  if (first == std::string_view::npos) return std::string(path);
  // Without a second separator this is npos and substr runs to the end, so "a::x" stays whole
  // while "a::x::inner" becomes "a::x".
  const std::size_t second = path.find("::", first + 2);
  return std::string(path.substr(0, second));
}

// Whether an ancestor key of `key` (cut before any of its "::") has the
// same status.
bool ancestor_has_status(const std::map<std::string, DiffStatus>& statuses, std::string_view key, DiffStatus status) {
  // For "a::b::c" the cuts are "a" and then "a::b"; the key itself is not looked up, so a block
  // cannot hide itself. A cut without an entry in the map is passed over.
  for (std::size_t at = key.find("::"); at != std::string_view::npos; at = key.find("::", at + 2)) {
    auto found = statuses.find(std::string(key.substr(0, at)));
    if (found != statuses.end() && found->second == status) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> format_diff_entries(const std::vector<ChangedEdge>& edges) {
  std::vector<std::string> lines;
  lines.reserve(edges.size());
  for (const ChangedEdge& edge : edges) {
    lines.push_back(edge.from + " → " + edge.to + " (" + std::string(diff_status_word(edge.status)) + ")");
  }
  return lines;
}

std::vector<std::string> format_diff_paths(const std::vector<ChangedComponent>& components) {
  std::vector<std::string> lines;
  lines.reserve(components.size());
  for (const ChangedComponent& component : components) {
    lines.push_back(std::string(component.name) + " (" + std::string(diff_status_word(component.status)) + ")");
  }
  return lines;
}

void render_change_section(std::string& out, std::string_view title, std::optional<std::string_view> note,
                           const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  out += "\n## ";
  out += title;
  out += '\n';
  if (note) {
    out += *note;
    out += '\n';
  }
  for (std::size_t i = 0; i < lines.size() && i < kMaxSectionLines; ++i) {
    out += "- ";
    out += escape_control_characters(lines[i]);  // the names of the workspace, kept to their line
    out += '\n';
  }
  if (lines.size() > kMaxSectionLines) {
    out += "- … and " + std::to_string(lines.size() - kMaxSectionLines) + " more\n";
  }
}

std::string render_structural_changes(const WorkspaceDiff& diff, std::string_view before_label,
                                      std::string_view after_label) {
  // The merged tree holds packages of both snapshots, so an edge to a package that was removed
  // still counts as internal and gets its line.
  std::set<std::string, std::less<>> packages;
  for (const BuildingBlock& block : diff.blocks) {
    std::vector<const BuildingBlock*> found;
    collect_module_blocks(block, found);
    for (const BuildingBlock* package : found) packages.insert(package->name);
  }

  // Edge records that end in a workspace package.
  std::vector<ChangedEdge> records;
  for (const auto& [key, status] : diff.edge_status) {
    const std::size_t arrow = key.find("=>");
    if (arrow == std::string::npos) continue;
    const std::string_view view(key);
    ChangedEdge record{std::string(view.substr(0, arrow)), std::string(view.substr(arrow + 2)), status};
    if (packages.count(first_segment(record.to)) == 0) continue;
    records.push_back(std::move(record));
  }

  // Many module edges can stand behind one package pair. A pair counts as new only if no edge had
  // it before, and as removed only if no edge has it now; an edge in both snapshots puts its pair
  // in both sets.
  std::set<PackagePair> before_pairs;
  std::set<PackagePair> after_pairs;
  for (const ChangedEdge& record : records) {
    PackagePair pair{std::string(first_segment(record.from)), std::string(first_segment(record.to))};
    if (pair.first == pair.second) continue;
    if (record.status != DiffStatus::New) before_pairs.insert(pair);
    // The pair is copied into the first set and moved into the second, so these two inserts cannot
    // change places.
    if (record.status != DiffStatus::Removed) after_pairs.insert(std::move(pair));
  }

  // Both sets are ordered, so listing the new pairs first and the removed ones after them gives
  // the sorted list without a sort.
  std::vector<std::string> package_lines;
  for (const PackagePair& pair : after_pairs) {
    if (before_pairs.count(pair) == 0) package_lines.push_back(pair.first + " → " + pair.second + " (new)");
  }
  for (const PackagePair& pair : before_pairs) {
    if (after_pairs.count(pair) == 0) package_lines.push_back(pair.first + " → " + pair.second + " (removed)");
  }

  // Module-level changes inside package dependencies on both sides; the
  // ordered set sorts by status, then from, then to, and merges repeats.
  std::set<std::tuple<DiffStatus, std::string, std::string>> module_records;
  for (const ChangedEdge& record : records) {
    if (record.status == DiffStatus::InBoth) continue;
    PackagePair pair{std::string(first_segment(record.from)), std::string(first_segment(record.to))};
    if (pair.first == pair.second) continue;
    // Without this test a package dependency that is new or gone would be reported a second time
    // through the module edges behind it.
    if (before_pairs.count(pair) == 0 || after_pairs.count(pair) == 0) continue;
    // Cutting can make different edges equal: a::x::inner → b::y::z and a::x::other → b::y::w both
    // become a::x → b::y and give one line. The status is part of the entry, so a new and a
    // removed edge with the same cut ends remain two lines.
    module_records.emplace(record.status, first_two_segments(record.from), first_two_segments(record.to));
  }
  std::vector<ChangedEdge> module_edges;
  module_edges.reserve(module_records.size());
  for (const auto& [status, from, to] : module_records) module_edges.push_back(ChangedEdge{from, to, status});
  const std::vector<std::string> module_lines = format_diff_entries(module_edges);

  std::vector<ChangedComponent> components;
  for (const auto& [key, status] : diff.block_status) {
    // A new package hides the new blocks below it, which would only repeat its line. An ancestor
    // with another status hides nothing, so a removed module in a surviving package is listed.
    if (status == DiffStatus::InBoth || ancestor_has_status(diff.block_status, key, status)) continue;
    // The name is a view of the map's own key, so the components must not outlive the diff.
    components.push_back(ChangedComponent{status, key});
  }
  // By status, then key; the map already gave the keys in order.
  std::stable_sort(components.begin(), components.end(),
                   [](const ChangedComponent& a, const ChangedComponent& b) { return a.status < b.status; });
  const std::vector<std::string> component_lines = format_diff_paths(components);

  std::string header = escape_control_characters(before_label) + " → " + escape_control_characters(after_label);
  if (package_lines.empty() && module_lines.empty() && component_lines.empty()) {
    return "No structural changes: " + header + ".\n";
  }
  std::string out = "# Structural changes: " + header + "\n";
  render_change_section(out, "Dependencies between packages", std::nullopt, package_lines);
  render_change_section(out, "Dependencies between modules", "Inside package dependencies that already existed.",
                        module_lines);
  render_change_section(out, "Components", std::nullopt, component_lines);
  return out;
}

}  // namespace velkor::comparison
