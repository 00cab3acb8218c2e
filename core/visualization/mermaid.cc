/*
 * Turns a workspace tree and a chosen list of blocks into fenced Mermaid flowchart text.
 * select_diagram_blocks turns names into block paths, and the order of the list given to
 * render_mermaid_diagram then fixes the output: a block's index is its box number, its place in
 * the segment counts and layers, and its end of an arrow pair. Rendering first refuses lists that
 * are too long or name unknown blocks, then folds module edges into block pairs through owner_of,
 * and writes frames, loose boxes, arrows, styles and legend in that order.
 */
#include "core/visualization/mermaid.h"

#include <set>
#include <unordered_set>
#include <utility>

#include "config/effective_config.h"
#include "core/cycles/module_graph.h"
#include "core/cycles/module_path.h"
#include "core/validation/validator.h"
#include "core/visualization/block_paths.h"
#include "core/visualization/layer_lookup.h"
#include "model/block_lookup.h"
#include "model/escaping.h"
#include "model/unicode_text.h"

namespace velkor::visualization {

static constexpr std::string_view kOrangeStyle = "stroke:#f57c00,stroke-width:2px";
static constexpr std::string_view kRedStyle = "stroke:#d32f2f,stroke-width:2px";

std::string escape_mermaid_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // Decoding moves pos past the whole character, so start to pos spans its original bytes, and
    // an ordinary character is copied unchanged rather than encoded again.
    const char32_t c = decode_utf8_at(text, pos);
    if (c == '"') {
      out += "#quot;";
    } else if (needs_control_escape(c)) {
      // A name from a manifest must not end the line and start a statement
      // (or the closing fence) of its own, nor carry any other control
      // character into the diagram: Mermaid's numeric entity stands for it.
      out += "#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

std::vector<std::string> select_diagram_blocks(const std::vector<BuildingBlock>& workspace,
                                               const std::vector<std::string>& names, std::uint64_t depth) {
  const std::vector<const BuildingBlock*> packages = list_packages(workspace);
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    std::optional<FoundBlock> found;
    for (const BuildingBlock* package : packages) {
      // The search starts from the package's own name, so a name can match the package itself as
      // well as a block below it. The first package with a match wins.
      found = find_block_by_module_path(*package, package->name, name);
      if (found) break;
    }
    if (found) {
      collect_block_paths_to_depth(*found->block, std::move(found->path), depth, paths);
    } else {
      // An unknown name is passed on as it stands, so that render_mermaid_diagram can report it in
      // its error text instead of it silently disappearing here.
      paths.push_back(name);
    }
  }
  std::vector<std::string> unique;
  std::unordered_set<std::string> seen;
  for (std::string& path : paths) {
    // The set takes its own copy of the path before the string is moved into the result, so the
    // order of the two steps matters.
    if (seen.insert(path).second) unique.push_back(std::move(path));
  }
  return unique;
}

std::vector<std::string> collect_all_block_paths(const std::vector<BuildingBlock>& workspace) {
  struct Visit {
    const BuildingBlock* block;
    std::string path;
    bool children_done;
  };
  std::vector<std::string> out;
  for (const BuildingBlock* package : list_packages(workspace)) {
    // Post-order with an explicit stack: a block is written when it comes
    // back up, after everything below it.
    std::vector<Visit> stack;
    stack.push_back({package, package->name, false});
    while (!stack.empty()) {
      Visit& top = stack.back();
      // Each block is seen twice: the first visit marks it and stacks its children, the second
      // writes it. A package a with children b and c gives a::b, a::c, a.
      if (top.children_done) {
        out.push_back(std::move(top.path));
        stack.pop_back();
        continue;
      }
      top.children_done = true;
      // Pointer and path are copied out because the pushes below may reallocate the stack and
      // leave the reference top dangling.
      const BuildingBlock* block = top.block;
      const std::string path = top.path;
      // Pushed in reverse, so the first child is on top of the stack and is written first.
      for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) {
        stack.push_back({&*it, path + "::" + it->name, false});
      }
    }
  }
  return out;
}

static std::size_t segment_count(std::string_view path) { return cycles::split_path_pieces(path).size(); }

// The index of the block that owns the module path: the prefix with the
// most segments, the later one on a tie.
static std::optional<std::size_t> owner_of(std::string_view path, const std::vector<std::string>& blocks,
                                           const std::vector<std::size_t>& sizes) {
  std::optional<std::size_t> owner;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!cycles::module_path_has_prefix(path, blocks[i])) continue;
    // With blocks a and a::b the sizes are 1 and 2, so a::b::c goes to index 1 although a is a
    // prefix too. The >= lets a later block of equal size replace an earlier one.
    if (!owner || sizes[i] >= sizes[*owner]) owner = i;
  }
  return owner;
}

static std::string joined_numbers(const std::vector<std::size_t>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ",";
    out += std::to_string(numbers[i]);
  }
  return out;
}

