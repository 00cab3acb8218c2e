/*
 * Answers a diagram request in one straight pass: load the workspace, settle which blocks to draw,
 * work out violations and cycles, then render. The later steps borrow the roots and the
 * configuration from `loaded`, which therefore has to live until the text is finished.
 */
#include "operations/mermaid_diagram.h"

#include "core/cycles/circular_dependencies.h"
#include "core/cycles/priority.h"
#include "core/visualization/mermaid.h"
#include "model/block_lookup.h"
#include "operations/validation_run.h"
#include "operations/workspace_loading.h"

namespace velkor::operations {

using visualization::DiagramLayerContext;
using visualization::render_mermaid_diagram;
using visualization::select_diagram_blocks;

Result<std::string, WorkspaceLoadError> run_mermaid_diagram(const WorkspaceQuery& query,
                                                            const std::vector<std::string>& names,
                                                            std::uint64_t depth) {
  auto loaded = load_workspace(query.path, query.language, query.ignore_paths);
  if (!loaded.ok()) return Err(std::move(loaded).error());
  const std::vector<BuildingBlock>& roots = loaded->roots;

  std::vector<std::string> resolved;
  if (names.empty()) {
    resolved = copy_block_names(list_packages(roots));
  } else {
    // Names are resolved in the order given, and one failure ends the request, so a diagram is
    // never drawn from part of the list.
    for (const std::string& name : names) {
      auto module = resolve_block_name(roots, query.path.string(), name);
      if (!module.ok()) return Err(std::move(module).error());
      resolved.push_back(std::move(module).value());
    }
  }
  const std::vector<std::string> blocks = select_diagram_blocks(roots, resolved, depth);

  const ConfigFile* config = loaded->config ? &*loaded->config : nullptr;
  // Rules and cycles are worked out on all roots, not just on the selected blocks, because a cycle
  // can pass through blocks that are not drawn.
  const validation::RuleCheckResult rules = load_rule_snapshot(roots, config, query.language);
  std::vector<cycles::CircularDependency> snarvels = cycles::find_circular_dependencies(roots);
  // Ranks the list in place, so it has to run between finding the cycles and rendering them.
  cycles::rank_circular_dependencies(roots, snarvels);

  // Holds pointers to the roots and the configuration, not copies of them.
  const DiagramLayerContext context{&roots, config, query.language};
  Result<std::string> diagram = render_mermaid_diagram(roots, blocks, context, snarvels, rules.violations);
  if (!diagram.ok()) return Err(WorkspaceLoadError::other(std::move(diagram).error()));
  return std::move(diagram).value();
}

}  // namespace velkor::operations
