#include "apps/mcp/params.h"

#include <charconv>
#include <mutex>

#include <nlohmann/json.hpp>

#include "apps/mcp/text.h"
#include "model/escaping.h"

namespace velkor::mcp {

using nlohmann::json;

// Descriptions shared by several types.
static constexpr std::string_view kPathWorkspace = "Absolute or relative path to the workspace directory";
static constexpr std::string_view kPathRoot = "Absolute or relative path to the workspace root directory";
static constexpr std::string_view kPathConfig = "Path to the workspace directory containing velkor.json";
static constexpr std::string_view kLanguage =
    "Programming language: rust, javascript, python, php, kotlin, java, go, csharp, or dart. Auto-detected when "
    "omitted.";
static constexpr std::string_view kIgnorePaths = "List of directory names to ignore";

#define VELKOR_FIELDS(Type, ...)                                    \
  std::span<const Field<Type>> Type::fields() {                     \
    static const Field<Type> kFields[] = {__VA_ARGS__};             \
    return kFields;                                                 \
  }

VELKOR_FIELDS(ValidateParams,
              {"path", kPathWorkspace, &ValidateParams::path},
              {"language", kLanguage, &ValidateParams::language},
              {"ignore_paths", kIgnorePaths, &ValidateParams::ignore_paths},
              {"since",
               "Git ref (e.g. `HEAD`) to compare against: report only the issues the working tree added on top of "
               "it, not pre-existing ones",
               &ValidateParams::since})

VELKOR_FIELDS(ValidateRulesParams,
              {"path", kPathWorkspace, &ValidateRulesParams::path},
              {"language", kLanguage, &ValidateRulesParams::language},
              {"ignore_paths", kIgnorePaths, &ValidateRulesParams::ignore_paths})

VELKOR_FIELDS(FindCircularDepsParams,
              {"path", kPathWorkspace, &FindCircularDepsParams::path},
              {"language", kLanguage, &FindCircularDepsParams::language},
              {"ignore_paths", kIgnorePaths, &FindCircularDepsParams::ignore_paths},
              {"evidence",
               "Also list every edge inside each snarvel with its import statements (file:line), grouped by member "
               "\u2192 member. Use it before unsnarveling instead of calling `explain_dependency` per edge.",
               &FindCircularDepsParams::evidence})

VELKOR_FIELDS(ArchitectureParams,
              {"path", kPathWorkspace, &ArchitectureParams::path},
              {"language", kLanguage, &ArchitectureParams::language},
              {"ignore_paths", kIgnorePaths, &ArchitectureParams::ignore_paths},
              {"depth",
               "Drill-down depth: 0 = packages only (default), 1 = top-level modules, 2+ = sub-modules. Capped at 4. "
               "With `view`, overrides the view's depth.",
               &ArchitectureParams::depth},
              {"view",
               "Name of a view to scope the summary to, as listed under \"Views\" at the end of an unscoped summary "
               "(case-insensitive). Applies the view's depth, expanded and hidden nodes, LOC bounds and "
               "cross-/within-package edge filter.",
               &ArchitectureParams::view})

VELKOR_FIELDS(SuggestLayersParams,
              {"path", kPathWorkspace, &SuggestLayersParams::path},
              {"language", kLanguage, &SuggestLayersParams::language},
              {"ignore_paths", kIgnorePaths, &SuggestLayersParams::ignore_paths})

VELKOR_FIELDS(CheckImportParams,
              {"path", kPathRoot, &CheckImportParams::path},
              {"language", kLanguage, &CheckImportParams::language},
              {"from",
               "The file gaining the import (path relative to the workspace root, e.g. `app/src/handler.rs`) or its "
               "`pkg::module` name",
               &CheckImportParams::from},
              {"to", "The file/module being imported (path relative to the workspace root) or its `pkg::module` name",
               &CheckImportParams::to},
              {"ignore_paths", kIgnorePaths, &CheckImportParams::ignore_paths})

VELKOR_FIELDS(CheckDependencyParams,
              {"path", kPathConfig, &CheckDependencyParams::path},
              {"from", "Source endpoint: a workspace path like `apps::web` or a layer name like `Apps`",
               &CheckDependencyParams::from},
              {"to", "Target endpoint: a workspace path like `adapters::postgres` or a layer name",
               &CheckDependencyParams::to})

VELKOR_FIELDS(DeclareDependencyParams,
              {"path", kPathRoot, &DeclareDependencyParams::path},
              {"language", kLanguage, &DeclareDependencyParams::language},
              {"from",
               "The module that depends on `to`, e.g. the one making the call (file path relative to the workspace "
               "root) or its `pkg::module` name",
               &DeclareDependencyParams::from},
              {"to",
               "The module `from` depends on (file path relative to the workspace root) or its `pkg::module` name. "
               "Same language as `from`.",
               &DeclareDependencyParams::to},
              {"via", "How the call happens: http, grpc, kafka, \u2026", &DeclareDependencyParams::via},
              {"description", "What the call does, e.g. `POST /invoices when an order completes`",
               &DeclareDependencyParams::description},
              {"ignore_paths", kIgnorePaths, &DeclareDependencyParams::ignore_paths})

VELKOR_FIELDS(ExplainDependencyParams,
              {"path", kPathWorkspace, &ExplainDependencyParams::path},
              {"language", kLanguage, &ExplainDependencyParams::language},
              {"from",
               "Source: a `pkg::module` prefix (the package segment may be omitted) or a source-file path relative to "
               "the workspace root",
               &ExplainDependencyParams::from},
              {"to",
               "Target: a `pkg::module` prefix, a source-file path, or an external package name (e.g. `serde`) to "
               "list every usage of a third-party dependency",
               &ExplainDependencyParams::to},
              {"ignore_paths", kIgnorePaths, &ExplainDependencyParams::ignore_paths})

VELKOR_FIELDS(WouldCreateCycleParams,
              {"path", kPathWorkspace, &WouldCreateCycleParams::path},
              {"language", kLanguage, &WouldCreateCycleParams::language},
              {"from", "Source `pkg::module` path (or bare package name) that would gain a dependency",
               &WouldCreateCycleParams::from},
              {"to", "Target `pkg::module` path (or bare package name) being depended on", &WouldCreateCycleParams::to},
              {"ignore_paths", kIgnorePaths, &WouldCreateCycleParams::ignore_paths})

VELKOR_FIELDS(ContextParams,
              {"path", kPathWorkspace, &ContextParams::path},
              {"language", kLanguage, &ContextParams::language},
              {"node", "The block: a `pkg::module` name or a source-file path relative to the workspace root",
               &ContextParams::node},
              {"direction",
               "Which side to show: `both` (default), `incoming` (what depends on the block, with blast radius) or "
               "`outgoing` (what the block depends on)",
               &ContextParams::direction},
              {"ignore_paths", kIgnorePaths, &ContextParams::ignore_paths})

VELKOR_FIELDS(PlacementParams,
              {"path", kPathConfig, &PlacementParams::path},
              {"node", "The node to place: a workspace path like `apps::web` or a layer name like `Apps`",
               &PlacementParams::node})

#undef VELKOR_FIELDS

// ---- Schemas -------------------------------------------------------------

// Kinds, indexed like Field::Member's alternatives.
enum FieldKind : std::size_t { kRequiredText, kOptionalText, kOptionalList, kFlag, kOptionalCount };

// nlohmann::json keeps object keys sorted, which is exactly the byte order
// the documents are written in ("$schema" < "properties" < "required" <
// "type").
static json property_of(std::size_t kind, std::string_view description) {
  json property = json::object();
  property["description"] = description;
  switch (kind) {
    case kRequiredText:
      property["type"] = "string";
      break;
    case kOptionalText:
      property["type"] = json::array({"string", "null"});
      property["default"] = nullptr;
      break;
    case kOptionalList:
      property["type"] = json::array({"array", "null"});
      property["items"] = json{{"type", "string"}};
      property["default"] = nullptr;
      break;
    case kFlag:
      property["type"] = "boolean";
      property["default"] = false;
      break;
    case kOptionalCount:
      property["type"] = json::array({"integer", "null"});
      property["format"] = "uint8";
      property["minimum"] = 0;
      property["maximum"] = 255;
      property["default"] = nullptr;
      break;
  }
  return property;
}

template <typename P>
static json generate_schema() {
  json root = json::object();
  json properties = json::object();
  json required = json::array();
  for (const Field<P>& field : P::fields()) {
    const std::size_t kind = field.member.index();
    properties[std::string(field.name)] = property_of(kind, field.description);
    if (kind == kRequiredText) required.push_back(field.name);
  }
  root["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  root["description"] = P::kDescription;
  root["properties"] = std::move(properties);
  root["required"] = std::move(required);
  root["title"] = P::kName;
  root["type"] = "object";
  return root;
}

template <typename P>
SchemaRef generated_input_schema() {
  static const SchemaRef schema = std::make_shared<const json>(generate_schema<P>());
  return schema;
}

Result<json> advertised_schema(const json& generated) {
  auto type = generated.is_object() ? generated.find("type") : generated.end();
  if (!generated.is_object() || type == generated.end()) {
    return Err(std::string(
        "Schema is missing 'type' field. MCP specification requires inputSchema to have root type 'object'."));
  }
  if (!type->is_string()) {
    return Err("Schema 'type' field has unexpected format: " + type->dump() + ". Expected \"object\".");
  }
  if (type->get<std::string>() != "object") {
    return Err("MCP specification requires tool inputSchema to have root type 'object', but found '" +
               type->get<std::string>() + "'.");
  }
  json advertised = generated;
  advertised.erase("title");
  advertised.erase("description");
  return advertised;
}

template <typename P>
Result<SchemaRef> cached_input_schema() {
  // Built on first use (the static's initialisation is thread-safe), then
  // shared read-only by every tool table of the process.
  static const Result<SchemaRef> cached = []() -> Result<SchemaRef> {
    Result<json> advertised = advertised_schema(*generated_input_schema<P>());
    if (!advertised.ok()) return Err(std::move(advertised).error());
    return SchemaRef(std::make_shared<const json>(std::move(advertised).value()));
  }();
  return cached;
}

// ---- Reading arguments ----------------------------------------------------

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: {
      // Shortest text that reads back as the same double, never with an
      // exponent, and with ".0" when it has no fraction: 1.5, 100.0.
      char buffer[400];
      const double d = value.get<double>();
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
      std::string text = ec == std::errc() ? std::string(buffer, end) : std::to_string(d);
      if (text.find('.') == std::string::npos && text.find_first_not_of("-0123456789") == std::string::npos) {
        text += ".0";
      }
      return "floating point `" + text + "`";
    }
    case json::value_t::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      return "unit";
  }
  return "unit";
}

