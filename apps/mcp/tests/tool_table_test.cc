/*
 * Pins down what clients of the tool table can observe: names and their order, the JSON listing,
 * exact lookup, and the texts of argument and prelude errors. Tool bodies are reached as
 * find_tool(name)->method->run(&arguments), so such a call passes through argument reading before
 * any body code. Two kinds of failure are kept apart: arguments that do not fit give an
 * ErrorObject, while a failed prelude or scan gives a normal ToolResult with is_error set. The
 * prelude helpers are also called directly, without a tool around them.
 */
#include "apps/mcp/tool_table.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/mcp/server.h"
#include "apps/mcp/tool_prelude.h"

namespace velkor::mcp {
namespace {

using nlohmann::json;

TEST(ToolRouterListAll, TwelveToolsSortedByName) {
  std::vector<std::string> names;
  for (const ToolSpec& spec : tool_specs()) names.emplace_back(spec.name);
  // Compares the whole sequence, so a new tool needs its name at its sorted place here and a
  // higher count in the listing test below.
  EXPECT_EQ(names, (std::vector<std::string>{"architecture", "check_dependency", "check_import", "context",
                                             "declare_dependency", "explain_dependency", "find_circular_dependencies",
                                             "placement", "suggest_layers", "validate", "validate_rules",
                                             "would_create_cycle"}));
}

TEST(ToolsListJson, EachToolHasOnlyNameDescriptionAndSchema) {
  const json list = json::parse(tools_list_json());
  // One member means that nothing stands beside "tools" in the listing.
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list.at("tools").size(), 12u);
  for (const json& tool : list.at("tools")) {
    // Three members plus the three names checked next leave no room for a further key.
    EXPECT_EQ(tool.size(), 3u) << tool.dump();
    EXPECT_TRUE(tool.contains("name") && tool.contains("description") && tool.contains("inputSchema"));
    EXPECT_EQ(tool.at("inputSchema").at("type"), json("object"));
  }
  // The text keeps the member order name, description, inputSchema.
  const std::string text = tools_list_json();
  // Has to look at the raw text: nlohmann::json keeps object keys sorted, so the parsed value
  // would show description first and could not reveal the written order.
  EXPECT_TRUE(text.starts_with(R"({"tools":[{"name":"architecture","description":"Return a compact)")) << text.substr(0, 80);
  const json& architecture = list.at("tools").at(0);
  // The inner quotes must be escaped in the listing; finding them plain after the parse shows that
  // they survive the round trip.
  EXPECT_NE(architecture.at("description").get<std::string>().find("(e.g. a feature area, or \"Between packages\")"),
            std::string::npos);
}

TEST(ToolServerGetTool, LookupIsExact) {
  const ToolServer server;
  EXPECT_TRUE(server.get_tool("validate").has_value());
  EXPECT_FALSE(server.get_tool("Validate").has_value());
  // The trailing space counts as part of the name, as nothing is trimmed before the lookup.
  EXPECT_FALSE(server.get_tool("validate ").has_value());
  EXPECT_FALSE(server.get_tool("validate").value().execution_task_support.has_value());
}

TEST(FindTool, ExactNamesOnlyAndTheNamingRule) {
  // Compares addresses, not contents: the lookup must return the table's own row. The loop
  // variable has to be a reference, since a copy would have another address.
  for (const ToolSpec& spec : tool_specs()) EXPECT_EQ(find_tool(spec.name), &spec) << spec.name;
  EXPECT_EQ(find_tool("Validate"), nullptr);
  // The binary search stops at "validate", the first name not below "validat", so the equality
  // check has to reject it.
  EXPECT_EQ(find_tool("validat"), nullptr);
  EXPECT_EQ(find_tool(""), nullptr);
  // Sorts after the last name, so the search ends past the table and nothing may be dereferenced.
  EXPECT_EQ(find_tool("zzz"), nullptr);
  EXPECT_FALSE(is_valid_tool_name("bad name!"));
  EXPECT_FALSE(is_valid_tool_name(""));
  // The letter itself is allowed, so these 129 characters are refused for their length.
  EXPECT_FALSE(is_valid_tool_name(std::string(129, 'a')));
  EXPECT_TRUE(is_valid_tool_name("a.b-c_D9"));
}

TEST(ToolRoute, ArgumentsThatDoNotFitNeverReachTheMethod) {
  // 256 is one above the largest 8-bit value, 255, so reading the parameters fails before the
  // tool's body gets a turn.
  const json bad = json::parse(R"({"path":"w","depth":256})");
  RouteOutcome outcome = find_tool("architecture")->method->run(&bad);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(),
            (ErrorObject{kInvalidParams, "failed to deserialize parameters: invalid value: integer `256`, expected u8"}));

