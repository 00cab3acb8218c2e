/*
 * Pins both sides of the tool parameters: the JSON schema advertised for each parameter type, and
 * the reading of a call's arguments into that type. The schema cases compare serialized text, so
 * wording, key order and the order of required fields all count. The reading cases go through
 * extract_tool_parameters and compare the exact error message or the fields that were filled in.
 * The two sides have to agree: a field whose schema allows null is read from null as empty, while
 * a plain string or boolean refuses it.
 */
#include "apps/mcp/params.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/mcp/tools_architecture.h"
#include "apps/mcp/tools_preflight.h"
#include "apps/mcp/tools_validation.h"

namespace velkor::mcp {
namespace {

using nlohmann::json;

// Object keys come out sorted, because nlohmann::json keeps them in an ordered map, so `node`
// precedes `path` under properties. The `required` array is not sorted and lists `path` first.
TEST(CachedInputSchema, PlacementIsTheExactDocument) {
  const Result<SchemaRef> schema = cached_input_schema<PlacementParams>();
  ASSERT_TRUE(schema.ok());
  EXPECT_EQ(
      (*schema.value()).dump(),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"node":{"description":"The node to place: a workspace path like `apps::web` or a layer name like `Apps`","type":"string"},"path":{"description":"Path to the workspace directory containing velkor.json","type":"string"}},"required":["path","node"],"type":"object"})");
}

TEST(CachedInputSchema, ArchitectureFieldKindsAndKeyOrder) {
  const SchemaRef schema = cached_input_schema<ArchitectureParams>().value();
  const json& props = schema->at("properties");
  // An optional number admits null and defaults to it. The bounds are those of the uint8 type, 0
  // to 255; the cap of 4 is only told in the description, so a depth of 255 still fits the schema.
  EXPECT_EQ(props.at("depth").dump(),
            R"({"default":null,"description":"Drill-down depth: 0 = packages only (default), 1 = top-level modules, 2+ = sub-modules. Capped at 4. With `view`, overrides the view's depth.","format":"uint8","maximum":255,"minimum":0,"type":["integer","null"]})");
  EXPECT_EQ(props.at("ignore_paths").dump(),
            R"({"default":null,"description":"List of directory names to ignore","items":{"type":"string"},"type":["array","null"]})");
  EXPECT_EQ(props.at("language").at("type").dump(), R"(["string","null"])");
  // The size is counted in bytes, so any edit of this description that changes its length has to
  // change the number here.
  EXPECT_EQ(props.at("view").at("description").get<std::string>().size(), 220u);
  EXPECT_EQ(schema->at("required").dump(), R"(["path"])");
}

// A flag has a default but no null in its type, unlike the optional fields. In `required`, sorted
// names would give from, path, to; the expected path, from, to shows that declaration order is
// kept.
TEST(CachedInputSchema, FlagDefaultsToFalseAndRequiredFollowsDeclarationOrder) {
  const SchemaRef find = cached_input_schema<FindCircularDepsParams>().value();
  EXPECT_EQ(find->at("properties").at("evidence").at("default"), json(false));
  EXPECT_EQ(find->at("properties").at("evidence").at("type"), json("boolean"));
  EXPECT_EQ(cached_input_schema<CheckImportParams>().value()->at("required").dump(), R"(["path","from","to"])");
  EXPECT_EQ(cached_input_schema<DeclareDependencyParams>().value()->at("required").dump(), R"(["path","from","to"])");
  EXPECT_EQ(cached_input_schema<ContextParams>().value()->at("required").dump(), R"(["path","node"])");
}

// Compares the advertised schema of P with the generated one it is made from: the generated root
// still carries the type's name and description, the advertised root has neither. `name` only
// labels failures.
template <typename P>
void expect_root_members(const char* name) {
  const SchemaRef advertised = cached_input_schema<P>().value();
  std::vector<std::string> keys;
  // Iteration follows sorted key order and the whole list is compared, so an extra root member
  // fails as surely as a missing one.
  for (auto it = advertised->begin(); it != advertised->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"$schema", "properties", "required", "type"})) << name;
  const SchemaRef generated = generated_input_schema<P>();
  EXPECT_EQ(generated->at("title"), json(P::kName)) << name;
  EXPECT_EQ(generated->at("description"), json(P::kDescription)) << name;
  // Built once: every caller gets the same shared object.
  EXPECT_EQ(advertised.get(), cached_input_schema<P>().value().get()) << name;
}

