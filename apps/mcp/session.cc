/*
 * Turns lines of JSON-RPC input into answers on an output stream. A reader thread pushes raw lines
 * into a mailbox; the handshake, on the caller's thread, takes them until `initialize` is
 * answered, and only then does the loop thread take over. The loop classifies each line, hands
 * requests to the task runner and writes the answers that tasks push back into the same mailbox.
 * After the handshake the loop thread alone writes to the output and touches the bookkeeping of
 * running requests, so neither needs a lock. The mailbox is shared-owned, because the reader and
 * tasks can outlive the session.
 */
#include "apps/mcp/session.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <span>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "apps/mcp/log_sink.h"
#include "apps/mcp/server_info.h"
#include "model/log.h"

namespace velkor::mcp {

using nlohmann::json;

static constexpr const char kTarget[] = "velkor_mcp::service";
// The 512th nested bracket still passes and the 513th is refused. The reason text in
// classify_message() spells the number out, so both change together.
static constexpr std::size_t kMaxDepth = 512;
// Applies to each queue on its own: 64 lines and 64 answers can wait at the same time.
static constexpr std::size_t kQueueLimit = 64;
// Lines waiting for the loop hold at most this many bytes (or one line, however
// long), so a client that floods large messages cannot pile them up.
static constexpr std::size_t kQueuedBytesLimit = 2 * kMaxMessageBytes;
// One allowance for the whole drain after the end of input, not for each answer.
static constexpr auto kDrainLimit = std::chrono::seconds(5);
// Carries no "id", because classify_message() leaves the id empty for kParseError.
static constexpr std::string_view kParseErrorLine = R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})";

// ---- Classifying a line ---------------------------------------------------

static constexpr std::string_view kRequestMethods[] = {
    "ping", "initialize", "tools/call", "tools/list", "roots/list", "prompts/get", "prompts/list",
    "resources/list", "resources/read", "logging/setLevel", "resources/subscribe", "completion/complete",
    "resources/unsubscribe", "sampling/createMessage", "resources/templates/list"};
// Neither list decides whether a method is served. They only settle which odd lines are refused or
// dropped; a request with an unknown method still becomes kRequest and is left to
// handle_request().
static constexpr std::string_view kNotificationMethods[] = {
    "notifications/message", "notifications/progress", "notifications/cancelled", "notifications/initialized",
    "notifications/resources/updated", "notifications/roots/list_changed", "notifications/tools/list_changed",
    "notifications/prompts/list_changed", "notifications/resources/list_changed"};

static bool one_of(std::string_view method, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), method) != list.end();
}