  // Upper case on purpose: without the lower-casing in the prelude the answer would be an unknown
  // language and not the failed scan expected below.
  const json good = json::parse(R"({"path":"w","language":"RUST"})");
  RouteOutcome ran = find_tool("validate")->method->run(&good);
  ASSERT_TRUE(ran.ok());
  // The method ran: a workspace that does not exist fails its scan.
  EXPECT_TRUE(ran.value().is_error);
  // rfind with position 0 can match at the start alone, which makes this a prefix test; the reason
  // that follows the prefix is left open.
  EXPECT_EQ(ran.value().text.rfind("# Error\n\nFailed to scan workspace: ", 0), 0u) << ran.value().text;
}

TEST(ToolPrelude, LanguageIsLowerCasedThenParsed) {
  struct Case {
    std::optional<std::string> language;
    std::optional<std::uint8_t> want;  // nothing: an error result
  };
  // An absent language keeps the default marker, whereas an empty one is parsed and refused.
  // "TypeScript" shows that two names can lead to one Language value.
  const Case cases[] = {
      {std::nullopt, kDetectLanguage},
      {"RUST", static_cast<std::uint8_t>(Language::Rust)},
      {"Rust", static_cast<std::uint8_t>(Language::Rust)},
      {"TypeScript", static_cast<std::uint8_t>(Language::JavaScript)},
      {"", std::nullopt},
      {"Cobol", std::nullopt},
  };
  for (const Case& c : cases) {
    OrToolError<WorkspaceArgs> out = tool_prelude("ws", c.language, std::vector<std::string>{"target"});
    if (c.want) {
      // Stops the test here on a mismatch, since std::get on the wrong alternative would throw.
      ASSERT_TRUE(std::holds_alternative<WorkspaceArgs>(out)) << c.language.value_or("<absent>");
      const WorkspaceArgs& args = std::get<WorkspaceArgs>(out);
      EXPECT_EQ(args.language, *c.want);
      EXPECT_EQ(args.path, std::filesystem::path("ws"));
      EXPECT_EQ(args.ignore_paths, (std::vector<std::string>{"target"}));
    } else {
      // Dereferencing is fine in this branch: both rows without a wanted value carry a language.
      ASSERT_TRUE(std::holds_alternative<ToolResult>(out)) << *c.language;
    }
  }
  const ToolResult cobol = std::get<ToolResult>(tool_prelude("ws", std::string("COBOL"), std::nullopt));
  EXPECT_EQ(cobol, ToolResult::error("# Error\n\nUnknown language: cobol. Supported: rust, javascript (also "
                                     "typescript), php, python, kotlin, java, go, csharp, dart\n"));
  // Unicode capitals are lower-cased in the message too.
  const ToolResult greek = std::get<ToolResult>(tool_prelude("ws", std::string("ÄΩЖ"), std::nullopt));
  // One letter each from the Latin-1, Greek and Cyrillic ranges; Ж, for example, is 0x416 and
  // becomes 0x436.
  EXPECT_NE(greek.text.find("Unknown language: äωж."), std::string::npos) << greek.text;
}

TEST(RunContextTool, DirectionIsCheckedFirst) {
  // Direction and language are both wrong, so the message that comes back tells which check ran
  // first.
  json p = {{"path", "ws"}, {"node", "a::b"}, {"direction", "Sideways"}, {"language", "cobol"}};
  // Taking value() directly relies on a bad direction being a tool result, not an ErrorObject.
  auto run_context_tool = [](const json& arguments) { return find_tool("context")->method->run(&arguments).value(); };
  EXPECT_EQ(run_context_tool(p),
            ToolResult::error("# Error\n\nunknown direction `sideways` (expected incoming, outgoing or both)\n"));
  EXPECT_EQ(std::get<ContextDirection>(context_direction_arg(std::string("Incoming"))), ContextDirection::Incoming);
  EXPECT_EQ(std::get<ContextDirection>(context_direction_arg(std::nullopt)), ContextDirection::Both);
  // With the direction repaired, the same arguments get as far as the language check.
  p["direction"] = "OUTGOING";
  EXPECT_NE(run_context_tool(p).text.find("Unknown language: cobol"), std::string::npos);
}

TEST(ToolErrorResult, WrapsTheDisplayText) {
  EXPECT_EQ(tool_error_result(WorkspaceLoadError::scan("boom")),
            ToolResult::error("# Error\n\nFailed to scan workspace: boom\n"));
}

}  // namespace
}  // namespace velkor::mcp