TEST(CachedInputSchema, AdvertisedRootsDropTitleAndDescription) {
  expect_root_members<ValidateParams>("ValidateParams");
  expect_root_members<ValidateRulesParams>("ValidateRulesParams");
  expect_root_members<FindCircularDepsParams>("FindCircularDepsParams");
  expect_root_members<ArchitectureParams>("ArchitectureParams");
  expect_root_members<SuggestLayersParams>("SuggestLayersParams");
  expect_root_members<CheckImportParams>("CheckImportParams");
  expect_root_members<CheckDependencyParams>("CheckDependencyParams");
  expect_root_members<DeclareDependencyParams>("DeclareDependencyParams");
  expect_root_members<ExplainDependencyParams>("ExplainDependencyParams");
  expect_root_members<WouldCreateCycleParams>("WouldCreateCycleParams");
  expect_root_members<ContextParams>("ContextParams");
  expect_root_members<PlacementParams>("PlacementParams");
}

// Three different refusals: no type at all, a type that is a string other than object, and a type
// that is not a string, which is quoted back as JSON text.
TEST(AdvertisedSchema, RefusesRootsThatAreNoObjectSchema) {
  EXPECT_EQ(advertised_schema(json::object()).error(),
            "Schema is missing 'type' field. MCP specification requires inputSchema to have root type 'object'.");
  EXPECT_EQ(advertised_schema(json{{"type", "array"}}).error(),
            "MCP specification requires tool inputSchema to have root type 'object', but found 'array'.");
  EXPECT_EQ(advertised_schema(json{{"type", 3}}).error(),
            "Schema 'type' field has unexpected format: 3. Expected \"object\".");
}

// Gives the error message for `arguments`, or "ok" when they are accepted. Since the caller puts a
// prefix before each expected text, "ok" can never match, and an unexpected acceptance fails
// visibly. The error code is checked here, so the table needs only messages.
template <typename P>
std::string reason_for(const char* arguments) {
  const json args = json::parse(arguments);
  Result<P, ErrorObject> read = extract_tool_parameters<P>(&args);
  if (read.ok()) return "ok";
  EXPECT_EQ(read.error().code, kInvalidParams);
  return read.error().message;
}

