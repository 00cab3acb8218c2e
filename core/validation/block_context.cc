#include "core/validation/block_context.h"

#include <algorithm>
#include <deque>
#include <set>

#include "core/cycles/module_graph.h"
#include "core/cycles/module_path.h"
#include "core/validation/concat.h"
#include "core/validation/verdict_text.h"
#include "model/escaping.h"

namespace velkor::validation {

using Edge = std::pair<std::string, std::string>;

// The module edges of the workspace, each (from, to) pair once, in the
// order of its first reference. A count is then the number of modules on
// the other side, not of the import statements between them.
static std::vector<Edge> unique_module_edges(const std::vector<BuildingBlock>& roots) {
  std::vector<Edge> edges = cycles::collect_module_edges(roots);
  std::set<Edge> seen;
  std::erase_if(edges, [&](const Edge& edge) { return !seen.insert(edge).second; });
  return edges;
}

static bool lies_within(std::string_view path, std::string_view prefix) {
  return cycles::module_path_has_prefix(path, prefix);
}

// Every module outside the node that reaches it over the edges, directly or
// through other modules, in ascending order. Breadth first, without a depth
// limit: a module is queued once, when first seen.
static std::vector<std::string> collect_blast_radius(const std::vector<Edge>& edges, std::string_view node) {
  std::set<std::string> seen;
  std::deque<std::string> queue{std::string(node)};
  while (!queue.empty()) {
    const std::string current = std::move(queue.front());
    queue.pop_front();
    for (const Edge& edge : edges) {
      if (lies_within(edge.second, current) && seen.insert(edge.first).second) queue.push_back(edge.first);
    }
  }
  std::vector<std::string> radius;
  for (const std::string& module : seen) {
    if (!lies_within(module, node)) radius.push_back(module);
  }
  return radius;
}

// Whether following the edges out of the node leads back into it, or to
// one of its ancestors (app::ui::w importing app::ui closes a loop too).
static bool reaches_back(const std::vector<Edge>& edges, std::string_view node) {
  std::deque<std::string_view> queue;
  for (const Edge& edge : edges) {
    if (lies_within(edge.first, node) && !lies_within(edge.second, node)) queue.push_back(edge.second);
  }
  std::set<std::string_view> seen;
  while (!queue.empty()) {
    const std::string_view current = queue.front();
    queue.pop_front();
    if (lies_within(current, node) || lies_within(node, current)) return true;
    for (const Edge& edge : edges) {
      if (lies_within(edge.first, current) && seen.insert(edge.second).second) queue.push_back(edge.second);
    }
  }
  return false;
}

BlockContext build_block_context(const std::vector<BuildingBlock>& roots, const EffectiveConfig& config,
                                 std::string_view node) {
  ModulePath segments;
  for (std::string_view piece : cycles::split_path_pieces(node)) segments.emplace_back(piece);
  LayerPlacement placement = find_block_placement(config, segments);

  const std::vector<Edge> edges = unique_module_edges(roots);
  std::unordered_map<std::string, std::uint64_t> outgoing;
  std::unordered_map<std::string, std::uint64_t> incoming;
  for (const Edge& edge : edges) {
    const bool inside_from = lies_within(edge.first, node);
    const bool inside_to = lies_within(edge.second, node);
    if (inside_from && !inside_to) ++outgoing[edge.second];
    if (inside_to && !inside_from) ++incoming[edge.first];
  }

  BlockContext context;
  context.node = std::string(node);
  context.may_depend_on = std::move(placement.may_depend_on);
  context.may_be_depended_on_by = std::move(placement.may_be_depended_on_by);
  context.outgoing = sort_edge_counts(std::move(outgoing));
  context.incoming = sort_edge_counts(std::move(incoming));
  context.blast_radius = collect_blast_radius(edges, node);
  context.layer = std::move(placement.layer);
  context.in_cycle = reaches_back(edges, node);
  return context;
}

std::vector<CountedItem> sort_edge_counts(std::unordered_map<std::string, std::uint64_t>&& counts) {
  std::vector<CountedItem> entries;
  entries.reserve(counts.size());
  for (auto& [module, count] : counts) entries.push_back(CountedItem{module, count});
  counts.clear();
  // Names are distinct map keys, so the order is total and the map's
  // iteration order never shows.
  std::stable_sort(entries.begin(), entries.end(), count_order_less);
  return entries;
}

// The node, layer and module names are shown with their control characters
// escaped, so a name from the workspace or the arguments keeps to its line.
void render_edge_counts(std::string& text, std::string_view title, const std::vector<CountedItem>& entries) {
  text += concat({"\n## ", title, " (", std::to_string(entries.size()), ")\n"});
  if (entries.empty()) return;
  text += "\n";
  for (const CountedItem& entry : entries) {
    text += concat({"- ", escape_control_characters(entry.name), " (", std::to_string(entry.count), " reference",
                    entry.count == 1 ? "" : "s", ")\n"});
  }
}

std::string render_block_context(const BlockContext& context, ContextDirection direction) {
  std::string text = concat({"# Block context: ", escape_control_characters(context.node), "\n\n"});
  if (context.layer) {
    text += concat({"- Layer: ", escape_control_characters(*context.layer), "\n"});
  } else {
    text += "- Layer: none (not in any declared layer)\n";
  }
  if (direction != ContextDirection::Incoming) text += render_placement_list("May depend on", context.may_depend_on);
  if (direction != ContextDirection::Outgoing) {
    text += render_placement_list("May be depended on by", context.may_be_depended_on_by);
  }
  text += concat({"- Cycle: ",
                  context.in_cycle ? "participates in a circular dependency" : "no cycle involvement", "\n"});
  if (direction != ContextDirection::Incoming) render_edge_counts(text, "Outgoing", context.outgoing);
  if (direction == ContextDirection::Outgoing) return text;
  render_edge_counts(text, "Incoming", context.incoming);
  text += concat({"\n## Blast radius (", std::to_string(context.blast_radius.size()), " transitive dependents)\n"});
  if (context.blast_radius.empty()) {
    text += "\nNothing depends on this block.\n";
    return text;
  }
  text += "\n";
  for (const std::string& module : context.blast_radius) {
    text += concat({"- ", escape_control_characters(module), "\n"});
  }
  return text;
}

Result<ContextDirection> parse_context_direction(std::string_view text) {
  if (text == "both") return ContextDirection::Both;
  if (text == "incoming") return ContextDirection::Incoming;
  if (text == "outgoing") return ContextDirection::Outgoing;
  return Err(
      concat({"unknown direction `", escape_control_characters(text), "` (expected incoming, outgoing or both)"}));
}

}  // namespace velkor::validation
