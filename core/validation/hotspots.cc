/*
 * Ranks the modules of a workspace by distinct imports and distinct importers, ranks leaf blocks
 * by lines, and renders the lists that are not empty. The import edges come from the evidence
 * collection, the line counts from a separate walk over each package. The three lists go through
 * the same filter, sort and cut. Names are shortened before that step, because the sort breaks
 * ties by the name that is shown.
 */
#include "core/validation/hotspots.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "model/block_lookup.h"
#include "core/validation/evidence.h"

namespace velkor::validation {

// A block without children is itself the leaf and is reported under `path`. A block with children
// is not reported even if it has a line count, and a leaf without a count is skipped.
void collect_leaf_line_counts(const BuildingBlock& block, const std::vector<std::string>& path,
                              std::vector<HotspotEntry>& out) {
  // Depth first in child order with an explicit stack: the tree is as deep
  // as the workspace's folders.
  struct Frame {
    const BuildingBlock* block;
    std::string path;
  };
  std::string start;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) start += "::";
    start += path[i];
  }
  std::vector<Frame> stack{{&block, std::move(start)}};
  while (!stack.empty()) {
    // The frame is moved out before the pop because pushing the children reuses its slot on the
    // stack.
    Frame frame = std::move(stack.back());
    stack.pop_back();
    const BuildingBlock& current = *frame.block;
    if (current.children.empty()) {
      if (current.lines_of_code) out.push_back(HotspotEntry{std::move(frame.path), *current.lines_of_code});
      continue;
    }
    // The last child is pushed first, so the first child is popped first and the output follows
    // child order.
    for (auto child = current.children.rbegin(); child != current.children.rend(); ++child) {
      stack.push_back(Frame{&*child, frame.path + "::" + child->name});
    }
  }
}

// Zeros go before the cut so that they cannot use up places: counts 5, 0, 2, 7 with limit 2 give
// 7, 5.
std::vector<HotspotEntry> top_entries(std::vector<HotspotEntry> entries, std::size_t limit) {
  std::erase_if(entries, [](const HotspotEntry& entry) { return entry.count == 0; });
  std::stable_sort(entries.begin(), entries.end(), count_order_less);
  if (entries.size() > limit) entries.resize(limit);
  return entries;
}

static std::vector<HotspotEntry> distinct_counts(const std::map<std::string, std::set<std::string>>& neighbours) {
  std::vector<HotspotEntry> entries;
  entries.reserve(neighbours.size());
  for (const auto& [name, set] : neighbours) entries.push_back(HotspotEntry{name, set.size()});
  return entries;
}

Hotspots collect_hotspots(const std::vector<BuildingBlock>& blocks, std::size_t limit) {
  const std::vector<const BuildingBlock*> packages = list_packages(blocks);
  // A single package app gives the prefix "app::". With no package or several it stays empty and
  // the names keep their package segment.
  const std::string prefix = packages.size() == 1 ? packages.front()->name + "::" : std::string();
  const ModulePathSet package_names = module_path_set(blocks);

  // Two empty endpoints match every path, so this yields the references of the whole workspace.
  const DependencyEvidence evidence = collect_dependency_evidence(blocks, {}, {});
  std::map<std::string, std::set<std::string>> fan_out;
  std::map<std::string, std::set<std::string>> fan_in;
  for (const EvidenceReference& record : evidence.references) {
    const std::string_view target = record.to;
    // For core::db this is core. Without a "::", find returns npos and substr keeps the whole
    // target.
    const std::string_view first_segment = target.substr(0, target.find("::"));
    if (!package_names.contains(std::string(first_segment))) continue;
    if (record.from == record.to) continue;
    const std::string source_name(strip_prefix_view(record.from, prefix));
    const std::string target_name(strip_prefix_view(record.to, prefix));
    // Sets count each pair once: three references from app::ui to core::db add one to the fan-out
    // of the first and one to the fan-in of the second.
    fan_out[source_name].insert(target_name);
    fan_in[target_name].insert(source_name);
  }

  std::vector<HotspotEntry> files;
  for (const BuildingBlock* package : packages) collect_leaf_line_counts(*package, {package->name}, files);
  files = strip_prefix_where_present(std::move(files), prefix);

  Hotspots hotspots;
  hotspots.fan_out = top_entries(distinct_counts(fan_out), limit);
  hotspots.fan_in = top_entries(distinct_counts(fan_in), limit);
  hotspots.largest_files = top_entries(std::move(files), limit);
  return hotspots;
}

static std::string join_items(const std::vector<HotspotEntry>& entries, std::string_view suffix) {
  const std::vector<std::string> items = format_counted_items(entries, suffix);
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out;
}

std::string render_hotspots(const Hotspots& hotspots) {
  struct List {
    const char* label;
    const std::vector<HotspotEntry>* entries;
    const char* suffix;
  };
  const List lists[] = {
      {"Most imports (fan-out)", &hotspots.fan_out, ""},
      {"Most imported (fan-in)", &hotspots.fan_in, ""},
      {"Largest files", &hotspots.largest_files, " LOC"},
  };
  std::string lines;
  for (const List& list : lists) {
    if (list.entries->empty()) continue;
    lines += "- ";
    lines += list.label;
    lines += ": ";
    lines += join_items(*list.entries, list.suffix);
    lines += "\n";
  }
  // Without any line the heading is left out too, so a caller can append the result
  // unconditionally.
  if (lines.empty()) return {};
  return "\n## Hotspots\n" + lines;
}

}  // namespace velkor::validation