TEST(ExtractToolParameters, ReasonsOfArgumentsThatDoNotFit) {
  struct Case {
    std::string got;
    const char* want;
  };
  const std::string p = "failed to deserialize parameters: ";
  // The calls run while this array is being built, before the loop below. With both `from` and
  // `to` absent, the first declared one is named. For a u8 the kind of number is judged before its
  // range: 256 is an integer just past 255 and gives an invalid value, while 100.0 is refused as
  // floating point although it is whole.
  const Case cases[] = {
      {reason_for<ValidateParams>("{}"), "missing field `path`"},
      {reason_for<CheckImportParams>(R"({"path":"w","to":"b"})"), "missing field `from`"},
      {reason_for<CheckImportParams>(R"({"path":"w"})"), "missing field `from`"},
      // Keys are read in byte order: `language` comes before `path`.
      {reason_for<ValidateParams>(R"({"path":5,"language":7})"), "invalid type: integer `7`, expected a string"},
      {reason_for<ValidateParams>(R"({"Path":"w"})"), "missing field `path`"},
      {reason_for<ValidateParams>(R"({"path":null})"), "invalid type: null, expected a string"},
      {reason_for<FindCircularDepsParams>(R"({"path":"w","evidence":null})"), "invalid type: null, expected a boolean"},
      {reason_for<ArchitectureParams>(R"({"path":"w","depth":256})"), "invalid value: integer `256`, expected u8"},
      {reason_for<ArchitectureParams>(R"({"path":"w","depth":-1})"), "invalid value: integer `-1`, expected u8"},
      {reason_for<ArchitectureParams>(R"({"path":"w","depth":1.5})"),
       "invalid type: floating point `1.5`, expected u8"},
      {reason_for<ArchitectureParams>(R"({"path":"w","depth":100.0})"),
       "invalid type: floating point `100.0`, expected u8"},
      {reason_for<ArchitectureParams>(R"({"path":"w","depth":true})"), "invalid type: boolean `true`, expected u8"},
      {reason_for<ArchitectureParams>(R"({"path":"w","depth":"2"})"), "invalid type: string \"2\", expected u8"},
      {reason_for<ValidateParams>(R"({"path":"w","ignore_paths":["target",3]})"),
       "invalid type: integer `3`, expected a string"},
      {reason_for<ValidateParams>(R"({"path":"w","ignore_paths":"target"})"),
       "invalid type: string \"target\", expected a sequence"},
      {reason_for<ValidateParams>(R"({"path":"w","since":{"a":1}})"), "invalid type: map, expected a string"},
      {reason_for<ValidateParams>(R"({"path":["w"]})"), "invalid type: sequence, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, p + c.want);
}

TEST(DescribeJsonValue, StringsAreQuotedWithEscapes) {
  EXPECT_EQ(describe_json_value(json("a\"b\\c\n\t\r")), R"(string "a\"b\\c\n\t\r")");
  // The explicit length of 2 keeps the zero byte, which would otherwise end the literal. It prints
  // as \0, while the escape byte, having no short form, prints as its hexadecimal code in braces.
  EXPECT_EQ(describe_json_value(json(std::string("\x1b\0", 2))), R"(string "\u{1b}\0")");
  // This is the largest unsigned 64-bit value, so it must stay an integer and not pass through a
  // double or a signed type.
  EXPECT_EQ(describe_json_value(json::parse("18446744073709551615")), "integer `18446744073709551615`");
  // The exponent makes the parser produce a double. It is written out in full, with .0 added to
  // mark it as floating point.
  EXPECT_EQ(describe_json_value(json::parse("1e20")), "floating point `100000000000000000000.0`");
  EXPECT_EQ(describe_json_value(json::parse("0.1")), "floating point `0.1`");
}

// 255 is the upper bound of depth and must be accepted. An explicit null leaves `language` empty,
// and the unknown key `extra` is skipped whole, nested values included.
TEST(ExtractToolParameters, ReadsEveryKindAndSkipsUnknownKeys) {
  const json args = json::parse(
      R"({"path":"/w","language":null,"ignore_paths":["a","b"],"depth":255,"view":"Core","extra":[1,{"x":null}]})");
  const ArchitectureParams p = extract_tool_parameters<ArchitectureParams>(&args).value();
  EXPECT_EQ(p.path, "/w");
  EXPECT_FALSE(p.language.has_value());
  EXPECT_EQ(p.ignore_paths, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.depth, std::optional<std::uint8_t>(255));
  EXPECT_EQ(p.view, std::optional<std::string>("Core"));

  // An absent flag reads as false, although null for the same flag is refused in the table above.
  const json flags = json::parse(R"({"path":"w"})");
  EXPECT_FALSE(extract_tool_parameters<FindCircularDepsParams>(&flags).value().evidence);
  // A call without arguments passes a null pointer, which reads like an empty object: the first
  // required field is reported missing.
  EXPECT_EQ(extract_tool_parameters<ValidateParams>(nullptr).error().message,
            "failed to deserialize parameters: missing field `path`");
}

}  // namespace
}  // namespace velkor::mcp
