#include "scanner/pipeline/scan_texts.h"

#include <cstdint>
#include <cstdio>

#include "scanner/common/scan_error.h"

namespace velkor::scanner {

std::string unsupported_workspace_text(std::string_view what) {
  return ScanError::unsupported_workspace(std::string(what)).display();
}

std::string ambiguous_workspace_text(const std::vector<Language>& languages) {
  return ScanError::ambiguous_workspace(languages).display();
}

std::string detection_io_error_text(std::error_code io_error) { return ScanError::io_error(io_error).display(); }

// In whole nanoseconds, so a tie rounds up as it reads: 1125000ns is 1.13ms
// (a double would hold 1.125 exactly and print it rounded to even, 1.12).
// A round-up may carry into the next unit's range: 999.996ms is 1000.00ms.
std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  const std::uint64_t ns = elapsed.count() > 0 ? static_cast<std::uint64_t>(elapsed.count()) : 0;
  std::uint64_t per_unit = 1;  // nanoseconds in one unit
  const char* unit = "ns";
  if (ns >= 1000000000) {
    per_unit = 1000000000;
    unit = "s";
  } else if (ns >= 1000000) {
    per_unit = 1000000;
    unit = "ms";
  } else if (ns >= 1000) {
    per_unit = 1000;
    unit = "\xC2\xB5s";
  }
  std::uint64_t whole = ns / per_unit;
  std::uint64_t hundredths = 0;
  if (per_unit >= 100) {
    const std::uint64_t step = per_unit / 100;  // nanoseconds in 0.01 unit
    const std::uint64_t rest = ns % per_unit;
    hundredths = rest / step;
    if ((rest % step) * 2 >= step) ++hundredths;
  }
  if (hundredths == 100) {
    ++whole;
    hundredths = 0;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%llu.%02llu%s", static_cast<unsigned long long>(whole),
                static_cast<unsigned long long>(hundredths), unit);
  return buffer;
}

}  // namespace velkor::scanner