static std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// Reads one value into a member; returns the reason when it does not fit.
template <typename P>
static std::optional<std::string> read_field(P& record, const typename Field<P>::Member& member, const json& value) {
  return std::visit(
      [&](auto pointer) -> std::optional<std::string> {
        auto& target = record.*pointer;
        using T = std::remove_reference_t<decltype(target)>;
        if constexpr (std::is_same_v<T, std::string>) {
          if (!value.is_string()) return invalid_type(value, "a string");
          target = value.template get<std::string>();
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
          if (value.is_null()) {
            target.reset();
          } else if (value.is_string()) {
            target = value.template get<std::string>();
          } else {
            return invalid_type(value, "a string");
          }
        } else if constexpr (std::is_same_v<T, std::optional<std::vector<std::string>>>) {
          if (value.is_null()) {
            target.reset();
            return std::nullopt;
          }
          if (!value.is_array()) return invalid_type(value, "a sequence");
          std::vector<std::string> items;
          items.reserve(value.size());
          for (const json& item : value) {
            if (!item.is_string()) return invalid_type(item, "a string");
            items.push_back(item.template get<std::string>());
          }
          target = std::move(items);
        } else if constexpr (std::is_same_v<T, bool>) {
          if (!value.is_boolean()) return invalid_type(value, "a boolean");
          target = value.template get<bool>();
        } else {
          static_assert(std::is_same_v<T, std::optional<std::uint8_t>>);
          if (value.is_null()) {
            target.reset();
          } else if (value.is_number_unsigned()) {
            const std::uint64_t n = value.template get<std::uint64_t>();
            if (n > 255) return "invalid value: " + describe_json_value(value) + ", expected u8";
            target = static_cast<std::uint8_t>(n);
          } else if (value.is_number_integer()) {
            const std::int64_t n = value.template get<std::int64_t>();
            if (n < 0 || n > 255) return "invalid value: " + describe_json_value(value) + ", expected u8";
            target = static_cast<std::uint8_t>(n);
          } else {
            return invalid_type(value, "u8");
          }
        }
        return std::nullopt;
      },
      member);
}

