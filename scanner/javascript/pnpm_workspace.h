#pragma once
// The record of pnpm-workspace.yaml.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"

namespace velkor::scanner::javascript {

struct PnpmWorkspaceConfig {
  // Package patterns in file order, repeats kept. Absent when the key is
  // missing or null; empty for an explicit empty sequence.
  std::optional<std::vector<std::string>> packages;

  bool operator==(const PnpmWorkspaceConfig&) const = default;
};

// The failure is the YAML reader's message ("invalid type: sequence,
// expected struct PnpmWorkspaceConfig", "duplicate field `packages`", ...).
Result<PnpmWorkspaceConfig> read_pnpm_workspace_config(std::string_view text);

}  // namespace velkor::scanner::javascript
