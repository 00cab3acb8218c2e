/*
 * Starts the server binary with pipes on its standard streams and lets a test exchange raw lines
 * with it. The test's own thread writes requests and reads answers, while a background thread
 * gathers standard error into a string guarded by a mutex. The usual order is construct,
 * handshake, send_line and read_line in turns, close_stdin so that the server sees the end of its
 * input, then wait_exit. The free functions build a tools/call request and unpack its answer.
 */
#pragma once
// A built velkor_mcp driven over raw stdio, for the tests that need a real
// server process: what a host sees, byte for byte, including the exit
// status and the log on standard error.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor::mcp::testing {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kInitialize =
    R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"raw","version":"1"}}})";

// One server process with pipes on its three standard streams.
class ServerProcess {
 public:
  // `open_file_limit`, when not 0, caps the server's descriptors.
  explicit ServerProcess(std::vector<std::string> env = {}, rlim_t open_file_limit = 0) {
    int in[2], out[2], err[2];
    // Close-on-exec drops the original descriptors in the child, while the dup2 copies on 0, 1 and
    // 2 stay open. Without it the server would hold the write end of its own input and never see
    // it end.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    env.insert(env.begin(), {"NO_COLOR=1", "CI=1"});  // the case's own settings come later and win
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::unsetenv("VELKOR_LOG");
      ::unsetenv("VELKOR_ANALYTICS_ENDPOINT");
      // putenv keeps the pointer and not a copy, so the strings must stay alive until exec; they
      // do, as `env` belongs to this call.
      for (std::string& e : env) ::putenv(e.data());
      if (open_file_limit != 0) {
        // Soft and hard limit are both set, so an unprivileged server cannot raise its own limit
        // again.
        const rlimit limit{open_file_limit, open_file_limit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      ::execl(VELKOR_MCP_BINARY, "velkor_mcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    // Draining all the time keeps the server from blocking on a full pipe while the test waits for
    // an answer. The descriptor is captured by value because the array ends with the constructor.
    // The loop stops once the write end is closed everywhere, normally when the server exits.
    err_reader_ = std::thread([this, fd = err[0]] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        stderr_.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
  }

  // The join comes last: the reader thread ends only when standard error closes, so joining before
  // the kill could wait forever on a running server.
  ~ServerProcess() {
    close_stdin();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_reader_.joinable()) err_reader_.join();
    ::close(out_);
  }

  // A pipe may take only part of a long text, so the rest is sent in further rounds. A failed
  // assertion returns from this function only, not from the test.
  void send(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  void send_line(std::string_view line) { send(std::string(line) + "\n"); }

  void close_stdin() {
    // The -1 makes a second call do nothing, so the destructor can follow an explicit close.
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // The next line of standard output, or nothing after `limit` or at its end.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + limit;
    while (true) {
      // Buffered text is looked at before the clock, so a line that has already arrived is
      // returned even with no time left. If one read brings "a\nb", this call returns "a" and "b"
      // waits in pending_ for its newline.
      const std::size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, where the deadline decides.
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Reads standard output to its end.
  std::vector<std::string> read_all() {
    std::vector<std::string> lines;
    while (std::optional<std::string> line = read_line()) lines.push_back(*line);
    return lines;
  }

  // Waits without a time limit, so the server needs a reason to stop first, such as closed input.
  // Death by a signal gives 128 plus its number, 137 for SIGKILL; 127 is also what the child
  // returns when exec fails. After the join, err() holds the complete log.
  int wait_exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Keeps the destructor from signalling a pid that has been reaped and may belong to another
    // process.
    exited_ = true;
    if (err_reader_.joinable()) err_reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid() const { return pid_; }

  // The server's peak resident memory so far, in KiB (VmHWM), or 0.
  std::uint64_t peak_memory_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // The 6 skips "VmHWM:"; stoull then passes over the blanks and stops at the unit, so "VmHWM:
      // 5120 kB" gives 5120.
      if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
    }
    return 0;
  }

  // Returns a copy taken under the lock, since the reader thread may still be appending.
  std::string err() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stderr_;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string pending_;
  std::thread err_reader_;
  std::mutex mutex_;
  std::string stderr_;
};

// Both texts are inserted as they are: `arguments` must already be valid JSON, and `name` must
// need no escaping.
inline std::string call(int id, std::string_view name, std::string_view arguments) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" +
         std::string(name) + R"(","arguments":)" + std::string(arguments) + "}}";
}

// The id is a string, so it cannot be confused with the integer ids that call() writes.
inline void handshake(ServerProcess& server) {
  server.send_line(kInitialize);
  std::optional<std::string> reply = server.read_line();
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(nlohmann::json::parse(*reply).at("id"), nlohmann::json("init"));
}

// A port that accepts connections into its backlog and never answers.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 512);
    // The port was left at 0, which lets the kernel choose a free one; the bound address is read
    // back to learn which.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentPort() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The text and error flag of a tools/call answer.
struct ToolAnswer {
  std::string text;
  bool is_error = false;
};

// Only the first content item is read, and an absent isError counts as false. A message without a
// result, such as a protocol error, makes at() throw.
inline ToolAnswer tool_answer(const std::string& line) {
  const nlohmann::json message = nlohmann::json::parse(line);
  const nlohmann::json& result = message.at("result");
  return ToolAnswer{result.at("content").at(0).at("text").get<std::string>(), result.value("isError", false)};
}

// JSON text for a string argument.
inline std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace velkor::mcp::testing
