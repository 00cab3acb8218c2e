#pragma once
// Structured log events with a level and a target (the emitting module's
// path, such as "velkor_scanner::factory"). Libraries only emit; the server
// installs the sink that filters and writes them to standard error. Without
// a sink every event is dropped, so tests and library users stay quiet.

#include <string>
#include <string_view>

namespace velkor::log {

enum class Level : unsigned char { kError = 1, kWarn = 2, kInfo = 3, kDebug = 4, kTrace = 5 };

class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void write(Level level, std::string_view target, std::string_view message) = 0;
};

// Installs the process-wide sink; call once at start-up, before any thread
// emits. The sink must outlive every emitter. nullptr drops all events.
void set_sink(Sink* sink);

bool enabled(Level level, std::string_view target);
void emit(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { emit(Level::kError, target, message); }
inline void warn(std::string_view target, std::string_view message) { emit(Level::kWarn, target, message); }
inline void info(std::string_view target, std::string_view message) { emit(Level::kInfo, target, message); }
inline void debug(std::string_view target, std::string_view message) { emit(Level::kDebug, target, message); }

}  // namespace velkor::log
