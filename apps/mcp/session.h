#pragma once
// One protocol session over the line transport: the start-up handshake up to
// the answer to `initialize`, then the service loop, which starts one task
// per request (answers go out in the order they finish), handles
// notifications and cancellation, and after the end of input drains the
// answers still in flight for at most 5 seconds.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "apps/mcp/server.h"
#include "apps/mcp/transport.h"
#include "model/result.h"

namespace velkor::mcp {

// Where request and notification tasks run.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// What one line of input is.
enum class MessageKind {
  kRequest,       // "id" and "method"
  kNotification,  // "method", no "id"
  kResponse,      // "id" and "result"
  kError,         // "error" (with or without "id")
  kMalformed,     // a request of a known method whose "params" do not fit it
  kSkip,          // not a message, but one that is dropped without an answer
  kParseError,    // answered {"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}}
};

struct IncomingMessage {
  MessageKind kind = MessageKind::kParseError;
  std::shared_ptr<nlohmann::json> json;  // the parsed line, for every kind but kParseError
  std::string id;                        // compact JSON of "id", when there is one
  std::string method;
  std::string parse_error;  // the reader's reason, for kParseError
};

// Classifies one line (already without its line end). Handles the byte-order
// mark; an empty line is kSkip. Lines nested deeper than 512 levels count as
// lines that do not parse.
IncomingMessage classify_message(std::string_view line);

// A debug rendering of a message, for logs and start-up errors.
std::string render_message(const IncomingMessage& message);

class RunningSession {
 public:
  virtual ~RunningSession() = default;
  // Blocks until the service loop has ended. Fails only when the loop itself
  // failed.
  virtual Status<> wait() = 0;
};

// Runs the handshake on the calling thread; on success the service loop runs
// on a thread of its own. Start-up errors: "connection closed: initialize
// request", "expect initialized request, but received: ...", "Send message
// error ..., when ...".
Result<std::unique_ptr<RunningSession>> start_session(const ToolServer& server, LineReader& reader,
                                                      LineWriter& writer, TaskRunner& runner);

}  // namespace velkor::mcp
