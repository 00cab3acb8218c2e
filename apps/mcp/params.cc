/*
 * Builds tool input schemas from lists of field shapes and reads call arguments against the same
 * lists. A generated schema passes through advertised_schema, which checks its root and strips a
 * copy of it. read_tool_arguments matches keys to field indexes and leaves storing to its
 * callback, which extract_tool_parameters points at the read_field_value overload for the member's
 * type. Those overloads return a plain reason on failure, and the walk wraps it once into an
 * invalid-params error.
 */
#include "apps/mcp/params.h"

#include <charconv>
#include <mutex>

#include <nlohmann/json.hpp>

#include "apps/mcp/text.h"
#include "model/escaping.h"

namespace velkor::mcp {

using nlohmann::json;

// ---- Schemas -------------------------------------------------------------

// nlohmann::json keeps object keys sorted, which is exactly the byte order
// the documents are written in ("$schema" < "properties" < "required" <
// "type").
static json property_of(std::size_t kind, std::string_view description) {
  json property = json::object();
  property["description"] = description;
  // The types offered here have to match what the read_field_value overloads accept. Optional
  // kinds admit null because their readers treat it as absent; a flag does not, because its reader
  // refuses null. A required text gets no default.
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
      // The bounds are those of std::uint8_t, which the reader enforces again on the actual value.
      property["minimum"] = 0;
      property["maximum"] = 255;
      property["default"] = nullptr;
      break;
  }
  return property;
}

