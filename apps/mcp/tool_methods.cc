/*
 * Converts the prelude's workspace arguments into the query type of the core.
 */
#include "apps/mcp/tool_methods.h"

namespace velkor::mcp {

std::optional<Language> language_of(const WorkspaceArgs& args) {
  if (args.language == kDetectLanguage) return std::nullopt;
  // Unchecked cast: the number must stem from a Language value, as tool_prelude stores it.
  return static_cast<Language>(args.language);
}

operations::WorkspaceQuery workspace_query(const WorkspaceArgs& args) {
  return operations::WorkspaceQuery{args.path, language_of(args), args.ignore_paths};
}

}  // namespace velkor::mcp
