#pragma once
// The architecture tools: architecture, suggest_layers.
// Each tool's parameter type (its fields are listed beside its body in
// tools_architecture.cc) and the method the tool table runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/mcp/params.h"
#include "apps/mcp/tool_methods.h"

namespace velkor::mcp {

struct ArchitectureParams {
  std::string path;
  std::optional<std::string> language;
  std::optional<std::vector<std::string>> ignore_paths;
  std::optional<std::uint8_t> depth;
  std::optional<std::string> view;
  static constexpr std::string_view kName = "ArchitectureParams";
  static constexpr std::string_view kDescription = "Parameters for the architecture summary tool";
  static std::span<const Field<ArchitectureParams>> fields();
};

struct SuggestLayersParams {
  std::string path;
  std::optional<std::string> language;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "SuggestLayersParams";
  static constexpr std::string_view kDescription = "Parameters for the suggest_layers tool";
  static std::span<const Field<SuggestLayersParams>> fields();
};

extern const ToolMethod kArchitectureTool;  // architecture
extern const ToolMethod kSuggestLayersTool;  // suggest_layers

}  // namespace velkor::mcp
