#pragma once
// Typed records of the YAML manifests the package finders read:
// pnpm-workspace.yaml and pubspec.yaml. Pure readers: they touch no file and
// log nothing; the caller reads the file and words the failure.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"

namespace velkor::scanner {

struct PnpmWorkspaceConfig {
  // Package patterns in file order, repeats kept. Absent when the key is
  // missing or null; empty for an explicit empty sequence.
  std::optional<std::vector<std::string>> packages;

  bool operator==(const PnpmWorkspaceConfig&) const = default;
};

struct Pubspec {
  // As written; an empty quoted scalar gives a present, empty name.
  std::optional<std::string> name;
  // The keys of the `dependencies` mapping, in byte order, each once.
  std::optional<std::set<std::string>> dependencies;

  bool operator==(const Pubspec&) const = default;
};

// The failure is the YAML reader's message ("invalid type: sequence,
// expected struct Pubspec", "duplicate field `packages`", ...).
Result<PnpmWorkspaceConfig> read_pnpm_workspace_config(std::string_view text);
Result<Pubspec> read_pubspec(std::string_view text);

}  // namespace velkor::scanner