SchemaRef generate_input_schema(std::string_view title, std::string_view description,
                                const std::vector<FieldShape>& fields) {
  json root = json::object();
  json properties = json::object();
  json required = json::array();
  for (const FieldShape& field : fields) {
    properties[std::string(field.name)] = property_of(field.kind, field.description);
    // Only required texts enter the list; when there are none, "required" is still written, as an
    // empty array.
    if (field.kind == kRequiredText) required.push_back(field.name);
  }
  root["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  root["description"] = description;
  root["properties"] = std::move(properties);
  root["required"] = std::move(required);
  root["title"] = title;
  root["type"] = "object";
  return std::make_shared<const json>(std::move(root));
}

Result<json> advertised_schema(const json& generated) {
  // The ternary keeps find away from a root that is no object; the test below then refuses such a
  // root with the same message as a missing "type".
  auto type = generated.is_object() ? generated.find("type") : generated.end();
  if (!generated.is_object() || type == generated.end()) {
    return Err(std::string(
        "Schema is missing 'type' field. MCP specification requires inputSchema to have root type 'object'."));
  }
  // A type given as a list ends here: ["object","null"] is reported in its JSON form, while a
  // plain "array" passes this test and fails the next one.
  if (!type->is_string()) {
    return Err("Schema 'type' field has unexpected format: " + type->dump() + ". Expected \"object\".");
  }
  if (type->get<std::string>() != "object") {
    return Err("MCP specification requires tool inputSchema to have root type 'object', but found '" +
               type->get<std::string>() + "'.");
  }
  // Works on a copy, so the generated schema keeps its title and description. The erasures touch
  // the root only; the descriptions of the properties remain.
  json advertised = generated;
  advertised.erase("title");
  advertised.erase("description");
  return advertised;
}

// The pointer is dereferenced unchecked, so it must not be null. A refusal is passed on with its
// text unchanged.
Result<SchemaRef> advertised_input_schema(const SchemaRef& generated) {
  Result<json> advertised = advertised_schema(*generated);
  if (!advertised.ok()) return Err(std::move(advertised).error());
  return SchemaRef(std::make_shared<const json>(std::move(advertised).value()));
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
    // Kept apart from the signed case so that values above the signed 64-bit maximum print
    // correctly.
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: {
      // Shortest text that reads back as the same double, never with an
      // exponent, and with ".0" when it has no fraction: 1.5, 100.0.
      char buffer[400];
      const double d = value.get<double>();
      // Fixed notation can be long: the largest double has 309 digits before the point, which the
      // buffer holds. std::to_string steps in if the conversion reports an error.
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
      std::string text = ec == std::errc() ? std::string(buffer, end) : std::to_string(d);
      // 100.0 is converted to "100" and gets ".0" here. The second test excludes "inf" and "nan",
      // which also have no point but contain letters.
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

// On a mismatch the target is left untouched, as in the other overloads.
std::optional<std::string> read_field_value(const json& value, std::string& target) {
  if (!value.is_string()) return invalid_type(value, "a string");
  target = value.get<std::string>();
  return std::nullopt;
}

std::optional<std::string> read_field_value(const json& value, std::optional<std::string>& target) {
  if (value.is_null()) {
    target.reset();
  } else if (value.is_string()) {
    target = value.get<std::string>();
  } else {
    return invalid_type(value, "a string");
  }
  return std::nullopt;
}

std::optional<std::string> read_field_value(const json& value, std::optional<std::vector<std::string>>& target) {
  if (value.is_null()) {
    target.reset();
    return std::nullopt;
  }
  if (!value.is_array()) return invalid_type(value, "a sequence");
  // Items are collected aside and moved over at the end, so a bad element does not leave a
  // half-filled target.
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const json& item : value) {
    // The reason describes the element and not the list: ["a",7] gives "invalid type: integer `7`,
    // expected a string".
    if (!item.is_string()) return invalid_type(item, "a string");
    items.push_back(item.get<std::string>());
  }
  target = std::move(items);
  return std::nullopt;
}

std::optional<std::string> read_field_value(const json& value, bool& target) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  target = value.get<bool>();
  return std::nullopt;
}

std::optional<std::string> read_field_value(const json& value, std::optional<std::uint8_t>& target) {
  if (value.is_null()) {
    target.reset();
  } else if (value.is_number_unsigned()) {
    const std::uint64_t n = value.get<std::uint64_t>();
    // The range check must precede the cast, which would turn 300 into 44. An integer out of range
    // is an "invalid value", whereas 1.5 or a string is an "invalid type".
    if (n > 255) return "invalid value: " + describe_json_value(value) + ", expected u8";
    target = static_cast<std::uint8_t>(n);
  } else if (value.is_number_integer()) {
    const std::int64_t n = value.get<std::int64_t>();
    if (n < 0 || n > 255) return "invalid value: " + describe_json_value(value) + ", expected u8";
    target = static_cast<std::uint8_t>(n);
  } else {
    return invalid_type(value, "u8");
  }
  return std::nullopt;
}

std::optional<ErrorObject> read_tool_arguments(const json* arguments, const std::vector<FieldShape>& fields,
                                               ReadField read, void* state) {
  auto fail = [](std::string reason) {
    // call_tool in server.cc recognises this prefix and turns such an error into a tool result, so
    // the two places must agree on it.
    return ErrorObject{kInvalidParams, std::string(kDeserializePrefix) + " " + reason};
  };
  std::vector<bool> seen(fields.size(), false);
  // A null pointer or a non-object counts as no arguments; the check for required fields below
  // still runs.
  if (arguments != nullptr && arguments->is_object()) {
    // nlohmann::json iterates an object in byte order of its keys.
    for (auto it = arguments->begin(); it != arguments->end(); ++it) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != it.key()) continue;
        // Stops at the first value that does not fit. Values of earlier keys are already stored in
        // `state` by then, so a caller should discard it on error, as extract_tool_parameters
        // does.
        if (std::optional<std::string> reason = read(state, i, it.value())) return fail(std::move(*reason));
        seen[i] = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Runs after all values were read, so a value of the wrong type is reported ahead of a missing
    // field. Among several missing fields the first in declaration order is named.
    if (!seen[i] && fields[i].kind == kRequiredText) return fail("missing field `" + std::string(fields[i].name) + "`");
  }
  return std::nullopt;
}

}  // namespace velkor::mcp