// The nesting depth of a JSON text, counted without parsing it: the JSON
// library's own printing and copying recurse, so depth is bounded up front.
static bool nested_too_deep(std::string_view text) {
  // Counts only brackets outside strings: {"a":"[["} has depth 1. It does not check that brackets
  // match, which is left to the parser.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      // A backslash covers exactly one following character, so the quote in \" does not end the
      // string, while in \\" it does.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Stops at the first bracket beyond the limit, so the rest of a long line is not scanned.
      if (++depth > kMaxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// null, 1.5 and true are no ids; 7 and "abc" are.
static bool is_id(const json& v) { return v.is_number_integer() || v.is_string(); }

// An explicit null counts as absent, so {"cursor":null} fits just as {} does.
static bool absent_or(const json& object, const char* key, bool (*fits)(const json&)) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() || fits(*it);
}

static bool is_object(const json& v) { return v.is_object(); }
static bool is_string(const json& v) { return v.is_string(); }

// Whether the params of a request fit its (known) method.
static bool request_params_fit(std::string_view method, const json* params) {
  const bool absent = params == nullptr || params->is_null();
  // The handshake relies on these checks: it dereferences the params and reads "protocolVersion"
  // as a string without testing again.
  if (method == "initialize") {
    if (absent || !params->is_object()) return false;
    auto version = params->find("protocolVersion");
    auto capabilities = params->find("capabilities");
    auto info = params->find("clientInfo");
    if (version == params->end() || !version->is_string()) return false;
    if (capabilities == params->end() || !capabilities->is_object()) return false;
    if (info == params->end() || !info->is_object()) return false;
    auto name = info->find("name");
    auto ver = info->find("version");
    return name != info->end() && name->is_string() && ver != info->end() && ver->is_string();
  }
  if (method == "tools/call") {
    if (absent || !params->is_object()) return false;
    auto name = params->find("name");
    if (name == params->end() || !name->is_string()) return false;
    return absent_or(*params, "arguments", &is_object) && absent_or(*params, "task", &is_object);
  }
  // These methods may come without params; when there are some, they must be an object, and a
  // "cursor" in it must be a string or null.
  if (method == "ping" || method == "tools/list" || method == "prompts/list" || method == "resources/list" ||
      method == "resources/templates/list") {
    if (absent) return true;
    return params->is_object() && absent_or(*params, "cursor", &is_string);
  }
  // Any other method, known or not, passes with whatever params it has, so it is classed as a
  // request and not as malformed.
  return true;
}

static bool notification_params_fit(std::string_view method, const json* params) {
  const bool absent = params == nullptr || params->is_null();
  // on_notification() relies on this check: it dereferences the params and reads "requestId"
  // without testing again.
  if (method == "notifications/cancelled") {
    if (absent || !params->is_object()) return false;
    auto id = params->find("requestId");
    return id != params->end() && is_id(*id) && absent_or(*params, "reason", &is_string);
  }
  if (method == "notifications/progress") {
    if (absent || !params->is_object()) return false;
    auto token = params->find("progressToken");
    auto progress = params->find("progress");
    return token != params->end() && is_id(*token) && progress != params->end() && progress->is_number();
  }
  // Holds for unknown methods too: a vendor notification with an object or no params is accepted,
  // one with an array is not.
  return absent || params->is_object();
}

// Expects an object. "method" is looked at first, so a line with both "method" and "result" is
// judged as a request or notification, not as a response.
static MessageKind kind_of(const json& m) {
  auto version = m.find("jsonrpc");
  // The version must be the string "2.0"; the number 2.0 does not compare equal to it.
  if (version == m.end() || *version != "2.0") return MessageKind::kParseError;
  auto method = m.find("method");
  auto id = m.find("id");
  auto params_it = m.find("params");
  const json* params = params_it == m.end() ? nullptr : &*params_it;
  if (method != m.end()) {
    if (!method->is_string()) return MessageKind::kParseError;
    const std::string& name = method->get_ref<const std::string&>();
    if (id != m.end()) {
      if (!is_id(*id)) return MessageKind::kParseError;
      // "notifications/..." names no request; with an id it is no message.
      if (name.starts_with("notifications/") && !one_of(name, kNotificationMethods)) return MessageKind::kParseError;
      if (!request_params_fit(name, params)) return MessageKind::kMalformed;
      return MessageKind::kRequest;
    }
    return notification_params_fit(name, params) ? MessageKind::kNotification : MessageKind::kParseError;
  }
  // A result under a null or missing id is no response; it falls through to the error test and,
  // without a fitting "error", ends as kParseError.
  if (id != m.end() && is_id(*id) && m.contains("result")) return MessageKind::kResponse;
  auto error = m.find("error");
  if (error != m.end() && error->is_object()) {
    auto code = error->find("code");
    auto message = error->find("message");
    // An error may come without a usable id, unlike a response, but an id of another type, such as
    // true, spoils it.
    const bool id_fits = id == m.end() || id->is_null() || is_id(*id);
    if (id_fits && code != error->end() && code->is_number_integer() && message != error->end() &&
        message->is_string()) {
      return MessageKind::kError;
    }
  }
  return MessageKind::kParseError;
}

// Lines that are no message but still look like someone's notification (a
// vendor method with odd params, an unknown "notifications/..." with an id)
// are dropped without an answer.
static bool skipped_without_answer(const json& m) {
  auto method = m.find("method");
  if (method == m.end() || !method->is_string()) return false;
  const std::string& name = method->get_ref<const std::string&>();
  // Without an id, {"method":"x/y","params":[1]} is dropped, since neither list knows the name,
  // while "ping" with the same params is answered with a parse error.
  if (!m.contains("id")) return !one_of(name, kRequestMethods) && !one_of(name, kNotificationMethods);
  return name.starts_with("notifications/") && !one_of(name, kNotificationMethods);
}

// `out` starts as kParseError, so the early returns below only need to fill in the reason. The
// depth test has to come before the parser, and the object test before kind_of().
IncomingMessage classify_message(std::string_view line) {
  IncomingMessage out;
  // Runs before the empty test, so a line holding nothing but the byte-order mark is skipped too.
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  if (line.empty()) {
    out.kind = MessageKind::kSkip;
    return out;
  }
  if (line == kOverlongLine) {
    out.parse_error = "longer than 64 MiB";
    return out;
  }
  if (nested_too_deep(line)) {
    out.parse_error = "nested deeper than 512 levels";
    return out;
  }
  try {
    out.json = std::make_shared<json>(json::parse(line));
  } catch (const json::exception& e) {
    out.parse_error = e.what();
    return out;
  }
  const json& m = *out.json;
  if (!m.is_object()) {
    out.parse_error = "not a JSON-RPC message object";
    return out;
  }
  out.kind = kind_of(m);
  if (out.kind == MessageKind::kParseError) {
    if (skipped_without_answer(m)) {
      out.kind = MessageKind::kSkip;
    } else {
      out.parse_error = "not a valid JSON-RPC 2.0 message";
    }
    return out;
  }
  // Dumping keeps the types apart: the number 7 becomes 7 and the string "7" keeps its quotes, so
  // they are different keys in signals_. A null id leaves the field empty.
  if (auto id = m.find("id"); id != m.end() && is_id(*id)) out.id = id->dump();
  // get<std::string>() cannot throw here: kind_of() has already refused a "method" that is not a
  // string.
  if (auto method = m.find("method"); method != m.end()) out.method = method->get<std::string>();
  return out;
}

std::string render_message(const IncomingMessage& message) {
  if (!message.json) return "<unparsed>";
  // The replace handler puts a substitute character where text is not valid UTF-8; the default
  // handler would throw in the middle of logging.
  return message.json->dump(-1, ' ', false, json::error_handler_t::replace);
}

// Needs a message whose json is set. Missing and null params both come back as nullptr.
static const json* params_of(const IncomingMessage& message) {
  auto it = message.json->find("params");
  if (it == message.json->end() || it->is_null()) return nullptr;
  return &*it;
}

// ---- The mailbox between reader, tasks and the loop ---------------------

namespace {

// Lines from the reader thread and answers from request tasks meet here; the
// service loop takes whichever comes first. Both queues hold at most 64
// entries: a reader or task finding its queue full waits for room, and after
// close() answers are dropped and nobody waits.
class Mailbox {
 public:
  struct Event {
    enum Kind { kLine, kEnd, kAnswer } kind;
    std::string id;
    std::string text;
  };

  void push_line(std::optional<std::string> line) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The end is a flag and not a queue entry, so it needs no room, and pop() reports it only once
    // the queued lines are gone.
    if (!line) {
      end_ = true;
    } else {
      // Two lines of kMaxMessageBytes each fill the byte limit exactly; a third waits until one is
      // taken. An empty queue accepts a line of any length, otherwise one above the limit would
      // wait forever.
      room_.wait(lock, [&] {
        return (lines_.size() < kQueueLimit &&
                (lines_.empty() || queued_bytes_ + line->size() <= kQueuedBytesLimit)) ||
               closed_;
      });
      // After close() the line is discarded, but the reader keeps reading until its input ends.
      if (closed_) return;
      queued_bytes_ += line->size();
      lines_.push_back(std::move(*line));
    }
    ready_.notify_all();
  }

  void push_answer(std::string id, std::string line) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A task blocks here while 64 answers wait, which slows the runner down to the pace of the
    // output.
    room_.wait(lock, [&] { return answers_.size() < kQueueLimit || closed_; });
    if (closed_) return;  // the connection is ending: dropped without notice
    answers_.push_back(Event{Event::kAnswer, std::move(id), std::move(line)});
    ready_.notify_all();
  }

  // Next event: answers first, then lines, then the end of input.
  Event take(bool lines_too) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate matches what pop() can return, so kEnd comes out only when the input has
    // really ended. end_ stays set, so the end can be taken again.
    ready_.wait(lock, [&] { return !answers_.empty() || (lines_too && (!lines_.empty() || end_)); });
    return pop(lines_too);
  }

  std::optional<Event> take_answer_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is also checked once the deadline has passed, so an answer already queued is
    // still returned.
    if (!ready_.wait_until(lock, deadline, [&] { return !answers_.empty(); })) return std::nullopt;
    return pop(false);
  }

  // Wakes only those waiting for room: the loop, which does the taking, is also the one that
  // closes. Calling it twice does no harm.
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    answers_.clear();
    room_.notify_all();
  }

 private:
  // The caller must hold mutex_ and have waited for an event.
  Event pop(bool lines_too) {
    if (!answers_.empty()) {
      Event e = std::move(answers_.front());
      answers_.pop_front();
      // Wakes every waiter, because the reader and the tasks wait on the same condition for
      // different queues; waking just one could pick a thread that still has no room.
      room_.notify_all();
      return e;
    }
    if (lines_too && !lines_.empty()) {
      Event e{Event::kLine, {}, std::move(lines_.front())};
      lines_.pop_front();
      // Uses the size of the moved-out text, as the string left in the queue has no dependable
      // size after the move.
      queued_bytes_ -= e.text.size();
      room_.notify_all();
      return e;
    }
    return Event{Event::kEnd, {}, {}};
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> lines_;
  std::size_t queued_bytes_ = 0;  // the sizes of lines_
  std::deque<Event> answers_;
  bool end_ = false;
  bool closed_ = false;
};

