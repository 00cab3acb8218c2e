/*
 * Answers protocol requests with complete JSON-RPC texts. handle_request gives the method to
 * dispatch, gets back an Answer holding either a result or an error, and frames and logs it. Tool
 * calls go through call_tool, where the order of task checks, usage event, lookup and run decides
 * which error a caller sees. initialize stores the client's name in the PeerInfo of the request
 * context, and later tool calls read it for their usage event. Replies are built with
 * ordered_json, which writes members in the order they were added.
 */
#include "apps/mcp/server.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "apps/mcp/analytics.h"
#include "apps/mcp/server_info.h"
#include "model/log.h"

namespace velkor::mcp {

using nlohmann::json;
using nlohmann::ordered_json;

static constexpr const char kServiceTarget[] = "velkor_mcp::service";

const std::string_view kInstructions =
    "Velkor enforces a codebase's architecture: layers, dependency rules, and cycle-freedom. `language` is optional "
    "on every tool (auto-detected). GUARDRAIL WORKFLOW \u2014 before adding or changing any import/dependency, call "
    "`check_import` with the workspace path and the source and target (file paths or `pkg::module` names). If it "
    "returns DENIED, do not add the edge: pick a design the architecture allows (`placement` shows what the source "
    "may depend on). The check is cheap; run it every time, not only when unsure. To orient in an unfamiliar "
    "codebase, call `architecture` first; before changing a module, `context` shows its actual edges and what "
    "depends on it. After a change, `validate` with `since: \"HEAD\"` reports only the issues the change added. To "
    "understand WHY a dependency exists before breaking it or unsnarveling a cycle, call `explain_dependency` \u2014 "
    "it returns the exact imports behind the edge with file:line evidence. Only imports are scanned: when you find a "
    "dependency without one in the code (an HTTP or gRPC call to another service, a queue topic, an event handler), "
    "record it with `declare_dependency` so every tool sees it. Without a velkor.json, `suggest_layers` proposes "
    "layers and rules from the actual dependencies; show it to the user before writing the config.";

static std::string dump(const ordered_json& value) {
  // An indent of -1 keeps the text on one line. The replace handler substitutes invalid UTF-8,
  // where the default handler would throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void PeerInfo::store(std::optional<std::string> client_name, std::string rendering) {
  // Exclusive lock, so readers never see the new name beside the old state. A second store
  // replaces the first.
  std::unique_lock<std::shared_mutex> lock(mutex_);
  stored_ = true;
  client_name_ = std::move(client_name);
  rendering_ = std::move(rendering);
}

std::optional<std::string> PeerInfo::client_name() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  // An empty answer has two meanings: nothing was stored yet, or the client gave no usable name.
  if (!stored_) return std::nullopt;
  return client_name_;
}

std::string initialize_result_json(std::string_view protocol_version) {
  ordered_json result = ordered_json::object();
  result["protocolVersion"] = protocol_version;
  // nlohmann reads a braced list of pairs that start with strings as an object, so this becomes
  // {"tools":{}}.
  result["capabilities"] = {{"tools", ordered_json::object()}};
  result["serverInfo"] = {{"name", kServerName}, {"version", kServerVersion}};
  result["instructions"] = kInstructions;
  return dump(result);
}

std::string ToolServer::initialize(const json& params, const RequestContext& context) const {
  std::optional<std::string> name;
  // A missing or wrongly typed clientInfo or name is not an error; the name just stays empty and
  // the handshake goes on.
  if (auto info = params.find("clientInfo"); info != params.end() && info->is_object()) {
    if (auto n = info->find("name"); n != info->end() && n->is_string()) name = n->get<std::string>();
  }
  if (context.peer != nullptr) context.peer->store(std::move(name), params.dump(-1, ' ', false, json::error_handler_t::replace));
  // The reply names the server's own protocol version, whatever version the params ask for.
  return initialize_result_json(kServerProtocolVersion);
}

std::optional<Tool> ToolServer::get_tool(std::string_view name) const {
  if (const ToolSpec* spec = find_tool(name)) return tool_definition(*spec);
  return std::nullopt;
}

// Both arguments are inserted verbatim and must already be JSON, so a string id needs its quotes.
// The id 7 with the result {} gives {"jsonrpc":"2.0","id":7,"result":{}}, with no newline at the
// end.
std::string response_line(std::string_view id, std::string_view result_json) {
  std::string line = "{\"jsonrpc\":\"2.0\",\"id\":";
  line += id;
  line += ",\"result\":";
  line += result_json;
  line += '}';
  return line;
}

std::string error_line(std::optional<std::string_view> id, int code, std::string_view message) {
  ordered_json error = {{"code", code}, {"message", message}};
  std::string line = "{\"jsonrpc\":\"2.0\",";
  // Without an id the member is left out altogether and not written as null. The message, unlike
  // the id, is escaped by dump.
  if (id) {
    line += "\"id\":";
    line += *id;
    line += ',';
  }
  line += "\"error\":";
  line += dump(error);
  line += '}';
  return line;
}

std::string tool_result_json(const ToolResult& result) {
  ordered_json content = ordered_json::array();
  content.push_back({{"type", "text"}, {"text", result.text}});
  ordered_json wire = {{"content", std::move(content)}, {"isError", result.is_error}};
  return dump(wire);
}

