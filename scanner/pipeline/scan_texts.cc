#include "scanner/pipeline/scan_texts.h"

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

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  double ns = static_cast<double>(elapsed.count());
  const char* unit = "ns";
  double value = ns;
  if (ns >= 1e9) {
    value = ns / 1e9;
    unit = "s";
  } else if (ns >= 1e6) {
    value = ns / 1e6;
    unit = "ms";
  } else if (ns >= 1e3) {
    value = ns / 1e3;
    unit = "\xC2\xB5s";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f%s", value, unit);
  return buffer;
}

}  // namespace velkor::scanner