// Needs the server, reader, writer and runner to outlive it, as it holds or passes on plain
// references. A detached reader thread and late tasks go on using the reader and the server even
// after the session is gone.
class Session : public RunningSession {
 public:
  Session(const ToolServer& server, LineReader& reader, LineWriter& writer, TaskRunner& runner)
      : server_(server), writer_(writer), runner_(runner), mailbox_(std::make_shared<Mailbox>()),
        peer_(std::make_shared<PeerInfo>()) {
    // The reader blocks in read(); it ends at the end of input.
    reader_ = std::thread([&reader, mailbox = mailbox_] {
      while (true) {
        std::optional<std::string> line = reader.next();
        const bool end = !line;
        mailbox->push_line(std::move(line));
        if (end) return;
      }
    });
  }

  ~Session() override {
    // The loop is joined first: it uses the members, and input_ended_ can be read without a lock
    // only once that thread is done.
    if (loop_.joinable()) loop_.join();
    // After a failed handshake the reader may still wait for input that
    // never comes; the process is about to exit, so it is let go.
    if (reader_.joinable()) {
      // input_ended_ is also false when a failed write stopped the loop; joining then could block
      // on input that does not come.
      if (input_ended_) reader_.join(); else reader_.detach();
    }
  }

  Status<> handshake();
  void start_loop() { loop_ = std::thread([this] { run_loop(); }); }

