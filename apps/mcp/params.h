#pragma once
// What every tool's parameter type is made of: its fields, the input schema
// generated from them and the reading of a call's arguments into it. The
// types themselves stand beside their tools' bodies (tools_<group>.h).
//
// Each type lists its fields once, in declaration order (`fields()`, defined
// with VELKOR_FIELDS); the schema and the reader both walk that list, so
// they cannot disagree. A field has one of five kinds, given by the type of
// its member:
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

// Kinds, indexed like Field::Member's alternatives.
enum FieldKind : std::size_t { kRequiredText, kOptionalText, kOptionalList, kFlag, kOptionalCount };

// A field as the schema and the reader see it, without its member.
struct FieldShape {
  std::string_view name;
  std::string_view description;
  std::size_t kind = kRequiredText;
};

// Defines Type::fields() with the fields listed in declaration order.
#define VELKOR_FIELDS(Type, ...)                        \
  std::span<const Field<Type>> Type::fields() {         \
    static const Field<Type> kFields[] = {__VA_ARGS__}; \
    return kFields;                                     \
  }

// Descriptions shared by several types.
inline constexpr std::string_view kPathWorkspaceDescription = "Absolute or relative path to the workspace directory";
inline constexpr std::string_view kPathRootDescription = "Absolute or relative path to the workspace root directory";
inline constexpr std::string_view kPathConfigDescription = "Path to the workspace directory containing velkor.json";
inline constexpr std::string_view kLanguageDescription =
    "Programming language: rust, javascript, python, php, kotlin, java, go, csharp, or dart. Auto-detected when "
    "omitted.";
inline constexpr std::string_view kIgnorePathsDescription = "List of directory names to ignore";

using SchemaRef = std::shared_ptr<const nlohmann::json>;

// The shapes of the type's fields, in order; built once.
template <typename P>
const std::vector<FieldShape>& field_shapes() {
  static const std::vector<FieldShape> shapes = [] {
    std::vector<FieldShape> out;
    for (const Field<P>& field : P::fields()) out.push_back({field.name, field.description, field.member.index()});
    return out;
  }();
  return shapes;
}

// The schema of the fields: the advertised members plus the root "title",
// "description" and "$schema".
SchemaRef generate_input_schema(std::string_view title, std::string_view description,
                                const std::vector<FieldShape>& fields);

// The schema generated from the type's fields. Built once per process.
template <typename P>
SchemaRef generated_input_schema() {
  static const SchemaRef schema = generate_input_schema(P::kName, P::kDescription, field_shapes<P>());
  return schema;
}

// The advertised schema of a generated one, shared.
Result<SchemaRef> advertised_input_schema(const SchemaRef& generated);

// The input schema `tools/list` advertises: the generated one without the
// root "title" and "description". Built on first use (the static's
// initialisation is thread-safe); every caller receives the same shared
// object.
template <typename P>
Result<SchemaRef> cached_input_schema() {
  static const Result<SchemaRef> cached = advertised_input_schema(generated_input_schema<P>());
  return cached;
}

// Derives the advertised schema from a generated one, refusing a root that
// is not an object schema (with the texts of the MCP tool rules).
Result<nlohmann::json> advertised_schema(const nlohmann::json& generated);

// Reads a call's arguments (nullptr: the call had none) into the type. The
// keys are visited in byte order; unknown keys are skipped; the first value
// that does not fit, or the first missing required field, fails the read
// with -32602 and "failed to deserialize parameters: <reason>"
// (extract_tool_parameters, below).

// Reads one value into a member of each kind; the reason when it does not
// fit.
std::optional<std::string> read_field_value(const nlohmann::json& value, std::string& target);
std::optional<std::string> read_field_value(const nlohmann::json& value, std::optional<std::string>& target);
std::optional<std::string> read_field_value(const nlohmann::json& value,
                                            std::optional<std::vector<std::string>>& target);
std::optional<std::string> read_field_value(const nlohmann::json& value, bool& target);
std::optional<std::string> read_field_value(const nlohmann::json& value, std::optional<std::uint8_t>& target);

// The walk of extract_tool_parameters over the arguments, with
// read(state, i, value) storing a value into field i.
using ReadField = std::optional<std::string> (*)(void* state, std::size_t field, const nlohmann::json& value);
std::optional<ErrorObject> read_tool_arguments(const nlohmann::json* arguments, const std::vector<FieldShape>& fields,
                                               ReadField read, void* state);

template <typename P>
Result<P, ErrorObject> extract_tool_parameters(const nlohmann::json* arguments) {
  P record{};
  ReadField read = [](void* state, std::size_t i, const nlohmann::json& value) -> std::optional<std::string> {
    P& target = *static_cast<P*>(state);
    return std::visit([&](auto pointer) { return read_field_value(value, target.*pointer); }, P::fields()[i].member);
  };
  if (std::optional<ErrorObject> error = read_tool_arguments(arguments, field_shapes<P>(), read, &record)) {
    return Err(std::move(*error));
  }
  return record;
}

// The reader's description of a JSON value in its error texts:
// "integer `7`", "floating point `1.5`", "string \"x\"", "sequence", ...
std::string describe_json_value(const nlohmann::json& value);

}  // namespace velkor::mcp
