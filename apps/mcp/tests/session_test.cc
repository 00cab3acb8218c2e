/*
 * Tests the message layer in memory, with no server process. Raw lines go into classify_message,
 * which sorts them into kinds, and request methods go through the answer helper into
 * handle_request, whose reply is compared as text or as parsed JSON. Each helper call builds its
 * own ToolServer, so the only state that can pass from one request to the next is the PeerInfo a
 * test hands in.
 */
#include "apps/mcp/session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace velkor::mcp {
namespace {

using nlohmann::json;

// The failing line is printed with the mismatch, because the cases carry no names of their own.
TEST(ClassifyMessage, KindsOfLines) {
  struct Case {
    const char* line;
    MessageKind want;
  };
  // A well-formed envelope is judged further by its method. tools/call without a name is
  // kMalformed, while the unknown vendor/thing may carry even an array as params. A bad envelope,
  // such as version 1.0 or the id 1.5, is kParseError. The case that starts with three raw bytes
  // has a UTF-8 byte order mark, which must not spoil the parse.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", MessageKind::kRequest},
      {"\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":\"ping\"}", MessageKind::kRequest},
      {R"({"jsonrpc":"2.0","id":1,"method":"vendor/thing","params":[1]})", MessageKind::kRequest},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", MessageKind::kNotification},
      {R"({"jsonrpc":"2.0","method":"vendor/note","params":{"a":1}})", MessageKind::kNotification},
      {R"({"jsonrpc":"2.0","id":1,"result":{}})", MessageKind::kResponse},
      {R"({"jsonrpc":"2.0","error":{"code":-1,"message":"x"}})", MessageKind::kError},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"arguments":{}}})", MessageKind::kMalformed},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"v","arguments":"x"}})",
       MessageKind::kMalformed},
      {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})", MessageKind::kMalformed},
      {"", MessageKind::kSkip},
      // A vendor notification with odd params, or an unknown notification
      // with an id, is dropped without an answer.
      {R"({"jsonrpc":"2.0","method":"vendor/note","params":7})", MessageKind::kSkip},
      {R"({"jsonrpc":"2.0","id":1,"method":"notifications/vendor"})", MessageKind::kSkip},
      {"{}", MessageKind::kParseError},
      {"hello", MessageKind::kParseError},
      {"[1,2]", MessageKind::kParseError},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", MessageKind::kParseError},
      {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", MessageKind::kParseError},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", MessageKind::kParseError},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", MessageKind::kParseError},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})", MessageKind::kParseError},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_message(c.line).kind, c.want) << c.line;
  // The brackets balance, so this is valid JSON nested 600 deep. It is no object, so the kind is
  // the same as for [1,2]; what the line adds is the depth, which the classifier has to survive.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_EQ(classify_message(deep).kind, MessageKind::kParseError);
  // The id is kept as JSON text, with its quotes and its escape, so a reply can repeat it exactly
  // and the string "1" stays distinct from the number 1.
  const IncomingMessage m = classify_message(R"({"jsonrpc":"2.0","id":"x\"y","method":"tools/list"})");
  EXPECT_EQ(m.id, R"("x\"y")");
  EXPECT_EQ(m.method, "tools/list");
}

// Runs one request as id 7 and returns the reply. Null params stand for a request without a params
// member, which is different from an empty object.
std::string answer(const char* method, const char* params = nullptr, PeerInfo* peer = nullptr) {
  const ToolServer server;
  // The optional owns the parsed value for the whole call, since handle_request gets only a
  // pointer into it.
  const std::optional<json> p = params ? std::optional<json>(json::parse(params)) : std::nullopt;
  const RequestContext context{"7", peer, nullptr};
  return handle_request(server, method, p ? &*p : nullptr, context);
}

TEST(HandleRequest, DefaultAnswers) {
  struct Case {
    const char* method;
    const char* want;
  };
  // Replies are compared as whole strings, so the order of the keys counts too. Listing something
  // the server does not offer gives an empty list, while using it gives -32601 with the method's
  // name as the message.
  const Case cases[] = {
      {"ping", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      {"completion/complete", R"({"jsonrpc":"2.0","id":7,"result":{"completion":{"values":[]}}})"},
      {"prompts/list", R"({"jsonrpc":"2.0","id":7,"result":{"prompts":[]}})"},
      {"resources/list", R"({"jsonrpc":"2.0","id":7,"result":{"resources":[]}})"},
      {"resources/templates/list", R"({"jsonrpc":"2.0","id":7,"result":{"resourceTemplates":[]}})"},
      {"logging/setLevel", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"logging/setLevel"}})"},
      {"prompts/get", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"prompts/get"}})"},
      {"resources/read", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"resources/read"}})"},
      {"resources/subscribe", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"resources/subscribe"}})"},
      {"tasks/cancel", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"tasks/cancel"}})"},
      {"vendor/x", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"vendor/x"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.method), c.want) << c.method;
  // The cursor changes nothing: all 12 tools come in one page, and no nextCursor invites another
  // request.
  const json list = json::parse(answer("tools/list", R"({"cursor":"abc"})"));
  EXPECT_EQ(list.at("result").at("tools").size(), 12u);
  EXPECT_FALSE(list.at("result").contains("nextCursor"));
}

TEST(HandleRequest, ToolCallRoad) {
  struct Case {
    const char* params;
    const char* want;
  };
  // An unknown tool is a JSON-RPC error, but bad arguments to a known tool are a normal result
  // with isError set. A task member is looked at before the tool's name is refused: nope gives
  // -32602 alone and -32603 with a task. Null arguments count as none, so both forms report the
  // same absent field.
  const Case cases[] = {
      {R"({"name":"nope"})", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"tool not found"}})"},
      {R"({"name":"validate","task":{}})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Tool does not support task-based invocation"}})"},
      {R"({"name":"nope","task":{}})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32603,"message":"Task processing not implemented"}})"},
      {R"({"name":"validate"})",
       R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"failed to deserialize parameters: missing field `path`"}],"isError":true}})"},
      {R"({"name":"validate","arguments":null})",
       R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"failed to deserialize parameters: missing field `path`"}],"isError":true}})"},
      {R"({"name":"placement","arguments":{"path":"w","node":"n"}})",
       R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"## Placement: n\n\n- Layer: none (not in any declared layer)\n- May depend on: nothing\n- May be depended on by: nothing\n"}],"isError":false}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer("tools/call", c.params), c.want) << c.params;
}

// The handler answers 2025-11-25 although 2024-11-05 was asked for. Over stdio the first
// initialize gets the version it asked for, so that choice is not made here.
TEST(HandleRequest, InitializeStoresTheClientAndAnswersTheServerVersion) {
  PeerInfo peer;
  EXPECT_FALSE(peer.client_name().has_value());
  const json reply = json::parse(answer(
      "initialize", R"({"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"x","version":"1"}})",
      &peer));
  EXPECT_EQ(reply.at("result").at("protocolVersion"), json("2025-11-25"));
  EXPECT_EQ(reply.at("result").at("capabilities").dump(), R"({"tools":{}})");
  EXPECT_EQ(reply.at("result").at("serverInfo").dump(), R"({"name":"velkor","version":"0.4.1"})");
  EXPECT_EQ(peer.client_name(), std::optional<std::string>("x"));
  (void)answer("initialize", R"({"protocolVersion":"x","capabilities":{},"clientInfo":{"name":"y","version":"1"}})",
               &peer);
  // A second initialize replaces the stored name, even though its protocol version is no date at
  // all.
  EXPECT_EQ(peer.client_name(), std::optional<std::string>("y"));
}

}  // namespace
}  // namespace velkor::mcp