  // A failed write is not reported here: it ends the loop normally, and only an exception sets
  // loop_failure_. A second call skips the joins and returns the same outcome.
  Status<> wait() override {
    if (loop_.joinable()) loop_.join();
    if (reader_.joinable() && input_ended_) reader_.join();
    if (loop_failure_) return Err("service loop task failed: " + *loop_failure_);
    return Ok();
  }

 private:
  void run_loop() {
    try {
      service_loop();
    } catch (const std::exception& e) {
      loop_failure_ = e.what();
    } catch (...) {
      loop_failure_ = "unknown fault";
    }
    // Also covers a loop that threw before its own close(); without it, tasks waiting for room
    // would stay blocked.
    mailbox_->close();
  }

  void service_loop();
  void start_request(const IncomingMessage& message);
  void on_notification(const IncomingMessage& message);
  bool send(std::string_view line);

  const ToolServer& server_;
  LineWriter& writer_;
  TaskRunner& runner_;
  std::shared_ptr<Mailbox> mailbox_;
  std::shared_ptr<PeerInfo> peer_;
  std::thread reader_;
  std::thread loop_;
  bool input_ended_ = false;
  std::optional<std::string> loop_failure_;

  // Owned by the loop thread alone.
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> signals_;
  // Requests whose answer has not been taken yet. It can exceed the size of signals_: after
  // requests 1 and 2 and a cancellation of 1, signals_ holds one entry, but two answers are still
  // due.
  std::size_t in_flight_ = 0;
};

}  // namespace

