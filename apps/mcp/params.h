#pragma once
// The parameter types of the twelve tools, their input schemas and the
// reading of a call's arguments into them.
//
// Each type lists its fields once, in declaration order (`fields()`); the
// schema and the reader both walk that list, so they cannot disagree. A field
// has one of five kinds, given by the type of its member:
//   std::string                              required text
//   std::optional<std::string>               optional text (null = absent)
//   std::optional<std::vector<std::string>>  optional list of texts
//   bool                                     flag (missing = false)
//   std::optional<std::uint8_t>              optional small count, 0 to 255

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/result.h"

namespace velkor::mcp {

// A JSON-RPC error object (never with "data" in this server).
struct ErrorObject {
  int code = 0;
  std::string message;
  bool operator==(const ErrorObject&) const = default;
};

inline constexpr int kParseError = -32700;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

inline constexpr std::string_view kDeserializePrefix = "failed to deserialize parameters:";

template <typename P>
struct Field {
  using Member = std::variant<std::string P::*, std::optional<std::string> P::*,
                              std::optional<std::vector<std::string>> P::*, bool P::*,
                              std::optional<std::uint8_t> P::*>;
  std::string_view name;
  std::string_view description;
  Member member;
};

struct ValidateParams {
  std::string path;
  std::optional<std::string> language;
  std::optional<std::vector<std::string>> ignore_paths;
  std::optional<std::string> since;
  static constexpr std::string_view kName = "ValidateParams";
  static constexpr std::string_view kDescription = "Parameters for the combined validate tool";
  static std::span<const Field<ValidateParams>> fields();
};

struct ValidateRulesParams {
  std::string path;
  std::optional<std::string> language;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "ValidateRulesParams";
  static constexpr std::string_view kDescription = "Parameters for validating rules";
  static std::span<const Field<ValidateRulesParams>> fields();
};

struct FindCircularDepsParams {
  std::string path;
  std::optional<std::string> language;
  std::optional<std::vector<std::string>> ignore_paths;
  bool evidence = false;
  static constexpr std::string_view kName = "FindCircularDepsParams";
  static constexpr std::string_view kDescription = "Parameters for finding circular dependencies";
  static std::span<const Field<FindCircularDepsParams>> fields();
};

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

struct CheckImportParams {
  std::string path;
  std::optional<std::string> language;
  std::string from;
  std::string to;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "CheckImportParams";
  static constexpr std::string_view kDescription = "Parameters for the check_import combined preflight tool";
  static std::span<const Field<CheckImportParams>> fields();
};

struct CheckDependencyParams {
  std::string path;
  std::string from;
  std::string to;
  static constexpr std::string_view kName = "CheckDependencyParams";
  static constexpr std::string_view kDescription = "Parameters for the check_dependency preflight tool";
  static std::span<const Field<CheckDependencyParams>> fields();
};

struct DeclareDependencyParams {
  std::string path;
  std::optional<std::string> language;
  std::string from;
  std::string to;
  std::optional<std::string> via;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "DeclareDependencyParams";
  static constexpr std::string_view kDescription = "Parameters for the declare_dependency tool";
  static std::span<const Field<DeclareDependencyParams>> fields();
};

struct ExplainDependencyParams {
  std::string path;
  std::optional<std::string> language;
  std::string from;
  std::string to;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "ExplainDependencyParams";
  static constexpr std::string_view kDescription = "Parameters for the explain_dependency tool";
  static std::span<const Field<ExplainDependencyParams>> fields();
};

struct WouldCreateCycleParams {
  std::string path;
  std::optional<std::string> language;
  std::string from;
  std::string to;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "WouldCreateCycleParams";
  static constexpr std::string_view kDescription = "Parameters for the would_create_cycle preflight tool";
  static std::span<const Field<WouldCreateCycleParams>> fields();
};

struct ContextParams {
  std::string path;
  std::optional<std::string> language;
  std::string node;
  std::optional<std::string> direction;
  std::optional<std::vector<std::string>> ignore_paths;
  static constexpr std::string_view kName = "ContextParams";
  static constexpr std::string_view kDescription = "Parameters for the context tool";
  static std::span<const Field<ContextParams>> fields();
};

struct PlacementParams {
  std::string path;
  std::string node;
  static constexpr std::string_view kName = "PlacementParams";
  static constexpr std::string_view kDescription = "Parameters for the placement tool";
  static std::span<const Field<PlacementParams>> fields();
};

using SchemaRef = std::shared_ptr<const nlohmann::json>;

// The schema generated from the type's fields: the advertised members plus
// the root "title", "description" and "$schema". Built once per process.
template <typename P>
SchemaRef generated_input_schema();

// The input schema `tools/list` advertises: the generated one without the
// root "title" and "description". Built once; every caller receives the same
// shared object.
template <typename P>
Result<SchemaRef> cached_input_schema();

// Derives the advertised schema from a generated one, refusing a root that
// is not an object schema (with the texts of the MCP tool rules).
Result<nlohmann::json> advertised_schema(const nlohmann::json& generated);

// Reads a call's arguments (nullptr: the call had none) into the type. The
// keys are visited in byte order; unknown keys are skipped; the first value
// that does not fit, or the first missing required field, fails the read
// with -32602 and "failed to deserialize parameters: <reason>".
template <typename P>
Result<P, ErrorObject> extract_tool_parameters(const nlohmann::json* arguments);

// The reader's description of a JSON value in its error texts:
// "integer `7`", "floating point `1.5`", "string \"x\"", "sequence", ...
std::string describe_json_value(const nlohmann::json& value);

}  // namespace velkor::mcp
