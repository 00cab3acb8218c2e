/*
 * Moves newline-ended messages over raw file descriptors. The reader gathers blocks in a buffer
 * that lives between calls, so one read may serve several lines; the writer sends each message
 * under a lock. stdio_transport must run before anything else prints, as it is what separates
 * protocol output from ordinary output.
 */
#include "apps/mcp/transport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/log.h"

namespace velkor::mcp {

static constexpr std::size_t kReadBuffer = 8192;

std::optional<std::string> LineReader::next() {
  while (true) {
    // Resumes where the last search stopped, so a line arriving in many blocks is scanned once and
    // not from its start each time.
    const std::size_t newline = pending_.find('\n', scanned_);
    if (skipping_) {
      if (newline == std::string::npos) {
        pending_.clear();
        scanned_ = 0;
        if (eof_) {
          skipping_ = false;
          return std::string(kOverlongLine);
        }
      } else {
        pending_.erase(0, newline + 1);
        scanned_ = 0;
        skipping_ = false;
        return std::string(kOverlongLine);
      }
    } else if (newline == std::string::npos && pending_.size() > kMaxMessageBytes + 1) {
      // Past the cap without a line end (one "\r" may still go): let go of
      // it now, not at its end.
      pending_.clear();
      pending_.shrink_to_fit();
      scanned_ = 0;
      skipping_ = true;
      continue;
    } else if (newline != std::string::npos) {
      std::string line;
      if (newline + 1 == pending_.size()) {
        line = std::move(pending_);  // the common case: no copy of a long line
        line.pop_back();
        pending_.clear();
      } else {
        line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
      }
      scanned_ = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > kMaxMessageBytes) return std::string(kOverlongLine);
      return line;
    }
    scanned_ = pending_.size();
    if (eof_) {
      if (pending_.empty()) return std::nullopt;
      std::string line = std::move(pending_);  // a last line without "\n" counts whole
      pending_.clear();
      scanned_ = 0;
      return line;
    }
    char buffer[kReadBuffer];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      eof_ = true;
    } else if (errno != EINTR) {
      log::error("velkor_mcp::transport", std::string("Error reading from stream: ") + std::strerror(errno));
      eof_ = true;
      // Drops the partial line, so a broken stream never passes off a fragment as a message.
      pending_.clear();
    }
  }
}

Status<> LineWriter::send(std::string_view message) {
  std::string line;
  line.reserve(message.size() + 1);
  line += message;
  line += '\n';
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Err(std::string(std::strerror(errno)));
    // A write may be partial: if 4 of 10 bytes go out, the next round sends the other 6, still
    // under the lock.
    done += static_cast<std::size_t>(n);
  }
  return Ok();
}

StdioTransport stdio_transport() {
  // The copy must be made before descriptor 1 is redirected, or the client's stream would be lost.
  // Close-on-exec keeps it from programs the process starts.
  int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (out >= 0) {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
  } else {
    out = STDOUT_FILENO;
  }
  return StdioTransport{LineReader(STDIN_FILENO), LineWriter(out)};
}

}  // namespace velkor::mcp
