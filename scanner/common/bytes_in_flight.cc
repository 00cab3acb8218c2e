#include "scanner/common/bytes_in_flight.h"

#include <algorithm>
#include <system_error>

namespace velkor::scanner {

namespace {

// Whether the calling thread holds a slot of the process-wide bound.
thread_local bool holds_slot = false;

}  // namespace

bool BytesInFlight::reserve(std::uint64_t taken) {
  std::uint64_t current = in_flight_.load();
  while (current + taken <= limit_) {
    if (in_flight_.compare_exchange_weak(current, current + taken)) return true;
  }
  return false;
}

std::uint64_t BytesInFlight::acquire(std::uint64_t bytes) {
  const std::uint64_t taken = std::min(bytes, limit_);
  // A taken limit fits only beside nothing.
  if (queued_.load() == 0 && reserve(taken)) return taken;
  std::unique_lock<std::mutex> lock(mutex_);
  ++queued_;
  const std::uint64_t ticket = next_ticket_++;
  changed_.wait(lock, [&] { return serving_ == ticket && reserve(taken); });
  ++serving_;
  --queued_;
  lock.unlock();
  changed_.notify_all();  // the next ticket may fit as well
  return taken;
}

void BytesInFlight::release(std::uint64_t taken) {
  in_flight_ -= taken;
  if (queued_.load() == 0) return;
  // Taking the lock orders this release after a queued caller's last look
  // at the bytes in flight, so the wake-up cannot be missed.
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

std::uint64_t BytesInFlight::in_flight() const { return in_flight_.load(); }

std::uint64_t BytesInFlight::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_ticket_ - serving_;
}

BytesInFlight& source_bytes_in_flight() {
  static BytesInFlight bound(kSourceBytesInFlight);
  return bound;
}

namespace {

std::uint64_t size_on_disk(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

SourceFileSlot::SourceFileSlot(const std::filesystem::path& file) : SourceFileSlot(file, size_on_disk(file)) {}

SourceFileSlot::SourceFileSlot(const std::filesystem::path& file, std::uint64_t bytes) : names_(file) {
  if (holds_slot) return;
  taken_ = source_bytes_in_flight().acquire(bytes);
  outermost_ = true;
  holds_slot = true;
}

SourceFileSlot::~SourceFileSlot() {
  if (!outermost_) return;
  source_bytes_in_flight().release(taken_);
  holds_slot = false;
}

}  // namespace velkor::scanner
