/*
 * Turns block kinds, reference classes and "::" paths into the values that nodes and edges carry.
 * make_dependency_details draws on the other helpers to describe one reference, so edges built in
 * different places word it alike. The helpers keep no state except IdCounter, whose calls decide
 * the numbering: one call more or less shifts each later id.
 */
#include "core/visualization/visual_graph.h"

#include "config/declared_dependencies.h"
#include "model/text_split.h"

namespace velkor::visualization {

NodeType node_type_for_kind(BuildingBlockKind kind) {
  const auto value = static_cast<std::uint8_t>(kind);
  // Directory (3) and File (5) trade places; every other kind keeps its number.
  if (value == 3) return 5;
  if (value == 5) return 3;
  return value;
}

std::string_view edge_type_word(ReferenceClass reference_class) {
  switch (reference_class) {
    case ReferenceClass::SamePackage:
      return "local";
    case ReferenceClass::Internal:
      return "cross-package";
    case ReferenceClass::External:
      break;
  }
  // Reached by External and by a value outside the enum; the switch has no default, so a compiler
  // can warn when a new class lacks a case.
  return "external";
}

std::string IdCounter::next() {
  ++value_;
  return prefix_ + std::to_string(value_);
}

std::string drop_first_segment(std::string_view path) {
  const std::size_t at = path.find("::");
  if (at == std::string_view::npos) return std::string(path);
  return std::string(path.substr(at + 2));
}

std::string middle_segments(std::string_view path) {
  const std::vector<std::string_view> segments = collect_split_segments(path, "::");
  if (segments.size() < 2) return "root";
  std::string out;
  // With two segments the body never runs and the result is empty, while a single segment has
  // already returned "root".
  for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
    if (i > 1) out += "::";
    out += segments[i];
  }
  return out;
}

// An absent location counts as not declared; it has to be tested before the dereference.
bool is_declared_location(const std::optional<SourceLocation>& location) {
  return location && location->line_text.starts_with(config::kDeclaredStatementPrefix);
}

DependencyDetails make_dependency_details(std::string_view from_path, std::string to_module,
                                          const DependencyReference& reference, ReferenceClass reference_class) {
  DependencyDetails details;
  details.from_module = drop_first_segment(from_path);
  details.to_module = std::move(to_module);
  details.imported_name = reference.symbol;
  details.reference_kind = std::string(edge_type_word(reference_class));
  details.qualified_target = qualified_reference_path(reference);
  details.location = reference.location;
  details.declared = is_declared_location(reference.location);
  return details;
}

}  // namespace velkor::visualization