// Inside the switch, `continue` goes on to the next line of input, `break` leads to the
// `initialize` code below it, and a return ends the start-up.
Status<> Session::handshake() {
  while (true) {
    Mailbox::Event event = mailbox_->take(true);
    if (event.kind == Mailbox::Event::kEnd) {
      input_ended_ = true;
      return Err("connection closed: initialize request");
    }
    IncomingMessage message = classify_message(event.text);
    switch (message.kind) {
      case MessageKind::kSkip:
        log::emit(log::Level::kTrace, kTarget, "skipped a line that is no message");
        continue;
      case MessageKind::kParseError:
        log::debug(kTarget, "Parse error on incoming message: " + message.parse_error);
        if (Status<> s = writer_.send(kParseErrorLine); !s.ok()) {
          return Err("Send message error " + s.error() + ", when sending parse error response");
        }
        continue;
      // A malformed `initialize` also lands here, so the client can try again with better params.
      case MessageKind::kMalformed:
        if (Status<> s = writer_.send(error_line(message.id, kMethodNotFound, message.method)); !s.ok()) {
          return Err("Send message error " + s.error() + ", when sending error response");
        }
        continue;
      case MessageKind::kRequest:
        if (message.method == "ping") {
          if (Status<> s = writer_.send(response_line(message.id, "{}")); !s.ok()) {
            return Err("Send message error " + s.error() + ", when sending pre-init ping response");
          }
          continue;
        }
        // Requests other than ping and initialize fall into the default case, which like a
        // notification or response at this stage fails the start-up.
        if (message.method == "initialize") break;
        [[fallthrough]];
      default:
        return Err("expect initialized request, but received: " + render_message(message));
    }

    // The initialize request.
    const json& params = *params_of(message);
    // initialize() is called so that the client's parameters are stored in the peer; its text is
    // dropped, since the reply below has to carry the negotiated version.
    RequestContext context{message.id, peer_.get(), std::make_shared<std::atomic<bool>>(false)};
    (void)server_.initialize(params, context);
    const std::string requested = params.at("protocolVersion").get<std::string>();
    std::string_view chosen = kServerProtocolVersion;
    // An accepted version is echoed and another one gets the server's own: "2024-11-05" stays,
    // "2023-01-01" becomes "2025-11-25". `chosen` may point into `requested`, which therefore has
    // to live until the reply is built.
    if (one_of(requested, kAcceptedProtocolVersions)) {
      chosen = requested;
    } else {
      log::warn(kTarget, "client requested unsupported protocol version; falling back to server default "
                         "client_requested=" + requested + " server_fallback=" + std::string(kServerProtocolVersion));
    }
    if (Status<> s = writer_.send(response_line(message.id, initialize_result_json(chosen))); !s.ok()) {
      return Err("Send message error " + s.error() + ", when sending initialize response");
    }
    log::info(kTarget, "Service initialized as server peer_info=" + params.dump(-1, ' ', false, json::error_handler_t::replace));
    return Ok();
  }
}

// A false result is what makes the service loop stop.
bool Session::send(std::string_view line) {
  Status<> s = writer_.send(line);
  if (!s.ok()) log::error(kTarget, "Error writing to stream: " + s.error());
  return s.ok();
}

void Session::start_request(const IncomingMessage& message) {
  // Checked first because rendering prints the whole message again, which is costly for large
  // ones.
  if (log::enabled(log::Level::kDebug, kTarget)) {
    log::debug(kTarget, "received request id=" + message.id + " request=" + render_message(message));
  }
  auto signal = std::make_shared<std::atomic<bool>>(false);
  signals_[message.id] = signal;
  ++in_flight_;
  // Captures shared pointers and a copy of the message instead of `this`, since a task still
  // running after the drain limit may finish when the session no longer exists.
  auto task = [&server = server_, mailbox = mailbox_, peer = peer_, message, signal] {
    std::string line;
    try {
      const RequestContext context{message.id, peer.get(), signal};
      line = handle_request(server, message.method, params_of(message), context);
    } catch (const std::exception& e) {
      // Every request gets its answer, also when something inside broke.
      log::warn(kTarget, "response error id=" + message.id + " error=" + std::string(e.what()));
      line = error_line(message.id, kInternalError, e.what());
    } catch (...) {
      line = error_line(message.id, kInternalError, "internal error");
    }
    // Goes through the mailbox and not straight to the writer, so answers from several tasks
    // cannot mix on the output.
    mailbox->push_answer(message.id, std::move(line));
  };
  try {
    runner_.spawn(std::move(task));
  } catch (const std::exception& e) {
    // No task will push an answer, so the bookkeeping is undone and the error sent directly; a
    // count left too high would make the final drain wait its full time.
    --in_flight_;
    signals_.erase(message.id);
    send(error_line(message.id, kInternalError, e.what()));
  }
}