Result<std::string> render_mermaid_diagram(const std::vector<BuildingBlock>& workspace,
                                           const std::vector<std::string>& blocks, const DiagramLayerContext& context,
                                           std::span<const cycles::CircularDependency> circular_dependencies,
                                           const std::vector<validation::RuleViolation>& violations) {
  if (blocks.size() > kMaxDiagramBlocks) {
    return Err(std::to_string(blocks.size()) + " blocks, but more than " + std::to_string(kMaxDiagramBlocks) +
               " make an unreadable diagram. Pass fewer blocks or a lower depth, or use `scan --html` for the "
               "interactive graph.");
  }
  // A block that names no scanned package or module is refused rather than
  // drawn as an empty box: it is almost always a misspelt name.
  const std::vector<std::string> known = collect_all_block_paths(workspace);
  std::vector<std::string> unmatched;
  for (const std::string& block : blocks) {
    bool matched = false;
    for (const std::string& path : known) {
      // Being a prefix in both directions means the two paths have the same segments, by the same
      // comparison that owner_of uses to assign modules.
      if (cycles::module_path_has_prefix(path, block) && cycles::module_path_has_prefix(block, path)) {
        matched = true;
        break;
      }
    }
    if (!matched) unmatched.push_back(block);
  }
  if (!unmatched.empty()) {
    std::string list;
    for (std::size_t i = 0; i < unmatched.size(); ++i) {
      if (i > 0) list += ", ";
      // The names are the caller's input, so control characters are escaped before they enter the
      // error text.
      list += escape_control_characters(unmatched[i]);
    }
    return Err("No scanned block named " + list + ". Use `pkg::module` names as `architecture` lists them.");
  }

  std::vector<std::size_t> sizes;
  for (const std::string& block : blocks) sizes.push_back(segment_count(block));
  using Pair = std::pair<std::size_t, std::size_t>;
  // Gives no pair when either end lies outside the chosen blocks or both ends share an owner, so
  // dependencies inside one block draw no arrow from a box to itself.
  auto pair_of = [&](std::string_view from, std::string_view to) -> std::optional<Pair> {
    const std::optional<std::size_t> a = owner_of(from, blocks, sizes);
    const std::optional<std::size_t> b = owner_of(to, blocks, sizes);
    if (!a || !b || *a == *b) return std::nullopt;
    return Pair{*a, *b};
  };
  // Ordered sets: arrows come in pair order and each pair once.
  std::set<Pair> dependency_pairs;
  for (const auto& [from, to] : cycles::collect_module_edges(workspace)) {
    if (auto pair = pair_of(from, to)) dependency_pairs.insert(*pair);
  }
  std::set<Pair> circle_pairs;
  for (const cycles::CircularDependency& snarvel : circular_dependencies) {
    // Only deep_edges are read: a circular dependency without them colours nothing. A pair found
    // here colours an arrow that dependency_pairs already draws and never adds one.
    for (const cycles::DeepCycleEdge& edge : snarvel.deep_edges) {
      if (auto pair = pair_of(edge.from, edge.to)) circle_pairs.insert(*pair);
    }
  }

  // Each block's layer comes from the configuration of the language root
  // that holds it, so a workspace of several languages frames each block
  // by its own rules.
  std::vector<std::optional<std::string>> layers;
  for (const std::string& block : blocks) {
    // context.roots must not be null once there is a block to place, since it is dereferenced
    // here; the configuration pointer is handed on as it is.
    const EffectiveConfig config = config::config_for_module(*context.roots, context.config, context.language, block);
    layers.push_back(validation::find_block_placement(config, module_path_segments(block)).layer);
  }

  std::string out = "```mermaid\nflowchart LR\n";
  auto box = [&](std::size_t i) { return "n" + std::to_string(i) + "[\"" + escape_mermaid_label(blocks[i]) + "\"]"; };
  std::vector<std::string> framed;
  // A frame is written at the first block of its layer and gathers the later ones. Layers ui,
  // none, ui give frame L0 with n0 and n2, and n1 follows outside. Frames are therefore numbered
  // by first appearance in the block list, not by configuration order.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!layers[i]) continue;
    bool seen = false;
    for (const std::string& layer : framed) seen = seen || layer == *layers[i];
    if (seen) continue;
    out += "  subgraph L" + std::to_string(framed.size()) + "[\"" + escape_mermaid_label(*layers[i]) + "\"]\n";
    // Starting at i is enough: an earlier block of this layer would already have framed it.
    for (std::size_t j = i; j < blocks.size(); ++j) {
      if (layers[j] == layers[i]) out += "    " + box(j) + "\n";
    }
    out += "  end\n";
    framed.push_back(*layers[i]);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!layers[i]) out += "  " + box(i) + "\n";
  }

  // Arrow numbers are what linkStyle refers to: the position of the arrow
  // in the output, counted from 0. Red wins over orange.
  std::vector<std::size_t> orange;
  std::vector<std::size_t> red;
  std::size_t number = 0;
  for (const Pair& pair : dependency_pairs) {
    out += "  n" + std::to_string(pair.first) + " --> n" + std::to_string(pair.second) + "\n";
    // The rule check receives the two block paths, not the module edges that were folded into this
    // arrow.
    if (validation::is_violating_edge(blocks[pair.first], blocks[pair.second], violations)) {
      red.push_back(number);
    } else if (circle_pairs.contains(pair)) {
      orange.push_back(number);
    }
    // Counts uncoloured arrows too. If the second of three arrows breaks a rule and the third is
    // on a circle, red holds 1 and orange holds 2.
    ++number;
  }
  // Skipped when empty, as a linkStyle statement needs at least one arrow number.
  if (!orange.empty()) out += "  linkStyle " + joined_numbers(orange) + " " + std::string(kOrangeStyle) + "\n";
  if (!red.empty()) out += "  linkStyle " + joined_numbers(red) + " " + std::string(kRedStyle) + "\n";
  out += "```\n";

  // Explains just what was drawn: when every circular arrow also breaks a rule, orange stays empty
  // and its sentence is left out.
  std::vector<std::string_view> legend;
  if (!framed.empty()) legend.push_back("Boxes: layers.");
  if (!orange.empty()) legend.push_back("Orange: part of a circular dependency.");
  if (!red.empty()) legend.push_back("Red: breaks a dependency rule.");
  if (!legend.empty()) {
    out += "\n";
    for (std::size_t i = 0; i < legend.size(); ++i) {
      if (i > 0) out += " ";
      out += legend[i];
    }
    out += "\n";
  }
  return out;
}

}  // namespace velkor::visualization
