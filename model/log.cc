/*
 * Keeps the process-wide sink in one atomic pointer and forwards events to it.
 */
#include "model/log.h"

#include <atomic>

namespace velkor::log {

static std::atomic<Sink*> g_sink{nullptr};

void set_sink(Sink* sink) { g_sink.store(sink, std::memory_order_release); }

bool enabled(Level level, std::string_view target) {
  Sink* sink = g_sink.load(std::memory_order_acquire);
  return sink != nullptr && sink->enabled(level, target);
}

void emit(Level level, std::string_view target, std::string_view message) {
  // Loaded once, so the null check and both calls use the same sink.
  Sink* sink = g_sink.load(std::memory_order_acquire);
  if (sink != nullptr && sink->enabled(level, target)) sink->write(level, target, message);
}

}  // namespace velkor::log
