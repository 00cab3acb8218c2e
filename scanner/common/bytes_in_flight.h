#pragma once
// A bound on the source bytes that the scans of the process read and parse
// at once.
//
// A syntax tree takes 40 to 170 times the bytes of its text, so a few large
// generated sources parsed side by side take gigabytes (three 10 MB files,
// 5 GB). Every file scan first takes a slot as large as its file; slots are
// handed out first come, first served, as long as the bytes in
// flight stay within the limit, and a file at or above the limit waits
// until it is the only one. Memory then stays near that of the largest
// file's parse, or of the limit's worth of smaller ones, while workspaces
// of ordinary files (a few hundred KB at most) never wait.
//
// A slot is held only while one file is read, parsed and read out: nothing
// that waits for other file scans may run while it is held (a waiting
// scan's worker would wait for a slot that the holder cannot give back).
// A scan that takes a slot on a thread already holding one takes nothing.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "scanner/common/tree_sitter_support.h"

namespace velkor::scanner {

class BytesInFlight {
 public:
  explicit BytesInFlight(std::uint64_t limit) : limit_(limit) {}
  BytesInFlight(const BytesInFlight&) = delete;
  BytesInFlight& operator=(const BytesInFlight&) = delete;

  // Waits for its turn and for `bytes` to fit; returns the bytes taken
  // (`bytes`, or the limit for a larger text), to be given back with
  // release.
  std::uint64_t acquire(std::uint64_t bytes);
  void release(std::uint64_t taken);

  std::uint64_t in_flight() const;
  // Callers of acquire that have not got their bytes yet.
  std::uint64_t waiting() const;

 private:
  // Adds `taken` to the bytes in flight when they fit.
  bool reserve(std::uint64_t taken);

  const std::uint64_t limit_;
  // Bytes are taken without the lock while nobody waits (every file of an
  // ordinary workspace); a caller that does not fit queues for its turn.
  std::atomic<std::uint64_t> in_flight_{0};
  std::atomic<std::uint64_t> queued_{0};  // callers in the queue below
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_ticket_ = 0;  // handed to the next caller that queues
  std::uint64_t serving_ = 0;      // the ticket whose turn it is
};

// The process-wide bound of the file scans.
inline constexpr std::uint64_t kSourceBytesInFlight = std::uint64_t{4} << 20;
BytesInFlight& source_bytes_in_flight();

// The scan of one source file, while alive: a slot of the file's size (as
// the file system gives it; 0 when it cannot be read) in the process-wide
// bound, and the file named to the warnings of its parses. `file` must
// outlive the slot.
class SourceFileSlot {
 public:
  explicit SourceFileSlot(const std::filesystem::path& file);
  // A slot of `bytes`, the size of `file` as the caller already knows it.
  SourceFileSlot(const std::filesystem::path& file, std::uint64_t bytes);
  ~SourceFileSlot();
  SourceFileSlot(const SourceFileSlot&) = delete;
  SourceFileSlot& operator=(const SourceFileSlot&) = delete;

 private:
  ParseFileScope names_;
  bool outermost_ = false;
  std::uint64_t taken_ = 0;
};

}  // namespace velkor::scanner
