#pragma once
// Rule violations: one reference that no layer rule allows.
//
// A violation has two ends. The validator fills the referencing end with
// its package, module, file and layer, and the referenced end with its
// package, module, symbol and layer; the text form of the pair,
//   Disallowed dependency: app::ui -> core::db::Repo
// is what tells an old violation from a new one when two snapshots of a
// workspace are compared, so it holds no line number and no file of a
// located end.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"

namespace velkor::validation {

// One end of a violation. Every field may be absent; a present text counts
// even when it is empty.
struct ViolationLocation {
  std::optional<std::uint64_t> line;    // shown only when nothing but a file is known
  std::optional<std::string> package;
  std::optional<std::string> module;    // the path below the package, "::"-joined
  std::optional<std::string> file;      // the source file of the referencing module
  std::optional<std::string> symbol;    // what the reference names inside the target
  std::optional<std::string> layer;

  bool operator==(const ViolationLocation&) const = default;
};

// Builders: each returns the location with one field replaced.
ViolationLocation with_package(ViolationLocation location, std::string_view package);
ViolationLocation with_module(ViolationLocation location, std::string_view module);
ViolationLocation with_file(ViolationLocation location, std::string_view file);
ViolationLocation with_symbol(ViolationLocation location, std::string_view symbol);
ViolationLocation with_layer(ViolationLocation location, std::optional<std::string_view> layer);

struct RuleViolation {
  ViolationLocation from;
  ViolationLocation to;
  std::optional<SourceLocation> location;  // where the reference is written

  bool operator==(const RuleViolation&) const = default;
};

// Package, then "::" and the module, then "::" and the symbol, each when
// present; with none of the three, the file (":" and the line when known);
// with no file either, "<unknown>".
//   {package core, module "", symbol Repo}  -> "core::::Repo"
//   {file src/a.ts, line 4}                 -> "src/a.ts:4"
std::string to_string(const ViolationLocation& location);

// "Disallowed dependency: {from} -> {to}" (ASCII arrow).
std::string to_string(const RuleViolation& violation);

std::ostream& operator<<(std::ostream& out, const ViolationLocation& location);
std::ostream& operator<<(std::ostream& out, const RuleViolation& violation);

// Whether the module edge from -> to ("pkg::module" texts) is one of the
// violations. Letter case and '-' against '_' are ignored; an edge between
// two bare packages matches any violation between them.
bool is_violating_edge(std::string_view from, std::string_view to, const std::vector<RuleViolation>& violations);

// The test behind is_violating_edge, with both paths already split at their
// first "::".
bool edge_matches_violation(std::string_view from_package, std::string_view from_module, std::string_view to_package,
                            std::string_view to_module, const std::vector<RuleViolation>& violations);

// Whether an edge's module `edge_module` covers a violation's module
// `violation_module` (both normalised): equal, one inside the other, the
// edge naming it with more leading segments, or, failing those, the
// violation's file read as a module path ("src/ui/panel.rs" reads
// src::ui::panel).
bool module_matches_violation(std::string_view edge_module, std::string_view violation_module,
                              const std::optional<std::string>& file);

// Every '-' as '_', then lower case (Unicode).
std::string normalise_for_match(std::string_view text);

}  // namespace velkor::validation
