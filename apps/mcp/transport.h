#pragma once
// The stdio line transport: one JSON-RPC message per line.
//
// The reader reads standard input through an 8192-byte buffer (a line may be
// far longer), drops the "\n" and one "\r" before it, and a UTF-8 byte-order
// mark at the start of a line. A line longer than kMaxMessageBytes is never
// held whole: the reader drops what it has as soon as the line passes the
// cap, skips the rest up to its "\n", and hands on kOverlongLine in its
// place, which the session answers with a parse error before it reads on.
// The writer owns the protocol output alone and
// writes each message as one whole line, flushed, under a lock, so messages
// never interleave.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.h"

namespace velkor::mcp {

// The longest message the server reads: 64 MiB, line end not counted.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{64} << 20;

// What the reader returns for a line longer than kMaxMessageBytes. It is no
// JSON text, so it can only ever be a parse error.
inline constexpr char kOverlongText[] = "\0message longer than 64 MiB";
inline constexpr std::string_view kOverlongLine{kOverlongText, sizeof kOverlongText - 1};

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line, or nothing at the end of input. A read error is logged
  // ("Error reading from stream: ...") and ends the input.
  std::optional<std::string> next();

 private:
  int fd_;
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of pending_ already searched for "\n"
  bool eof_ = false;
  bool skipping_ = false;  // inside an over-long line, dropping up to its "\n"
};

class LineWriter {
 public:
  explicit LineWriter(int fd) : fd_(fd) {}
  Status<> send(std::string_view message);

 private:
  int fd_;
  std::mutex mutex_;
};

struct StdioTransport {
  LineReader reader;
  LineWriter writer;
};

// Keeps the protocol output to itself: the process's standard output moves
// to a private descriptor, and descriptor 1 is pointed at standard error, so
// nothing else written to "stdout" (a library, a child process) can reach
// the client.
StdioTransport stdio_transport();

}  // namespace velkor::mcp