void Session::on_notification(const IncomingMessage& message) {
  log::info(kTarget, "received notification notification=" + render_message(message));
  if (message.method == "notifications/cancelled") {
    const json& params = *params_of(message);
    // Dumped the same way as the request ids, so 7 cancels request 7 but not request "7". An id
    // that is unknown or already answered is ignored.
    const std::string id = params.at("requestId").dump();
    if (auto it = signals_.find(id); it != signals_.end()) {
      // Only raises the flag. The task still runs to its end and its answer is still sent, which
      // is why in_flight_ stays as it is.
      it->second->store(true);
      signals_.erase(it);
      std::string reason = "None";
      if (auto r = params.find("reason"); r != params.end() && r->is_string()) reason = r->dump();
      log::info(kTarget, "cancelled id=" + id + " reason=" + reason);
    }
  }
  if (message.method == "notifications/initialized") {
    try {
      // The task only writes a log line, so a failure to start it is ignored.
      runner_.spawn([] { log::info("velkor_mcp::handler", "client initialized"); });
    } catch (const std::exception&) {
    }
  }
}

void Session::service_loop() {
  LogSpan span("serve_inner", log::Level::kInfo, kTarget);
  bool output_open = true;
  while (output_open) {
    Mailbox::Event event = mailbox_->take(true);
    if (event.kind == Mailbox::Event::kAnswer) {
      // Finds nothing when the request was cancelled earlier, as the cancellation removed the
      // entry; the answer is counted and sent either way.
      if (auto it = signals_.find(event.id); it != signals_.end()) {
        it->second->store(true);
        signals_.erase(it);
      }
      --in_flight_;
      output_open = send(event.text);
      continue;
    }
    if (event.kind == Mailbox::Event::kEnd) {
      input_ended_ = true;
      log::info(kTarget, "input stream terminated");
      // Fixed once before the drain: answers arriving after 3 and 4 seconds are sent, one that
      // would need 6 is given up. The lines read before the end have been handled by now, as the
      // mailbox hands them out first.
      const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
      while (in_flight_ > 0 && output_open) {
        std::optional<Mailbox::Event> answer = mailbox_->take_answer_until(deadline);
        if (!answer) {
          log::warn(kTarget, "timed out draining in-flight responses");
          break;
        }
        --in_flight_;
        output_open = send(answer->text);
      }
      break;
    }
    IncomingMessage message = classify_message(event.text);
    switch (message.kind) {
      case MessageKind::kRequest:
        start_request(message);
        break;
      case MessageKind::kMalformed: {
        // A known method whose params do not fit it: answered for its id, so
        // the client is not left waiting.
        const std::string line = error_line(message.id, kMethodNotFound, message.method);
        log::warn(kTarget, "response error id=" + message.id + " error=" + message.method);
        output_open = send(line);
        break;
      }
      case MessageKind::kNotification:
        on_notification(message);
        break;
      case MessageKind::kResponse:
        break;  // the server sends no requests: nothing to match
      case MessageKind::kError:
        // The id is empty when the error had none or a null one.
        if (message.id.empty()) log::debug(kTarget, "received id-less peer error");
        break;
      case MessageKind::kSkip:
        log::emit(log::Level::kTrace, kTarget, "skipped a line that is no message");
        break;
      case MessageKind::kParseError:
        log::debug(kTarget, "Parse error on incoming message: " + message.parse_error);
        output_open = send(kParseErrorLine);
        break;
    }
  }
  // Releases tasks waiting for room and drops later answers, as nobody takes them any more.
  mailbox_->close();
  // "Closed" also covers a drain that timed out; only a failed write gives "TransportError".
  log::info(kTarget, std::string("serve finished quit_reason=") + (output_open ? "Closed" : "TransportError"));
}

Result<std::unique_ptr<RunningSession>> start_session(const ToolServer& server, LineReader& reader,
                                                      LineWriter& writer, TaskRunner& runner) {
  auto session = std::make_unique<Session>(server, reader, writer, runner);
  // On failure the session is destroyed on return, with no loop thread started. The loop starts
  // only after success, so the mailbox has a single taker at any time.
  if (Status<> s = session->handshake(); !s.ok()) return Err(std::move(s).error());
  session->start_loop();
  return std::unique_ptr<RunningSession>(std::move(session));
}

}  // namespace velkor::mcp
