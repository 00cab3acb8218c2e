#pragma once
// The server's side of the protocol: `ToolServer` (identity, tool listing,
// tool calls) and `handle_request`, which answers one request with exactly
// one response line.
//
// Shared state: the client's `initialize` parameters (`PeerInfo`), written at
// every `initialize` and read at every `tools/call`, behind a read-write lock.

#include <atomic>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "apps/mcp/tool_table.h"

namespace velkor::mcp {

// The text the server hands the assistant at `initialize`.
extern const std::string_view kInstructions;

// The protocol versions accepted from a client, oldest first.
inline constexpr std::string_view kAcceptedProtocolVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18",
                                                                 "2025-11-25", "2026-07-28"};

class PeerInfo {
 public:
  // Replaces the stored parameters with the client's newer ones.
  void store(std::optional<std::string> client_name, std::string rendering);
  // The `clientInfo.name` of the last `initialize`, if any.
  std::optional<std::string> client_name() const;

 private:
  mutable std::shared_mutex mutex_;
  bool stored_ = false;                    // guarded by mutex_
  std::optional<std::string> client_name_;  // guarded by mutex_
  std::string rendering_;                   // guarded by mutex_
};

struct RequestContext {
  std::string id;  // the request id as compact JSON text: 7 or "abc"
  PeerInfo* peer = nullptr;
  std::shared_ptr<std::atomic<bool>> cancelled;  // fired on notifications/cancelled; no tool watches it
};

class ToolServer {
 public:
  // Stores the client's parameters and returns the InitializeResult as
  // compact JSON, with "protocolVersion" "2025-11-25".
  std::string initialize(const nlohmann::json& params, const RequestContext& context) const;
  std::optional<Tool> get_tool(std::string_view name) const;
};

// The InitializeResult for `protocol_version`, as compact JSON.
std::string initialize_result_json(std::string_view protocol_version);

// Dispatches one request by method and returns its whole response line
// (without "\n"): {"jsonrpc":"2.0","id":...,"result":...} or "error".
// `params` may be nullptr. Logs the response at debug, an error at warn.
std::string handle_request(const ToolServer& server, std::string_view method, const nlohmann::json* params,
                           const RequestContext& context);

std::string response_line(std::string_view id, std::string_view result_json);
std::string error_line(std::optional<std::string_view> id, int code, std::string_view message);

// The result of a tool call on the wire: {"content":[{"type":"text",
// "text":...}],"isError":...}.
std::string tool_result_json(const ToolResult& result);
std::string tools_list_json();

}  // namespace velkor::mcp