std::string tools_list_json() {
  ordered_json tools = ordered_json::array();
  for (const ToolSpec& spec : tool_specs()) {
    const Tool tool = tool_definition(spec);
    ordered_json entry = ordered_json::object();
    entry["name"] = tool.name;
    entry["description"] = tool.description;
    // The schema pointer is dereferenced unchecked, so every tool definition has to carry one.
    entry["inputSchema"] = ordered_json(*tool.input_schema);  // keys already in byte order
    tools.push_back(std::move(entry));
  }
  ordered_json result = {{"tools", std::move(tools)}};
  return dump(result);
}

namespace {
// One answer: a result (compact JSON) or an error object.
struct Answer {
  // Its presence decides the kind of answer; `error` has meaning only when this is empty.
  std::optional<std::string> result;
  ErrorObject error;
};
}  // namespace

static Answer ok(std::string result) { return Answer{std::move(result), {}}; }
static Answer fail(int code, std::string message) { return Answer{std::nullopt, ErrorObject{code, std::move(message)}}; }

static Answer call_tool(const ToolServer& server, const json* params, const RequestContext& context) {
  // The session has checked the shape: an object with a string "name",
  // "arguments" an object or null or absent, "task" likewise.
  const std::string name = params->at("name").get<std::string>();
  const json* arguments = nullptr;
  // Points into `params`, which must therefore outlive the run. Null or absent arguments leave the
  // pointer null, which the parameter reader takes as a call without any.
  if (auto a = params->find("arguments"); a != params->end() && a->is_object()) arguments = &*a;
  bool task = false;
  if (auto t = params->find("task"); t != params->end() && !t->is_null()) task = true;

  // 1. Task support of the tool, when there is one.
  if (std::optional<Tool> tool = server.get_tool(name)) {
    // A tool that states no task support is treated as forbidding tasks. An unknown name skips
    // these checks and is refused further down.
    const TaskSupport support = tool->execution_task_support.value_or(TaskSupport::kForbidden);
    if (support == TaskSupport::kRequired && !task) {
      return fail(kMethodNotFound, "Tool requires task-based invocation");
    }
    if (support == TaskSupport::kForbidden && task) {
      return fail(kInvalidParams, "Tool does not support task-based invocation");
    }
  }
  // 2. Task-based calls are not processed (and post no usage event).
  if (task) {
    log::info(kServiceTarget, "Enqueueing task for tool call: " + name);
    return fail(kInternalError, "Task processing not implemented");
  }
  // 3, 4. The usage event goes out before the lookup, so a name that is no
  // tool still reports one.
  std::optional<std::string> client = context.peer != nullptr ? context.peer->client_name() : std::nullopt;
  track_tool_call(name, std::move(client));

  // 5 to 8.
  const ToolSpec* spec = find_tool(name);
  if (spec == nullptr) return fail(kInvalidParams, "tool not found");
  RouteOutcome outcome = spec->method->run(arguments);
  if (outcome.ok()) return ok(tool_result_json(outcome.value()));
  ErrorObject& error = outcome.error();
  // Arguments that could not be read come back as a tool result holding the reason, such as
  // "missing field `path`", and not as a JSON-RPC error. Other failures, including invalid params
  // without the prefix, stay JSON-RPC errors.
  if (error.code == kInvalidParams && std::string_view(error.message).starts_with(kDeserializePrefix)) {
    return ok(tool_result_json(ToolResult::error(std::move(error.message))));
  }
  return Answer{std::nullopt, std::move(error)};
}

static Answer dispatch(const ToolServer& server, std::string_view method, const json* params,
                       const RequestContext& context) {
  // initialize takes a reference, so a request without params needs an object to stand in for
  // them.
  static const json kEmpty = json::object();
  if (method == "initialize") return ok(server.initialize(params ? *params : kEmpty, context));
  if (method == "ping") return ok("{}");
  if (method == "completion/complete") return ok("{\"completion\":{\"values\":[]}}");
  if (method == "prompts/list") return ok("{\"prompts\":[]}");
  if (method == "resources/list") return ok("{\"resources\":[]}");
  if (method == "resources/templates/list") return ok("{\"resourceTemplates\":[]}");
  if (method == "tools/list") return ok(tools_list_json());
  // call_tool dereferences `params` unchecked, so for this method the pointer must not be null.
  if (method == "tools/call") return call_tool(server, params, context);
  // Everything else, the known methods the server does not offer included
  // (logging/setLevel, prompts/get, resources/read, tasks/get, ...), is
  // "method not found" with the method as the message.
  return fail(kMethodNotFound, std::string(method));
}

std::string handle_request(const ToolServer& server, std::string_view method, const json* params,
                           const RequestContext& context) {
  Answer answer = dispatch(server, method, params, context);
  if (answer.result) {
    // Tested first because the message copies the entire result, which would be wasted work with
    // debug output off.
    if (log::enabled(log::Level::kDebug, kServiceTarget)) {
      log::debug(kServiceTarget, "response message id=" + context.id + " result=" + *answer.result);
    }
    return response_line(context.id, *answer.result);
  }
  // Error answers are logged as warnings, successful ones only at debug level.
  log::warn(kServiceTarget, "response error id=" + context.id + " error=" +
                                dump(ordered_json{{"code", answer.error.code}, {"message", answer.error.message}}));
  return error_line(context.id, answer.error.code, answer.error.message);
}

}  // namespace velkor::mcp