template <typename P>
Result<P, ErrorObject> extract_tool_parameters(const json* arguments) {
  auto fail = [](std::string reason) {
    return Err(ErrorObject{kInvalidParams, std::string(kDeserializePrefix) + " " + reason});
  };
  P record{};
  const std::span<const Field<P>> fields = P::fields();
  std::vector<bool> seen(fields.size(), false);
  if (arguments != nullptr && arguments->is_object()) {
    // nlohmann::json iterates an object in byte order of its keys.
    for (auto it = arguments->begin(); it != arguments->end(); ++it) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != it.key()) continue;
        if (std::optional<std::string> reason = read_field(record, fields[i].member, it.value())) {
          return fail(std::move(*reason));
        }
        seen[i] = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].member.index() == kRequiredText) {
      return fail("missing field `" + std::string(fields[i].name) + "`");
    }
  }
  return record;
}

#define VELKOR_INSTANTIATE(Type)                                                           \
  template SchemaRef generated_input_schema<Type>();                                      \
  template Result<SchemaRef> cached_input_schema<Type>();                                 \
  template Result<Type, ErrorObject> extract_tool_parameters<Type>(const json* arguments);

VELKOR_INSTANTIATE(ValidateParams)
VELKOR_INSTANTIATE(ValidateRulesParams)
VELKOR_INSTANTIATE(FindCircularDepsParams)
VELKOR_INSTANTIATE(ArchitectureParams)
VELKOR_INSTANTIATE(SuggestLayersParams)
VELKOR_INSTANTIATE(CheckImportParams)
VELKOR_INSTANTIATE(CheckDependencyParams)
VELKOR_INSTANTIATE(DeclareDependencyParams)
VELKOR_INSTANTIATE(ExplainDependencyParams)
VELKOR_INSTANTIATE(WouldCreateCycleParams)
VELKOR_INSTANTIATE(ContextParams)
VELKOR_INSTANTIATE(PlacementParams)

#undef VELKOR_INSTANTIATE

}  // namespace velkor::mcp
