#pragma once
// Where a module stands before it is changed: its layer, what the rules let
// it depend on and be depended on by, which modules it actually imports and
// is imported by, whether it takes part in a circular dependency, and its
// blast radius: every module outside it that depends on it, directly or
// through other modules.
//
// "Inside the node" means the node's module path or any path below it,
// segment by segment with '-' and '_' alike: for the node app::ui, the
// modules app::ui and app::ui::widgets are inside, app::uikit is not.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/building_block.h"
#include "model/result.h"
#include "core/validation/report_lists.h"
#include "core/validation/validator.h"

namespace velkor {
struct EffectiveConfig;  // config/config_file.h
}  // namespace velkor

namespace velkor::validation {

enum class ContextDirection : std::uint8_t { Both = 0, Incoming = 1, Outgoing = 2 };

struct BlockContext {
  std::string node;                                   // the module path described
  std::vector<PlacementEntry> may_depend_on;          // from the layer placement
  std::vector<PlacementEntry> may_be_depended_on_by;
  std::vector<CountedItem> outgoing;  // modules the node's modules import, by count
  std::vector<CountedItem> incoming;  // modules that import the node's modules, by count
  std::vector<std::string> blast_radius;  // transitive dependents outside the node, ascending
  std::optional<std::string> layer;
  bool in_cycle = false;

  bool operator==(const BlockContext&) const = default;
};

// `node` is a resolved module path ("app::ui"); `config` the configuration
// that applies to it. Never fails: a node without edges, layer or rules
// still gets a complete context.
BlockContext build_block_context(const std::vector<BuildingBlock>& roots, const EffectiveConfig& config,
                                 std::string_view node);

// The Markdown of the `context` tool. Outgoing leaves out what depends on
// the node (incoming edges, blast radius); Incoming leaves out what the
// node may depend on and imports.
std::string render_block_context(const BlockContext& context, ContextDirection direction);

// Appends "\n## {title} ({n})\n" and one "- {module} ({count} reference[s])"
// line per entry.
void render_edge_counts(std::string& text, std::string_view title, const std::vector<CountedItem>& entries);

// The entries of `counts`, larger count first, then ascending module path.
std::vector<CountedItem> sort_edge_counts(std::unordered_map<std::string, std::uint64_t>&& counts);

// Exactly "both", "incoming" or "outgoing"; anything else is the error
// "unknown direction `{text}` (expected incoming, outgoing or both)".
Result<ContextDirection> parse_context_direction(std::string_view text);

}  // namespace velkor::validation
